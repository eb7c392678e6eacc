/*
 * Turns dictionary entries in the GCIDE and WordNet layouts into Markdown, and tells from a
 * database's name or description which layout to expect. A GCIDE entry is repaired to valid UTF-8,
 * cut into paragraphs by indent and opening words, and each paragraph is then rendered by its
 * kind. A WordNet entry is gathered line by line into senses, whose bracketed word lists are cut
 * out and set after the text. In both paths the raw marks are read first and the text is escaped
 * once, last, with the formatter's own asterisks added around it. The functions share only
 * constant tables, so calls do not affect one another.
 */
#include "app/executors/DictdEntryFormatter.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/support/ReplaceAll.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/Characters.h"

namespace glimmet::DictdEntryFormatter {
namespace {

// `code` is what stands between the square brackets, without them. It is compared whole and by
// case, so "delta" gives δ and "Delta" gives Δ.
struct NamedCode {
    std::string_view code;
    std::string_view text;
};

// Whole codes: letters of old English and other alphabets, signs, fractions.
constexpr std::array<NamedCode, 54> kNamedCodes{{
    {"ae", "æ"},      {"AE", "Æ"},     {"oe", "œ"},     {"OE", "Œ"},     {"thorn", "þ"},  {"eth", "ð"},
    {"yogh", "ȝ"},    {"ng", "ŋ"},     {"th", "th"},    {"deg", "°"},    {"sect", "§"},   {"root", "√"},
    {"pounds", "£"},  {"prime", "′"},  {"bprime", "″"}, {"imac", "ī"},   {"aum", "ä"},    {"add", "a̤"},
    {"udd", "ṳ"},     {"asl", "ā"},    {"dsdot", "ḍ"},  {"cacute", "ć"}, {"frac12", "½"}, {"frac14", "¼"},
    {"frac34", "¾"},  {"frac13", "⅓"}, {"frac23", "⅔"}, {"frac18", "⅛"}, {"frac38", "⅜"}, {"frac58", "⅝"},
    {"frac78", "⅞"},  {"alpha", "α"},  {"beta", "β"},   {"gamma", "γ"},  {"delta", "δ"},  {"Delta", "Δ"},
    {"epsilon", "ε"}, {"zeta", "ζ"},   {"eta", "η"},    {"theta", "θ"},  {"iota", "ι"},   {"kappa", "κ"},
    {"lambda", "λ"},  {"mu", "μ"},     {"nu", "ν"},     {"xi", "ξ"},     {"pi", "π"},     {"rho", "ρ"},
    {"sigma", "σ"},   {"tau", "τ"},    {"phi", "φ"},    {"chi", "χ"},    {"psi", "ψ"},    {"omega", "ω"},
}};

// Bytes of a multi-byte UTF-8 character fall outside both ranges, so a bracketed "é", which is
// also two bytes long, is not taken for a mark and a letter.
bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A letter with a diacritic written before ("=a", "'e", "~n") or after ("a^") it.
std::optional<std::string> markedLetter(std::string_view code) {
    // The two double-letter codes are three bytes long and have to be matched before the size test
    // below, which would turn them away. The combining mark goes between the two letters because
    // it spans both.
    if (code == "=oo") {
        return "o\u035Eo";
    }
    if (code == "oo^") {
        return "o\u035Do";
    }
    if (code.size() != 2) {
        return std::nullopt;
    }
    // The mark follows its letter, as Unicode orders them, and normalization joins the two where a
    // single character exists: "'e" becomes é as one code point. A pair with no such character
    // stays a letter and a combining mark.
    const auto compose = [](char letter, std::string_view mark) {
        return unicode::toNFC(std::string(1, letter) + std::string(mark));
    };
    // The side the caret stands on decides: "a^" is a breve (ă), while "^a" reaches the switch
    // below and becomes a circumflex (â).
    if (isAsciiLetter(code[0]) && code[1] == '^') {
        return compose(code[0], "\u0306");  // breve: the short vowel
    }
    if (!isAsciiLetter(code[1])) {
        return std::nullopt;
    }
    switch (code[0]) {
        case '=':
        case '-':  // half-long, printed as long
            return compose(code[1], "\u0304");
        case '^':
            return compose(code[1], "\u0302");
        case '.':
            return compose(code[1], "\u0307");
        case '~':
            return compose(code[1], "\u0303");
        case '"':
            return compose(code[1], "\u0308");
        case '\'':
            return compose(code[1], "\u0301");
        case '`':
            return compose(code[1], "\u0300");
        case '*':
            return compose(code[1], "\u030A");
        case ',':
            return compose(code[1], "\u0327");
        default:
            return std::nullopt;
    }
}

// The table goes first, then the letter-and-mark rule. No value means that the code is unknown,
// and the caller then leaves the brackets in the text as they were.
std::optional<std::string> codeText(std::string_view code) {
    const auto named = std::ranges::find(kNamedCodes, code, &NamedCode::code);
    if (named != kNamedCodes.end()) {
        return std::string(named->text);
    }
    return markedLetter(code);
}

// Cross-references ("{Harry}") as the plain words.
std::string withoutBraces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != '{' && c != '}') {
            out.push_back(c);
        }
    }
    return out;
}

