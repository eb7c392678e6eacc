#include "app/executors/DictionaryExecutor.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "app/executors/DictdEntryFormatter.h"
#include "app/executors/ExecutorLanguage.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/support/ReplaceAll.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/Characters.h"
#include "core/text/MarkdownPlainText.h"

namespace glimmet {

namespace {

// Spaces and tabs, not line breaks.
bool dictionaryIsInlineSpace(char32_t scalar) {
    return unicode::isWhitespaceOrNewline(scalar) && !characters::isLineBreak(scalar);
}

// The result is a view into `text`, so the string behind it has to outlive the result.
std::string_view dictionaryTrimInlineSpace(std::string_view text) {
    return utf8::trimScalars(text, dictionaryIsInlineSpace);
}

// decodeNext moves `offset` past the scalar it reads, which is what ends the loop. lookup passes
// text that is already repaired.
bool dictionaryHasLineBreak(std::string_view text) {
    std::size_t offset = 0;
    while (offset < text.size()) {
        if (characters::isLineBreak(utf8::decodeNext(text, offset))) {
            return true;
        }
    }
    return false;
}

// Letters, marks and numbers of any script, and "-._~", go into the link as they are.
bool dictionaryKeepsUnencoded(char32_t scalar) {
    // ASCII is settled by hand so that other signs, such as "/" or "%", get encoded and cannot
    // change the structure of the link.
    if (scalar < 0x80) {
        return utf8::isAsciiAlphanumeric(static_cast<unsigned char>(scalar)) || scalar == '-' ||
               scalar == '.' || scalar == '_' || scalar == '~';
    }
    // ICU's general category decides for the rest: "é" is a letter and stays, while "。" is
    // punctuation and becomes "%E3%80%82".
    return (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// The entries of a term and their text, trimmed; none when nothing but blanks came back.
std::optional<std::pair<std::string, std::vector<DictionaryLookup::Entry>>> dictionaryAsk(
    DictionaryLookup& dictionary, std::string_view term) {
    if (term.empty()) {
        return std::nullopt;
    }
    std::vector<DictionaryLookup::Entry> entries;
    std::string text;
    for (DictionaryLookup::Entry& entry : dictionary.entries(std::string(term))) {
        // Trimming gives a view into the repaired temporary, so the text is copied into a string
        // of its own within the same statement.
        entry.text = std::string(unicode::trimWhitespaceAndNewlines(utf8::repaired(entry.text)));
        if (entry.text.empty()) {
            continue;
        }
        // The joined text has to be extended before the entry is moved into the list, as the move
        // leaves entry.text unspecified. Blank entries were skipped above, so no stray separator
        // appears.
        text += (text.empty() ? "" : "\n\n") + entry.text;
        entries.push_back(std::move(entry));
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    return std::pair(std::move(text), std::move(entries));
}

}  // namespace

DictionaryExecutor::DictionaryExecutor(Ports ports) : ports_(ports) {}

// Asks for the trimmed text first and for the text without outer punctuation second, so an entry
// whose headword really ends in punctuation, such as "etc.", wins over the bare word. The returned
// term is the form that matched, which may differ from the selection.
std::optional<DictionaryExecutor::Definition> DictionaryExecutor::lookup(DictionaryLookup& dictionary,
                                                                         std::string_view text) {
    // `candidate` and `stripped` are views into `valid`, which therefore has to live until the end
    // of the function.
    const std::string valid = utf8::repaired(text);
    const std::string_view candidate = unicode::trimWhitespaceAndNewlines(valid);
    // Length is counted in graphemes, not bytes, so accented or Chinese terms get the same room.
    // Exactly 80 still passes; a longer or multi-line text never reaches the dictionary.
    if (candidate.empty() || unicode::graphemeCountUpTo(candidate, maximumTermLength) > maximumTermLength ||
        dictionaryHasLineBreak(candidate)) {
        return std::nullopt;
    }
    if (auto answer = dictionaryAsk(dictionary, candidate)) {
        return Definition{std::string(candidate), std::move(answer->first), std::move(answer->second)};
    }
    // Only the ends are stripped: "(mother-in-law)," becomes "mother-in-law" with its hyphens
    // intact.
    const std::string_view stripped = utf8::trimScalars(candidate, [](char32_t scalar) {
        return unicode::isPunctuation(scalar) || unicode::isWhitespaceOrNewline(scalar);
    });
    // Text of punctuation alone leaves nothing to ask, and an unchanged term would only repeat the
    // blocking query that has just failed.
    if (stripped.empty() || stripped == candidate) {
        return std::nullopt;
    }
    if (auto answer = dictionaryAsk(dictionary, stripped)) {
        return Definition{std::string(stripped), std::move(answer->first), std::move(answer->second)};
    }
    return std::nullopt;
}

std::optional<std::string> DictionaryExecutor::lookupDefinition(DictionaryLookup& dictionary,
                                                                std::string_view text) {
    auto found = lookup(dictionary, text);
    return found ? std::optional<std::string>(std::move(found->text)) : std::nullopt;
}

// Works by successive replacements on one string: line ends, headword, section words, bullets,
// numbers, then a clean-up of the lines. The replacements may leave extra blank lines and spaces,
// because the last pass removes them.
std::string DictionaryExecutor::formatStructuredDefinition(std::string_view definition, std::string_view) {
    std::string text = utf8::repaired(definition);
    // "\r\n" has to go first. Replacing "\r" first would make "a\r\nb" into "a\n\nb" and inflate
    // the line count tested below.
    replaceAll(text, "\r\n", "\n");
    replaceAll(text, "\r", "\n");
    text = std::string(unicode::trimWhitespaceAndNewlines(text));
    if (text.empty()) {
        // Blank input comes back exactly as given, not trimmed.
        return std::string(definition);
    }
    // Lines are newlines plus one, so three newlines make four lines and the text is returned with
    // no further changes; up to three lines are still reformatted.
    if (std::ranges::count(text, '\n') + 1 > 3) {
        return text;  // already structured
    }

    // A leading "word | pronunciation |" group becomes a bold line of its own.
    if (const auto firstBar = text.find('|'); firstBar != std::string::npos) {
        // "cat | kat | a small animal" becomes "**cat | kat |**", a blank line and "a small
        // animal". With one bar, or nothing after the second, the text stays as it is.
        if (const auto secondBar = text.find('|', firstBar + 1); secondBar != std::string::npos) {
            const std::string_view all = text;
            const std::string_view head = dictionaryTrimInlineSpace(all.substr(0, secondBar + 1));
            const std::string_view rest = dictionaryTrimInlineSpace(all.substr(secondBar + 1));
            if (!rest.empty()) {
                // `head` and `rest` point into `text`; the right side is built completely before
                // the assignment, and the views must not be used after it.
                text = "**" + std::string(head) + "**\n\n" + std::string(rest);
            }
        }
    }

    // The spaces around a word are part of the match, so "noun" inside "pronoun" is left alone.
    // Entries without a leading space are brackets, which the loop treats differently.
    static constexpr std::array<std::string_view, 16> sections = {" PHRASES ",
                                                                  " ORIGIN ",
                                                                  " DERIVATIVES ",
                                                                  " USAGE ",
                                                                  " PHRASAL VERBS ",
                                                                  " noun ",
                                                                  " verb ",
                                                                  " adjective ",
                                                                  " adverb ",
                                                                  " preposition ",
                                                                  " conjunction ",
                                                                  " exclamation ",
                                                                  " pronoun ",
                                                                  " determiner ",
                                                                  "【",
                                                                  "〈"};
    for (const std::string_view section : sections) {
        if (section.front() == ' ') {
            // Drops the one space at each end: " noun " has six characters, and substr(1, 4) gives
            // "noun". The replacement ends in a space again, so a section word directly after it
            // still finds its own leading space.
            const std::string_view word = section.substr(1, section.size() - 2);
            replaceAll(text, section, "\n\n**" + std::string(word) + "** ");
        } else {
            // A bracket belongs to the text it opens, so it is kept and only moved to a new line.
            replaceAll(text, section, "\n" + std::string(section));
        }
    }

    replaceAll(text, " • ", "\n- ");
    replaceAll(text, "• ", "\n- ");
    replaceAll(text, " ▪ ", "\n  - ");

    // Only a single digit between spaces counts: "x 1 a 2 b" becomes "x", "1. a" and "2. b" on
    // three lines, while " 12 " is left alone.
    for (char digit = '1'; digit <= '9'; ++digit) {
        replaceAll(text, std::string{' ', digit, ' '}, std::string{'\n', digit, '.', ' '});
    }
    // These signs take several bytes each in UTF-8, so they are listed as strings and not stepped
    // through like the digits.
    static constexpr std::array<std::string_view, 9> circled = {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨"};
    for (const std::string_view number : circled) {
        replaceAll(text, number, "\n" + std::string(number) + " ");
    }

    // Each line trimmed; blank runs collapse to one, leading blanks vanish.
    std::string out;
    // A blank line is written only after a kept line: "a", two blanks and "b" come out as "a", one
    // blank and "b".
    bool keptAny = false;
    bool previousEmpty = true;
    for (const std::string_view raw : characters::splitLines(text)) {
        const std::string_view line = dictionaryTrimInlineSpace(raw);
        if (!line.empty()) {
            out.append(line);
            out.push_back('\n');
            keptAny = true;
            previousEmpty = false;
        } else if (keptAny && !previousEmpty) {
            out.push_back('\n');
            previousEmpty = true;
        }
    }
    return std::string(unicode::trimWhitespaceAndNewlines(out));
}

// The divider is added only between non-empty results, so an entry that formats to nothing leaves
// no divider behind.
std::string DictionaryExecutor::formatEntries(const std::vector<DictionaryLookup::Entry>& entries,
                                              std::string_view term) {
    std::string out;
    for (const DictionaryLookup::Entry& entry : entries) {
        std::string formatted;
        switch (DictdEntryFormatter::sourceOf(entry.database, entry.description)) {
            case DictdEntryFormatter::Source::gcide:
                formatted = DictdEntryFormatter::formatGcide(entry.text);
                break;
            case DictdEntryFormatter::Source::wordNet:
                // An entry may come without a headword; the term that was looked up then stands in
                // for it.
                formatted = DictdEntryFormatter::formatWordNet(entry.headword.empty() ? term : entry.headword,
                                                               entry.text);
                break;
            case DictdEntryFormatter::Source::other:
                formatted = formatStructuredDefinition(entry.text, term);
                break;
        }
        if (!formatted.empty()) {
            out += (out.empty() ? "" : "\n\n---\n\n") + formatted;
        }
    }
    return out;
}

// A Definition without entries is still shown, from its plain text.
std::string DictionaryExecutor::formattedDefinition(const Definition& found) {
    return found.entries.empty() ? formatStructuredDefinition(found.text, found.term)
                                 : formatEntries(found.entries, found.term);
}

std::optional<std::string> DictionaryExecutor::dictionaryURL(std::string_view query) {
    const std::string valid = utf8::repaired(query);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    std::size_t offset = 0;
    while (offset < valid.size()) {
        const std::size_t start = offset;
        // decodeNext leaves `offset` after the scalar, so the bytes from `start` to `offset` are
        // that scalar. It is kept or encoded as a whole.
        const char32_t scalar = utf8::decodeNext(valid, offset);
        if (dictionaryKeepsUnencoded(scalar)) {
            encoded.append(valid, start, offset - start);
            continue;
        }
        // Each byte becomes "%" and two hex digits, high half first: a space is 0x20 and gives
        // "%20", "€" is E2 82 AC and gives "%E2%82%AC".
        for (std::size_t i = start; i < offset; ++i) {
            const auto byte = static_cast<unsigned char>(valid[i]);
            encoded.push_back('%');
            encoded.push_back(hex[byte >> 4]);
            encoded.push_back(hex[byte & 0x0F]);
        }
    }
    if (encoded.empty()) {
        return std::nullopt;
    }
    return "dict://" + encoded;
}

// A payload that is not blank takes precedence over the selected text. An empty query completes at
// once, before anything is queued.
void DictionaryExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    const std::optional<std::string> payload =
        request.action.payload ? unicode::trimmedNonBlank(utf8::repaired(*request.action.payload))
                               : std::nullopt;
    std::string query =
        payload ? *payload
                : std::string(unicode::trimWhitespaceAndNewlines(utf8::repaired(request.context.text)));
    if (query.empty()) {
        completion(ActionExecutionResult::failure(
            ExecutorLanguage(request.config)
                .pick("未选中可查询词典的词语", "No word is selected to look up in the dictionary")));
        return;
    }
    // The weak pointer expires with the executor, since alive_ is its only lasting owner; it shows
    // the scheduled step whether `this` still exists.
    std::weak_ptr<int> alive = alive_;
    // Taken out of ports_ here so that the worker reaches them without going through `this`. The
    // objects themselves have to outlive the queued work.
    DictionaryLookup& dictionary = ports_.dictionary;
    Scheduler& scheduler = ports_.scheduler;
    ports_.lookupQueue.async([this, alive, &dictionary, &scheduler, request, query = std::move(query),
                              completion = std::move(completion)]() mutable {
        // lookup is static, so this call does not touch the executor even though `this` is
        // captured.
        std::optional<Definition> found = lookup(dictionary, query);
        scheduler.post([this, alive, request, query = std::move(query), found = std::move(found),
                        completion = std::move(completion)] {
            // Once the executor is gone the result is dropped and the completion is not called.
            // The test protects the next line only if the executor is destroyed on the thread that
            // runs the scheduled work.
            if (!alive.expired()) {
                completeHandOff(ports_.opener, finish(request, query, found), std::move(completion));
            }
        });
    });
}

// Shift means copy or fail: without a definition it does not go on to the link. The haptic follows
// a successful write, so a failed copy gives no tap.
ResultOrHandOff DictionaryExecutor::finish(const ActionExecutionRequest& request, const std::string& query,
                                           const std::optional<Definition>& found) {
    const bool enabled = request.config.hapticFeedbackEnabled;
    const ExecutorLanguage language(request.config);
    if (request.modifiers.contains(ActionModifierState::shift)) {
        if (!found) {
            return ActionExecutionResult::failure(
                language.pick("系统词典未找到可复制的释义", "The dictionary has no definition to copy"));
        }
        // The definition as the bubble shows it, as plain text.
        if (!writePlainText(ports_.general, markdownPlainText(formattedDefinition(*found)))) {
            return ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
        }
        HapticFeedback::performIfEnabled(ports_.haptic, enabled);
        return ActionExecutionResult::success(language.pick("已复制词典释义", "Copied the definition"));
    }
    if (found) {
        HapticFeedback::performIfEnabled(ports_.haptic, enabled);
        BubbleContent content;
        content.kind = BubbleContentKind::dictionary;
        content.title = found->term;
        content.subtitle = language.pick("系统词典", "Dictionary");
        content.engineTag = std::string(engineTag);
        content.sourceText = found->term;
        content.bodyText = formattedDefinition(*found);
        return ActionExecutionResult::showBubble(std::move(content));
    }
    // The link carries the query as it was asked, not the form stripped of punctuation that lookup
    // tried second.
    const std::optional<std::string> url = dictionaryURL(query);
    if (!url) {
        return ActionExecutionResult::failure(
            language.pick("无法构建系统词典查询链接", "The dictionary address could not be made"));
    }
    // Whether the link opens is not known yet, so both outcomes and the haptic are handed over for
    // completeHandOff to use.
    return URLHandOff{
        *url, ActionExecutionResult::success(language.pick("已在词典中打开", "Opened in the dictionary")),
        ActionExecutionResult::failure(
            language.pick("无法打开系统词典", "The dictionary program could not be opened")),
        HapticFeedback::later(ports_.haptic, enabled)};
}

}  // namespace glimmet
