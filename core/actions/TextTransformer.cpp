/*
 * Converts a text in one of the ways named by TextTransformKind and suggests which of them fit a
 * given text. apply refuses empty input, repairs invalid UTF-8 and hands the text to a switch that
 * calls one helper per kind; a helper that cannot produce a result returns nullopt.
 * suggestedTransforms tests the trimmed text with cheap checks and reuses the URL and Base64
 * decoders to see whether decoding makes sense. The line helpers work on views into the text they
 * are given and copy only when joining. The only state kept between calls is a collator per
 * thread.
 */
#include "core/actions/TextTransformer.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>

#include <algorithm>
#include <memory>
#include <set>

#include "core/actions/SearchTemplate.h"
#include "core/support/Base64.h"
#include "core/support/JsonFields.h"
#include "core/support/NumberFormat.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/Characters.h"

namespace glimmet::TextTransformer {
namespace {

// Deeper JSON is refused rather than risk the writer's recursion on hostile input.
constexpr int kMaxJsonDepth = 512;

// Unicode space separators and the tab: white space that is not a line break.
bool isBlankScalar(char32_t c) {
    return c == 0x09 || (unicode::isWhitespaceOrNewline(c) && !characters::isLineBreak(c));
}

std::string_view blankTrimmed(std::string_view line) {
    return utf8::trimScalars(line, isBlankScalar);
}

std::string joined(const std::vector<std::string_view>& pieces, std::string_view separator) {
    std::string out;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(pieces[i]);
    }
    return out;
}

// Lowercases each letter that does not start a word, so "NASA" becomes "Nasa". Digits and most
// marks leave the flag as it is: "3d model" becomes "3D Model", since the digit does not use up
// the capital, and "don't" becomes "Don't", since the apostrophe does not ask for a new one.
std::string titleCased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool capitalizeNext = true;
    characters::forEach(text, [&](std::string_view ch) {
        if (characters::isLetter(ch)) {
            out.append(capitalizeNext ? unicode::toUpper(ch) : unicode::toLower(ch));
            capitalizeNext = false;
            return;
        }
        out.append(ch);
        if (characters::isWhitespace(ch) || ch == "-" || ch == "_" || ch == "/" || ch == "(" || ch == "[") {
            capitalizeNext = true;
        }
    });
    return out;
}

// The length is in bytes and covers the whole first user-perceived character, so camelCased can
// cut the word there without splitting a multi-byte character.
struct Word {
    std::string text;
    std::size_t firstCharacterLength = 0;
};

// Letters and numbers make words; a case change inside a run starts a new word
// (helloWorld, XMLParser, version2Beta). Each character is judged once its successor is known.
std::vector<Word> splitWords(std::string_view text) {
    std::vector<Word> words;
    Word current;
    std::string_view previous;  // the last character taken into the current word
    std::string_view pending;   // the character waiting for its successor
    // Does nothing when no word is open, so runs of separators produce no empty words.
    const auto close = [&] {
        if (!current.text.empty()) {
            words.push_back(std::move(current));
            current = Word{};
        }
    };
    const auto take = [&](std::string_view ch, std::string_view next) {
        if (!characters::isLetter(ch) && !characters::isNumber(ch)) {
            close();
            return;
        }
        // In "XMLParser" the M and L follow an uppercase letter but have no lowercase one after
        // them, so they stay; the P is followed by "a" and closes "XML". In "version2Beta" the B
        // closes the word because a digit precedes it. A digit itself never starts a new word
        // inside a run.
        if (!current.text.empty() && characters::isUppercase(ch)) {
            const bool nextIsLower = !next.empty() && characters::isLowercase(next);
            if (characters::isLowercase(previous) || characters::isNumber(previous) ||
                (characters::isUppercase(previous) && nextIsLower)) {
                close();
            }
        }
        if (current.text.empty()) {
            current.firstCharacterLength = ch.size();
        }
        current.text.append(ch);
        // This is not cleared when a word closes, which does no harm because it is read only while
        // the current word is non-empty.
        previous = ch;
    };
    // Runs one character behind the input, so that take sees each character together with the one
    // after it.
    characters::forEach(text, [&](std::string_view ch) {
        if (!pending.empty()) {
            take(pending, ch);
        }
        pending = ch;
    });
    // The last character has no successor and would be lost without this call.
    if (!pending.empty()) {
        take(pending, {});
    }
    close();
    return words;
}