// The characters the bubble's Markdown would read as markup, escaped.
std::string escapedMarkdown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        // These four are ASCII and cannot occur inside a multi-byte character, so going byte by
        // byte is enough. The result must not be escaped again: a second pass would double each
        // backslash added here.
        if (c == '\\' || c == '*' || c == '_' || c == '`') {
            out.push_back('\\');
        }
        out.push_back(c);
    }
    return out;
}

// Codes as letters, and a pronunciation in parentheses ("(l[imac]t"houz`[e^]z)": no space, a
// stress mark) as a dictionary prints it.
std::string withPronunciations(std::string_view text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto open = text.find('(', at);
        if (open == std::string_view::npos) {
            break;
        }
        // The first closing parenthesis ends the group, even when another one was opened inside
        // it. A parenthesis that is never closed ends the loop, and the text from `at` on is still
        // converted after it.
        const auto close = text.find(')', open);
        if (close == std::string_view::npos) {
            break;
        }
        const std::string_view inner = text.substr(open + 1, close - open - 1);
        out += replaceGcideCodes(text.substr(at, open - at));
        // Tested on the raw text, since the stress marks are gone once converted. "(Naut.)" has
        // neither mark and stays an ordinary remark; "(see "port")" has a space and keeps its
        // quotation marks.
        if (inner.find(' ') == std::string_view::npos &&
            (inner.find('"') != std::string_view::npos || inner.find('`') != std::string_view::npos)) {
            out += "(" + pronunciation(inner) + ")";
        } else {
            out += "(" + replaceGcideCodes(inner) + ")";
        }
        at = close + 1;
    }
    out += replaceGcideCodes(text.substr(at));
    return out;
}

// Plain text of a run of GCIDE prose: codes as letters, braces gone, "--" as a dash.
std::string gcideProse(std::string_view text) {
    // The order matters. Codes are converted first because some contain characters that are
    // escaped at the end, such as the grave accent in "[`a]". Spaces are merged after the dashes
    // are widened, since "; -- said" briefly has two spaces on each side of its dash. The result
    // is already escaped, so callers only put markup around it.
    std::string plain = withoutBraces(withPronunciations(text));
    // "--Spenser." and "; -- said of" : a dash with a space on either side.
    replaceAll(plain, "--", " — ");
    // Runs of spaces (the attributions' right alignment) as one.
    std::string single;
    // A space is dropped only when the text so far already ends in one. A leading space gets
    // through here and is removed by the trim below.
    for (const char c : plain) {
        if (c != ' ' || single.empty() || single.back() != ' ') {
            single.push_back(c);
        }
    }
    return escapedMarkdown(unicode::trimWhitespaceAndNewlines(single));
}

// Counts spaces only; a tab ends the count. A line of nothing but spaces gives its full length.
std::size_t indentOf(std::string_view line) {
    const auto first = line.find_first_not_of(' ');
    return first == std::string_view::npos ? line.size() : first;
}

std::string_view trimmedLine(std::string_view line) {
    return unicode::trimWhitespaceAndNewlines(line);
}

// "[1913 Webster]", "[WordNet 1.5 +PJC]": where a paragraph came from, not what it says.
bool isSourceLine(std::string_view trimmed) {
    // At least one character is needed between the brackets. The inner bracket test keeps a line
    // such as "[a] Webster [b]", which merely begins and ends with brackets.
    if (trimmed.size() < 3 || trimmed.front() != '[' || trimmed.back() != ']') {
        return false;
    }
    const std::string_view inner = trimmed.substr(1, trimmed.size() - 2);
    if (inner.find('[') != std::string_view::npos) {
        return false;
    }
    for (const std::string_view source : {"Webster", "WordNet", "PJC", "Century Dict", "RDH", "RHUD"}) {
        if (inner.find(source) != std::string_view::npos) {
            return true;
        }
    }
    // Compared whole, because two capitals this short could turn up inside a longer bracketed
    // remark that belongs to the entry.
    return inner == "AS";
}

// Takes one to three digits, then a period and a space. "12. A port" passes. "1913. A port" does
// not: the count stops after "191" and the next character is "3", so a year at the start of a
// wrapped line opens no sense.
bool startsSense(std::string_view trimmed) {
    std::size_t digits = 0;
    while (digits < trimmed.size() && digits < 3 && trimmed[digits] >= '0' && trimmed[digits] <= '9') {
        ++digits;
    }
    return digits > 0 && trimmed.substr(digits).starts_with(". ");
}

// Matches "(a) " up to "(z) " with some text after it. The length test comes first and keeps the
// fixed positions within the view. It is used both to split the lines and later to choose the list
// marker.
bool startsSubSense(std::string_view trimmed) {
    return trimmed.size() > 4 && trimmed[0] == '(' && trimmed[2] == ')' && trimmed[3] == ' ' &&
           trimmed[1] >= 'a' && trimmed[1] <= 'z';
}

// `text` is still raw GCIDE, with its lines trimmed and joined by single spaces; codes, braces and
// stress marks are converted only when the paragraph is rendered.
struct Paragraph {
    enum class Kind { head, body, quote };
    Kind kind = Kind::body;
    std::size_t indent = 0;
    std::string text;
};