// "XML parser" becomes "xmlParser". Text without a letter or number has no words and gives
// nullopt.
std::optional<std::string> camelCased(std::string_view text) {
    const std::vector<Word> words = splitWords(text);
    if (words.empty()) {
        return std::nullopt;
    }
    std::string out = unicode::toLower(words.front().text);
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string_view word = words[i].text;
        const std::size_t head = words[i].firstCharacterLength;
        out.append(unicode::toUpper(word.substr(0, head)));
        out.append(unicode::toLower(word.substr(head)));
    }
    return out;
}

// Splits as camelCased does, so "XMLParser v2" with "_" gives "xml_parser_v2".
std::optional<std::string> separatedWords(std::string_view text, std::string_view separator) {
    const std::vector<Word> words = splitWords(text);
    if (words.empty()) {
        return std::nullopt;
    }
    std::string out;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            out.append(separator);
        }
        out.append(unicode::toLower(words[i].text));
    }
    return out;
}

// Greatest nesting of arrays and objects, counted outside strings.
int jsonNestingDepth(std::string_view text) {
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                // Skips the escaped character, so that \" inside a string is not taken for its
                // end.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Only the count matters here: {"a":[1]} gives 2. Brackets that do not match are left
            // for the parser to reject.
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

std::optional<std::string> formattedJson(std::string_view text, bool pretty) {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(text);
    // Only a whole object or array is accepted, not a bare number or string. The size test comes
    // first because front and back need a non-empty view.
    const bool wrapped = trimmed.size() >= 2 && ((trimmed.front() == '{' && trimmed.back() == '}') ||
                                                 (trimmed.front() == '[' && trimmed.back() == ']'));
    // The depth has to be known before parsing, so that neither the parser nor the writer meets
    // deeper nesting.
    if (!wrapped || jsonNestingDepth(trimmed) > kMaxJsonDepth) {
        return std::nullopt;
    }
    const std::optional<json::Json> value = json::parse(trimmed);
    if (!value) {
        return std::nullopt;
    }
    // Objects keep their keys sorted; "/" is never escaped; parsed strings are valid UTF-8.
    return value->dump(pretty ? 2 : -1, ' ', false, json::Json::error_handler_t::replace);
}

// "+" as a blank, then "%XX" sequences; absent when one is malformed or the bytes are not UTF-8.
std::optional<std::string> urlDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            // Both digits must exist: "%41" has size 3 and passes at i = 0, where 4 * 16 + 1 = 65
            // gives "A"; "%4" is refused.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = number::hexDigitValue(text[i + 1]);
            const int low = number::hexDigitValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else {
            out.push_back(c);
        }
    }
    // The check waits for the full output because one character may be spread over several
    // sequences, as in "%E4%BD%A0".
    if (!utf8::isValid(out)) {
        return std::nullopt;
    }
    return out;
}

std::optional<std::string> base64Decoded(std::string_view text) {
    std::string compact;
    for (const char c : unicode::trimWhitespaceAndNewlines(text)) {
        // Line breaks inside the text are dropped, so Base64 wrapped over several lines decodes
        // too. Other inner white space is kept and left to the decoder.
        if (c == '\n' || c == '\r') {
            continue;
        }
        // Accept the URL-safe alphabet as well.
        compact.push_back(c == '-' ? '+' : c == '_' ? '/' : c);
    }
    // Counted before padding is added, so "QQ" is refused although "QQ==" passes this test.
    if (utf8::scalarCount(compact) < 4) {
        return std::nullopt;
    }
    // Restores omitted padding: "aGVsbG8" has 7 characters, gets one "=" and decodes to "hello".
    while (compact.size() % 4 != 0) {
        compact.push_back('=');
    }
    std::optional<std::string> bytes = base64::decode(compact);
    // The result has to be usable as text, so empty output and bytes that are not UTF-8 count as
    // failure.
    if (!bytes || bytes->empty() || !utf8::isValid(*bytes)) {
        return std::nullopt;
    }
    return bytes;
}