// The entry's paragraphs, each re-flowed onto one line. A paragraph ends at a blank line, at a new
// sense and where quotation lines (set in well beyond the text they follow) begin or end.
std::vector<Paragraph> gcideParagraphs(std::string_view entry) {
    std::vector<Paragraph> paragraphs;
    Paragraph open;
    bool isOpen = false;
    // Indent of the first line of the latest paragraph that is not a quotation. Quotations are
    // measured against it and leave it alone, so several in a row are compared with the same text.
    std::size_t bodyIndent = 0;
    // Also called with nothing open, as after two blank lines, and then adds nothing. Assigning a
    // fresh Paragraph puts the moved-from one back into a known state.
    const auto close = [&] {
        if (isOpen && !open.text.empty()) {
            paragraphs.push_back(std::move(open));
        }
        open = Paragraph{};
        isOpen = false;
    };
    for (const std::string_view line : characters::splitLines(entry)) {
        const std::string_view trimmed = trimmedLine(line);
        if (trimmed.empty()) {
            close();
            continue;
        }
        // Skipped without closing the paragraph, so text on either side of a source line with no
        // blank line between still joins up.
        if (isSourceLine(trimmed)) {
            continue;
        }
        const std::size_t indent = indentOf(line);
        // The first line of an entry has no text above it to be compared with, so it is never a
        // quotation, however far it is set in.
        const bool first = paragraphs.empty() && !isOpen;
        // With a sense starting at indent 3, a line at 11 or more is a quotation and one at 10
        // continues the sense.
        const bool quote = !first && indent >= bodyIndent + 8;
        const bool newSense = startsSense(trimmed) || startsSubSense(trimmed) ||
                              trimmed.starts_with("Note:") || trimmed.starts_with("Syn:") ||
                              trimmed.starts_with("Syn. --");
        // Only the opening paragraph can be the head, and it stays the head over its wrapped
        // lines. An entry that begins straight with a sense has none: its open paragraph is a
        // body, and the lines after it follow suit.
        const bool head =
            !quote && !newSense && paragraphs.empty() && (!isOpen || open.kind == Paragraph::Kind::head);
        const Paragraph::Kind kind = quote  ? Paragraph::Kind::quote
                                     : head ? Paragraph::Kind::head
                                            : Paragraph::Kind::body;
        // A change of kind ends the paragraph, and so does a new sense right after another without
        // a blank line. Inside a quotation, a line that merely looks like "(a) ..." does not split
        // it.
        if (isOpen && (open.kind != kind || (newSense && !quote))) {
            close();
        }
        if (!isOpen) {
            open.kind = kind;
            open.indent = indent;
            isOpen = true;
            if (!quote) {
                bodyIndent = indent;
            }
        } else {
            open.text.push_back(' ');
        }
        open.text.append(trimmed);
    }
    close();
    return paragraphs;
}

// `abbreviation` is compared with the start of the text after the headword's comma; `name` is what
// the reader sees, in italics.
struct PartOfSpeech {
    std::string_view abbreviation;
    std::string_view name;
};

// Longest first, so that "v. t." wins over "v.".
constexpr std::array<PartOfSpeech, 22> kPartsOfSpeech{{
    {"v. t. & i.", "transitive & intransitive verb"},
    {"v. i. & t.", "intransitive & transitive verb"},
    {"p. p. & a.", "past participle & adjective"},
    {"a. & n.", "adjective & noun"},
    {"n. & a.", "noun & adjective"},
    {"adv. & a.", "adverb & adjective"},
    {"n. pl.", "plural noun"},
    {"v. t.", "transitive verb"},
    {"v. i.", "intransitive verb"},
    {"p. p.", "past participle"},
    {"p. pr.", "present participle"},
    {"p. a.", "participial adjective"},
    {"interj.", "interjection"},
    {"prep.", "preposition"},
    {"conj.", "conjunction"},
    {"pron.", "pronoun"},
    {"adv.", "adverb"},
    {"imp.", "past tense"},
    {"pl.", "plural"},
    {"v.", "verb"},
    {"n.", "noun"},
    {"a.", "adjective"},
}};

// The head line: "Harbor \Har"bor\ (h[aum]r"b[~e]r), n. [Written also {harbour}.] [OE. ...]" as
// the bold headword, its pronunciation and its part of speech, and what follows them.
std::pair<std::string, std::string> gcideHead(std::string_view head) {
    // Finds the respelling between two backslashes, which is left out of the result; the headword
    // is what stands before it. Without both backslashes the head cannot be taken apart and comes
    // back whole as prose, with no second part.
    const auto open = head.find(" \\");
    const auto closing = open == std::string_view::npos ? open : head.find('\\', open + 2);
    if (closing == std::string_view::npos) {
        return {gcideProse(head), {}};
    }
    std::string line = "**" + escapedMarkdown(std::string(trimmedLine(head.substr(0, open)))) + "**";
    std::string_view rest = head.substr(closing + 1);
    // Its pronunciation, when it has one of its own.
    if (const auto start = rest.find_first_not_of(' ');
        start != std::string_view::npos && rest[start] == '(') {
        // A parenthesis that is not closed is left in `rest` and comes out with the prose that
        // follows.
        if (const auto end = rest.find(')', start); end != std::string_view::npos) {
            line += " (" + escapedMarkdown(pronunciation(rest.substr(start + 1, end - start - 1))) + ")";
            rest = rest.substr(end + 1);
        }
    }
    // Its part of speech, after a comma.
    std::string_view after = unicode::trimWhitespaceAndNewlines(rest);
    if (after.starts_with(',')) {
        after = unicode::trimWhitespaceAndNewlines(after.substr(1));
        for (const PartOfSpeech& part : kPartsOfSpeech) {
            // The character after the abbreviation must end it, so "a.m." is not read as "a." and
            // an adjective. In "n.; pl. {Harbors}" the noun is taken, the semicolon dropped, and
            // "pl. Harbors" stays as prose. When nothing matches, only the comma is lost.
            if (after.starts_with(part.abbreviation) &&
                (after.size() == part.abbreviation.size() || after[part.abbreviation.size()] == ' ' ||
                 after[part.abbreviation.size()] == ';' || after[part.abbreviation.size()] == ',')) {
                line += " · *" + std::string(part.name) + "*";
                after = unicode::trimWhitespaceAndNewlines(after.substr(part.abbreviation.size()));
                if (after.starts_with(';') || after.starts_with(',')) {
                    after = unicode::trimWhitespaceAndNewlines(after.substr(1));
                }
                break;
            }
        }
    }
    return {line, gcideProse(after)};
}

// "{Harbor dues} (Naut.), fees paid ..." : the phrase defined, in bold.
std::string gcidePhrase(std::string_view text) {
    // Needs the braces still in place, so it has to see the text before gcideProse removes them.
    const auto end = text.find('}');
    if (!text.starts_with('{') || end == std::string_view::npos) {
        return gcideProse(text);
    }
    const std::string_view rest = text.substr(end + 1);
    // gcideProse trims both pieces, so the space between them is put back by hand, and only if
    // there was one: "{Harbor dues}, fees" keeps its comma against the phrase.
    return "- **" + gcideProse(text.substr(1, end - 1)) + "**" + (rest.starts_with(' ') ? " " : "") +
           gcideProse(rest);
}