// Trims blanks from each line and drops empty lines at both ends, but keeps those in between. If
// all lines are blank the result is an empty string, not a missing one.
std::string trimmedLines(std::string_view text) {
    std::vector<std::string_view> lines;
    for (const std::string_view line : characters::splitLines(text)) {
        lines.push_back(blankTrimmed(line));
    }
    const auto first =
        std::find_if(lines.begin(), lines.end(), [](std::string_view l) { return !l.empty(); });
    if (first == lines.end()) {
        return {};
    }
    const auto last =
        std::find_if(lines.rbegin(), lines.rend(), [](std::string_view l) { return !l.empty(); });
    // The base of the reverse iterator is one past the last non-empty line. For the lines "", "a",
    // "", "b", "" the range is 1 to 4 and the result "a\n\nb".
    return joined(std::vector<std::string_view>(first, last.base()), "\n");
}

std::string deduplicatedLines(std::string_view text) {
    const std::vector<std::string_view> lines = characters::splitLines(text);
    if (lines.size() < 2) {
        return std::string(text);
    }
    std::set<std::string_view> seen;
    std::vector<std::string_view> kept;
    for (const std::string_view line : lines) {
        // Lines are compared byte for byte, so case or a trailing blank makes them different.
        // insert reports true only the first time, which keeps the first occurrence and the
        // original order.
        if (seen.insert(line).second) {
            kept.push_back(line);
        }
    }
    return joined(kept, "\n");
}

// Case-insensitive collation with runs of digits compared by value (file2 before file10); lines
// that differ only in case or width are ordered by the tertiary level. One collator per thread,
// since ICU collators may not be shared while in use.
icu::Collator* lineCollator() {
    // The initializer runs once per thread. A failure is remembered as null, so that thread keeps
    // using the fallback order.
    thread_local std::unique_ptr<icu::Collator> collator = []() -> std::unique_ptr<icu::Collator> {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !c) {
            return nullptr;
        }
        c->setStrength(icu::Collator::TERTIARY);
        c->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
        return U_SUCCESS(status) ? std::move(c) : nullptr;
    }();
    return collator.get();
}

std::string sortedLines(std::string_view text) {
    std::vector<std::string_view> lines = characters::splitLines(text);
    if (lines.size() < 2) {
        return std::string(text);
    }
    icu::Collator* collator = lineCollator();
    if (collator != nullptr) {
        std::stable_sort(lines.begin(), lines.end(), [collator](std::string_view a, std::string_view b) {
            UErrorCode status = U_ZERO_ERROR;
            const auto order =
                collator->compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                                      icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
            // A comparison that fails counts as "not less". The stable sort also keeps lines that
            // compare equal in their original order.
            return U_SUCCESS(status) && order == UCOL_LESS;
        });
    } else {
        // Without collation data: case-insensitive by code point, never a crash.
        std::stable_sort(lines.begin(), lines.end(), [](std::string_view a, std::string_view b) {
            return unicode::toLower(a) < unicode::toLower(b);
        });
    }
    return joined(lines, "\n");
}

// Blank lines vanish instead of leaving double blanks: "a\n\n  b " becomes "a b".
std::string singleLined(std::string_view text) {
    std::vector<std::string_view> pieces;
    for (const std::string_view line : characters::splitLines(text)) {
        const std::string_view trimmed = blankTrimmed(line);
        if (!trimmed.empty()) {
            pieces.push_back(trimmed);
        }
    }
    return joined(pieces, " ");
}