// WordNet's "`good'" quotes as typographic ones.
std::string wordNetQuotes(std::string_view text) {
    std::string out;
    bool inQuote = false;
    for (const char c : text) {
        if (c == '`') {
            out += "‘";
            inQuote = true;
        } else if (c == '\'' && inQuote) {
            // An apostrophe becomes a closing quote only after an opening one, so the one in
            // "cat's" outside a quote stays as it is.
            out += "’";
            inQuote = false;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// "[syn: {seaport}, {haven}]" and its like taken out of a sense's text, as plain words.
std::vector<std::string> takeList(std::string& text, std::string_view tag, std::string_view headword) {
    std::vector<std::string> words;
    const std::string open = "[" + std::string(tag) + ":";
    const auto start = text.find(open);
    if (start == std::string::npos) {
        return words;
    }
    const auto end = text.find(']', start);
    const std::string inner = text.substr(
        start + open.size(), (end == std::string::npos ? text.size() : end) - start - open.size());
    text.erase(start, end == std::string::npos ? std::string::npos : end + 1 - start);
    std::size_t from = 0;
    // The last word has no comma after it, so `comma` becomes the size and `from` then passes it,
    // which ends the loop. An empty list makes one round and adds nothing.
    while (from <= inner.size()) {
        const auto comma = std::min(inner.find(',', from), inner.size());
        const std::string word =
            withoutBraces(trimmedLine(std::string_view(inner).substr(from, comma - from)));
        if (!word.empty() && utf8::asciiLowercased(word) != utf8::asciiLowercased(headword) &&
            std::ranges::find(words, word) == words.end()) {
            words.push_back(word);
        }
        from = comma + 1;
    }
    return words;
}

std::string joined(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& word : words) {
        out += (out.empty() ? "" : ", ") + word;
    }
    return out;
}

// Takes `text` by value because each takeList call shortens it. The lists must go before the
// braces are removed and the rest is escaped, and quotes are converted before escaping, which
// would otherwise put a backslash before each opening backtick.
std::string wordNetSense(std::string text, std::string_view headword) {
    const std::vector<std::string> synonyms = takeList(text, "syn", headword);
    const std::vector<std::string> antonyms = takeList(text, "ant", headword);
    const std::vector<std::string> also = takeList(text, "also", headword);
    std::string out = escapedMarkdown(wordNetQuotes(withoutBraces(unicode::trimWhitespaceAndNewlines(text))));
    if (!synonyms.empty()) {
        out += " · *Synonyms:* " + escapedMarkdown(joined(synonyms));
    }
    if (!antonyms.empty()) {
        out += " · *Antonyms:* " + escapedMarkdown(joined(antonyms));
    }
    if (!also.empty()) {
        out += " · *Also:* " + escapedMarkdown(joined(also));
    }
    return out;
}

// An empty result means that the word is no part-of-speech tag; formatWordNet relies on this to
// tell a tag from ordinary text.
std::string_view wordNetPartName(std::string_view tag) {
    if (tag == "n") {
        return "noun";
    }
    if (tag == "v") {
        return "verb";
    }
    if (tag == "adj") {
        return "adjective";
    }
    if (tag == "adv") {
        return "adverb";
    }
    return {};
}

}  // namespace

// The description is looked at as well, so a database served under another name is still
// recognized. GCIDE is tested first and wins if both would match.
Source sourceOf(std::string_view database, std::string_view description) {
    if (database == "gcide" ||
        description.find("Collaborative International Dictionary") != std::string_view::npos) {
        return Source::gcide;
    }
    if (database == "wn" || description.starts_with("WordNet")) {
        return Source::wordNet;
    }
    return Source::other;
}

std::string replaceGcideCodes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '[') {
            const auto end = text.find(']', at + 1);
            // At most seven bytes fit between the brackets, just enough for "[epsilon]", where
            // `end - at` is 8. Longer brackets are remarks and are not looked up.
            if (end != std::string_view::npos && end - at <= 8) {
                if (const auto replaced = codeText(text.substr(at + 1, end - at - 1))) {
                    out += *replaced;
                    at = end + 1;
                    continue;
                }
            }
        }
        // After an unknown code only this one byte is copied, and the search goes on right behind
        // it. So in "[[ae]" the first bracket stays and the code after it still becomes æ.
        out.push_back(text[at]);
        ++at;
    }
    return out;
}

std::string pronunciation(std::string_view gcide) {
    // Codes have to be replaced before the stress marks, because they use the same characters:
    // "["o]" is ö, but with its quotation mark changed first it would no longer be found.
    // `h[aum]r"b[~e]r` comes out as "här′bẽr". The result is not escaped; that is left to the
    // caller.
    std::string text = replaceGcideCodes(gcide);
    replaceAll(text, "\"", "′");
    replaceAll(text, "`", "″");
    replaceAll(text, "*", "-");
    return text;
}

std::string formatGcide(std::string_view entry) {
    std::vector<std::string> lines;
    const std::string valid = utf8::repaired(entry);
    for (const Paragraph& paragraph : gcideParagraphs(valid)) {
        const std::string_view text = paragraph.text;
        switch (paragraph.kind) {
            case Paragraph::Kind::head: {
                // The head gives one or two lines: the headword line, and what follows it
                // (spelling variants, origin) as its own paragraph if there is any.
                auto [head, rest] = gcideHead(text);
                lines.push_back(std::move(head));
                if (!rest.empty()) {
                    lines.push_back(std::move(rest));
                }
                break;
            }
            case Paragraph::Kind::quote:
                // One marker is enough, since the paragraph's lines have already been joined into
                // one.
                lines.push_back("> " + gcideProse(text));
                break;
            case Paragraph::Kind::body:
                // The opening is tested on the raw text, before braces and codes are converted.
                // Numbered senses reach the last branch and keep the number they came with.
                if (startsSubSense(text)) {
                    lines.push_back("- " + gcideProse(text));
                } else if (text.starts_with("Note:")) {
                    lines.push_back("*Note:* " +
                                    gcideProse(unicode::trimWhitespaceAndNewlines(text.substr(5))));
                } else if (text.starts_with("Syn:")) {
                    lines.push_back("*Synonyms:* " +
                                    gcideProse(unicode::trimWhitespaceAndNewlines(text.substr(4))));
                } else if (text.starts_with('{')) {
                    lines.push_back(gcidePhrase(text));
                } else {
                    lines.push_back(gcideProse(text));
                }
                break;
        }
    }
    std::string out;
    for (const std::string& line : lines) {
        // Blank lines keep the pieces apart as Markdown paragraphs. An entry that yields no
        // paragraphs gives an empty string.
        out += (out.empty() ? "" : "\n\n") + line;
    }
    return out;
}

std::string formatWordNet(std::string_view headword, std::string_view entry) {
    struct Sense {
        std::string part;
        std::string text;
    };
    std::vector<Sense> senses;
    const std::string valid = utf8::repaired(entry);
    for (const std::string_view line : characters::splitLines(valid)) {
        std::string_view trimmed = trimmedLine(line);
        if (trimmed.empty()) {
            continue;
        }
        // "n 1: ...", "adj 2: ...", "2: ...", "v : ..." begin a sense.
        std::string part;
        // The colon is a stop as well as the space, so a tag written directly against it, as in
        // "n:", is found too. For "adj 2: calm" the tag is "adj" and "2: calm" is left for the
        // digit count below.
        const auto space = trimmed.find_first_of(" :");
        if (space != std::string_view::npos && !wordNetPartName(trimmed.substr(0, space)).empty()) {
            part = std::string(wordNetPartName(trimmed.substr(0, space)));
            trimmed = unicode::trimWhitespaceAndNewlines(trimmed.substr(space));
        }
        std::size_t digits = 0;
        while (digits < trimmed.size() && trimmed[digits] >= '0' && trimmed[digits] <= '9') {
            ++digits;
        }
        // A colon alone is not enough: there must be a number or a tag before it, or a line that
        // happens to begin with a colon would open a sense.
        const bool starts = trimmed.substr(digits).starts_with(':') && (digits > 0 || !part.empty());
        if (starts) {
            // A number without a tag belongs to the part of speech before it: after "n 1: ...",
            // the line "2: ..." is a noun too.
            senses.push_back({part.empty() && !senses.empty() ? senses.back().part : part,
                              std::string(unicode::trimWhitespaceAndNewlines(trimmed.substr(digits + 1)))});
        } else if (!senses.empty()) {
            // Wrapped lines are joined before the sense is rendered, so a synonym list broken
            // across two lines is whole when takeList looks for its closing bracket.
            senses.back().text += " " + std::string(trimmed);
        } else {
            senses.push_back({{}, std::string(trimmed)});
        }
    }
    std::string out = "**" + escapedMarkdown(std::string(trimmedLine(headword))) + "**";
    std::string part;
    int number = 0;
    for (const Sense& sense : senses) {
        // Numbers are counted anew for each run of one part of speech and not taken from the
        // entry: two nouns and a verb come out as 1, 2 under "noun" and 1 under "verb". Senses
        // with no known part get numbers but no heading.
        if (sense.part != part || number == 0) {
            part = sense.part;
            number = 0;
            if (!part.empty()) {
                out += "\n\n*" + part + "*";
            }
        }
        out += "\n\n" + std::to_string(++number) + ". " + wordNetSense(sense.text, headword);
    }
    return out;
}

}  // namespace glimmet::DictdEntryFormatter