// Expects valid UTF-8; apply sees to that. The result owns its bytes, so it may outlive the text
// passed in.
std::optional<std::string> applyToValid(TextTransformKind kind, std::string_view text) {
    switch (kind) {
        case TextTransformKind::uppercase:
            return unicode::toUpper(text);
        case TextTransformKind::lowercase:
            return unicode::toLower(text);
        case TextTransformKind::titleCase:
            return titleCased(text);
        case TextTransformKind::camelCase:
            return camelCased(text);
        case TextTransformKind::snakeCase:
            return separatedWords(text, "_");
        case TextTransformKind::kebabCase:
            return separatedWords(text, "-");
        case TextTransformKind::prettyJSON:
            return formattedJson(text, true);
        case TextTransformKind::minifyJSON:
            return formattedJson(text, false);
        case TextTransformKind::urlEncode:
            return SearchTemplate::encodeQueryComponent(text);
        case TextTransformKind::urlDecode:
            return urlDecoded(text);
        case TextTransformKind::base64Encode:
            return base64::encode(text);
        case TextTransformKind::base64Decode:
            return base64Decoded(text);
        case TextTransformKind::trimLines:
            return trimmedLines(text);
        case TextTransformKind::deduplicateLines:
            return deduplicatedLines(text);
        case TextTransformKind::sortLines:
            return sortedLines(text);
        case TextTransformKind::singleLine:
            return singleLined(text);
    }
    // Reached only for a value that is none of the declared cases.
    return std::nullopt;
}

bool containsAsciiLetter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

}  // namespace

std::optional<std::string> apply(TextTransformKind kind, std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    if (!utf8::isValid(text)) {
        // The repaired string is a temporary that lives until this call has returned, long enough
        // because no view into it leaves the helper.
        return applyToValid(kind, utf8::repaired(text));
    }
    return applyToValid(kind, text);
}

// The order in which kinds are added is the order of the result, from the most specific to those
// that fit any text. Even an empty text gets trimLines, urlEncode and base64Encode.
std::vector<TextTransformKind> suggestedTransforms(std::string_view text) {
    const std::string repaired = utf8::repaired(text);
    const std::string_view t = unicode::trimWhitespaceAndNewlines(repaired);
    std::vector<TextTransformKind> out;
    const auto add = [&out](TextTransformKind kind) {
        if (std::find(out.begin(), out.end(), kind) == out.end()) {
            out.push_back(kind);
        }
    };

    // Looks only at the outer brackets and does not parse, so apply may still return nullopt for a
    // suggested JSON kind.
    if (t.size() >= 2 && ((t.front() == '{' && t.back() == '}') || (t.front() == '[' && t.back() == ']'))) {
        add(TextTransformKind::prettyJSON);
        add(TextTransformKind::minifyJSON);
    }
    if (t.find('%') != std::string_view::npos) {
        // A text that decodes to itself has nothing to decode; a malformed one is still offered.
        const std::optional<std::string> decoded = urlDecoded(t);
        // "100%" is malformed and so still gets the offer.
        if (!decoded || *decoded != t) {
            add(TextTransformKind::urlDecode);
        }
    }
    // Needs at least eight characters and a full successful decode, which keeps short ordinary
    // words from being offered as Base64. The decode comes last as the costliest test.
    if (t.find(' ') == std::string_view::npos && unicode::graphemeCount(t) > 7 && base64Decoded(t)) {
        add(TextTransformKind::base64Decode);
    }
    if (containsAsciiLetter(t)) {
        for (const auto kind :
             {TextTransformKind::uppercase, TextTransformKind::lowercase, TextTransformKind::titleCase,
              TextTransformKind::camelCase, TextTransformKind::snakeCase, TextTransformKind::kebabCase}) {
            add(kind);
        }
    }
    // The text is already trimmed, so only a break between two pieces of content counts; "abc\n"
    // is treated as one line.
    if (t.find_first_of("\n\r") != std::string_view::npos) {
        for (const auto kind : {TextTransformKind::singleLine, TextTransformKind::trimLines,
                                TextTransformKind::deduplicateLines, TextTransformKind::sortLines}) {
            add(kind);
        }
    } else {
        add(TextTransformKind::trimLines);
    }
    add(TextTransformKind::urlEncode);
    add(TextTransformKind::base64Encode);
    return out;
}

}  // namespace glimmet::TextTransformer
