/*
 * Matches a typed query against palette entries and puts the matching ones in order. A
 * PaletteQuery folds and splits the query once; score then rates an item by adding up the best
 * rule found for each word and one bonus for its category, and a single word without a match drops
 * the item. Cheap byte tests rule out texts before they are folded, and folding waits until a rule
 * asks for the text. The scratch buffers are shared by all scoring on a thread, so they must be
 * reset for each item before use.
 */
#include "core/palette/PaletteRanking.h"

#include <algorithm>
#include <array>
#include <utility>

#include "core/palette/FoldedText.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/Characters.h"

namespace glimmet {
namespace {

using Word = PaletteQuery::Word;

// The rules form tiers, and wordScore returns the first that matches. Changing one value can move
// a whole tier past its neighbour.
constexpr std::int64_t exactTitleScore = 1000;
constexpr std::int64_t titlePrefixBase = 820;
// Keeps the tier intact: with at most 100 taken off, a prefix match scores at least 720 and stays
// above the 700 of a match at a later word. Uncapped, a title of 200 characters would fall to 620.
constexpr std::size_t titlePrefixLengthCap = 100;
constexpr std::int64_t titleWordStartBase = 700;
constexpr std::int64_t titleInsideBase = 620;
constexpr std::int64_t keywordStartScore = 560;
constexpr std::int64_t keywordInsideScore = 480;
constexpr std::int64_t subtitleScore = 400;
constexpr std::int64_t titleSubsequenceBase = 320;
constexpr std::int64_t keywordSubsequenceBase = 220;
constexpr std::int64_t subsequenceWordStartBonus = 12;
constexpr std::int64_t subsequenceStreakStep = 4;

// An entry's texts, folded only when a rule first needs them.
class EntryTexts {
  public:
    // Stores views only, so the item's strings and the probe must outlive the scoring. The flags
    // have to be cleared, or the previous item's folded texts would be taken for this one's; the
    // FoldedText objects themselves are kept and assigned anew.
    void reset(std::string_view title, std::string_view subtitle, std::string_view keywords,
               const ByteProbe* probe = nullptr) {
        sources_ = {title, subtitle, keywords};
        folded_ = {false, false, false};
        probe_ = probe;
    }
    const FoldedText& title() { return get(0); }
    const FoldedText& subtitle() { return get(1); }
    const FoldedText& keywords() { return get(2); }
    // The texts as given, in the order title, subtitle, keywords.
    const std::array<std::string_view, 3>& sources() const { return sources_; }

  private:
    const FoldedText& get(std::size_t index) {
        if (!folded_[index]) {
            texts_[index].assign(sources_[index], probe_);
            folded_[index] = true;
        }
        return texts_[index];
    }

    std::array<std::string_view, 3> sources_;
    std::array<bool, 3> folded_{};
    std::array<FoldedText, 3> texts_;
    const ByteProbe* probe_ = nullptr;
};

// One instance per thread avoids locking and lets the buffers be reused from item to item. A
// nested scoring on the same thread would overwrite the texts in use.
EntryTexts& scratchTexts() {
    thread_local EntryTexts texts;
    return texts;
}

// Looks for the needle's characters in order, taking the nearest place for each and never going
// back. Word starts earn 12 and runs earn 4, 8, 12 and so on; each surplus haystack character
// costs 1. For "gq" in "generate qr code", both letters start words: 12 + 4 + 12 + 4 = 32, less 16
// - 2 = 14, gives 18. The needle must not be empty, which the callers ensure.
std::optional<std::int64_t> subsequence(const Word& needle, const FoldedText& haystack) {
    const std::size_t haystackLength = haystack.length();
    if (haystackLength == 0 || haystackLength < needle.length()) {
        return std::nullopt;
    }
    const std::string_view needleText = needle.text;
    std::int64_t score = 0;
    std::int64_t streak = 0;
    std::size_t cursor = 0;
    for (std::size_t i = 0; i < needle.length(); ++i) {
        const std::string_view character =
            needleText.substr(needle.boundaries[i], needle.boundaries[i + 1] - needle.boundaries[i]);
        std::size_t matched = cursor;
        // The character right after the last match is tried first, since only that keeps the
        // streak; a match further on starts it again.
        if (!haystack.hasCharacterAt(cursor, character)) {
            matched = haystack.find(character, haystack.nextBoundary(cursor));
            if (matched == std::string_view::npos) {
                return std::nullopt;
            }
            streak = 0;
        }
        if (matched == 0) {
            score += subsequenceWordStartBonus;
        } else {
            const std::string_view before = haystack.characterBefore(matched);
            // Hyphens and underscores count as word borders here, unlike in isWordSeparatorBefore,
            // which accepts white space and the middle dot.
            if (before == " " || before == "-" || before == "_") {
                score += subsequenceWordStartBonus;
            }
        }
        streak += 1;
        score += subsequenceStreakStep * streak;
        if (i + 1 == needle.length()) {
            break;
        }
        cursor = matched + character.size();
        // Needle characters remain but the haystack is used up.
        if (cursor >= haystack.size()) {
            return std::nullopt;
        }
    }
    const auto extra = static_cast<std::int64_t>(haystackLength - needle.length());
    // Never below 1, so a match in a very long text still lifts the entry above its tier's base.
    return std::max<std::int64_t>(score - extra, 1);
}

bool isWordSeparatorBefore(const FoldedText& title, std::size_t offset) {
    if (offset == 0) {
        return true;
    }
    const std::string_view before = title.characterBefore(offset);
    return characters::isWhitespace(before) || before == "\u00B7";
}

// Which of an entry's texts (title, subtitle, keywords) a word may match in; a text ruled out
// is never folded.
using TextChoice = std::array<bool, 3>;
constexpr TextChoice everyText{true, true, true};

// Kept per thread for the same reason as scratchTexts: score clears it but its storage stays.
std::vector<TextChoice>& scratchChoices() {
    thread_local std::vector<TextChoice> choices;
    return choices;
}

// False when folding `source` cannot put the word inside it: an ASCII word that does not occur
// in the source, ignoring case, where nothing else folds into ASCII.
bool mayContainAfterFolding(const Word& word, std::string_view source) {
    if (!word.ascii) {
        return true;
    }
    // The word is already folded, so only the source's bytes need lowering in the comparison. It
    // must not be empty, because its first byte is read to find starting points.
    const std::string_view needle = word.text;
    for (std::size_t at = findIgnoringAsciiCase(source, static_cast<unsigned char>(needle[0]), 0);
         at != std::string_view::npos && source.size() - at >= needle.size();
         at = findIgnoringAsciiCase(source, static_cast<unsigned char>(needle[0]), at + 1)) {
        std::size_t k = 1;
        while (k < needle.size() && utf8::asciiLower(static_cast<unsigned char>(source[at + k])) ==
                                        static_cast<unsigned char>(needle[k])) {
            ++k;
        }
        if (k == needle.size()) {
            return true;
        }
    }
    // Not found as it stands, but a source with characters that may turn into ASCII cannot be
    // ruled out before folding.
    return mayFoldIntoAscii(source);
}

// False when folding `source` cannot let the word match in it: an ASCII word whose bytes do not
// occur in order in the source, ignoring case, where nothing else folds into ASCII.
bool mayMatchAfterFolding(const Word& word, std::string_view source) {
    if (!word.ascii) {
        return true;
    }
    // Title and keywords need this looser test because they also match by subsequence. A word that
    // occurs in one piece passes it too, so no rule loses a match.
    std::size_t at = 0;
    for (const char c : word.text) {
        at = findIgnoringAsciiCase(source, static_cast<unsigned char>(c), at);
        if (at == std::string_view::npos) {
            return mayFoldIntoAscii(source);
        }
        // A source byte serves one letter only: "ll" needs two of them.
        ++at;
    }
    return true;
}

// Tries the rules from the highest tier down. For the title "search bing", "sea" is a prefix and
// scores 820 - 11 = 809, "bing" starts a word after 7 characters and scores 693, and "ear" lies
// inside one after 1 character and scores 619.
std::optional<std::int64_t> wordScore(const Word& word, EntryTexts& texts,
                                      const TextChoice& choice = everyText) {
    // `choice` is tested first, so a text ruled out is not even folded for the mask test.
    const bool titleMayHold = choice[0] && texts.title().mayHold(word.byteMask);
    if (titleMayHold) {
        const FoldedText& title = texts.title();
        if (title.size() == word.text.size() && title.startsWith(word.text)) {
            return exactTitleScore;
        }
        if (title.startsWith(word.text)) {
            return titlePrefixBase -
                   static_cast<std::int64_t>(std::min(title.length(), titlePrefixLengthCap));
        }
        if (const std::size_t at = title.find(word.text); at != std::string_view::npos) {
            const std::int64_t base = isWordSeparatorBefore(title, at) ? titleWordStartBase : titleInsideBase;
            return base - static_cast<std::int64_t>(title.charactersBefore(at));
        }
    }
    const bool keywordsMayHold = choice[2] && texts.keywords().mayHold(word.byteMask);
    if (keywordsMayHold) {
        const FoldedText& keywords = texts.keywords();
        if (keywords.find(word.text) != std::string_view::npos) {
            // Keywords are separated by blanks, so a start is either the very beginning or the
            // word with a blank before it. In "qr qrcode barcode", "bar" scores 560 and "code"
            // 480.
            const bool atKeywordStart =
                keywords.startsWith(word.text) || keywords.find(word.afterSpace) != std::string_view::npos;
            return atKeywordStart ? keywordStartScore : keywordInsideScore;
        }
    }
    if (choice[1] && texts.subtitle().mayHold(word.byteMask) &&
        texts.subtitle().find(word.text) != std::string_view::npos) {
        return subtitleScore;
    }
    // Scattered letters are the weakest evidence, so they are tried only after all three texts
    // failed to hold the word in one piece.
    if (titleMayHold) {
        if (const auto score = subsequence(word, texts.title())) {
            return *score + titleSubsequenceBase;
        }
    }
    if (keywordsMayHold) {
        if (const auto score = subsequence(word, texts.keywords())) {
            return *score + keywordSubsequenceBase;
        }
    }
    return std::nullopt;
}

// The word's text with its character boundaries, as found in the folded query.
Word makeWord(std::string_view text, std::vector<std::size_t> boundaries) {
    // `boundaries` must start with 0 and end with the word's byte length, counted from the word's
    // own start, since subsequence reads the offset after each character.
    Word word;
    word.text = std::string(text);
    word.afterSpace = " " + word.text;
    word.boundaries = std::move(boundaries);
    word.byteMask = byteMaskOf(word.text);
    word.ascii = utf8::isAscii(word.text);
    return word;
}

// Folds a single text and takes it whole as one word (the internal scoring helpers' needle).
Word wholeWord(std::string_view text) {
    // Unlike the PaletteQuery constructor, this neither trims nor splits, so blanks stay part of
    // the needle. "ab" gets the boundaries 0, 1 and 2.
    FoldedText folded;
    folded.assign(text);
    std::vector<std::size_t> boundaries{0};
    for (std::size_t at = 0; at < folded.size(); at = folded.nextBoundary(at)) {
        boundaries.push_back(folded.nextBoundary(at));
    }
    return makeWord(folded.text(), std::move(boundaries));
}

}  // namespace

PaletteQuery::PaletteQuery(std::string_view query) {
    FoldedText folded;
    folded.assign(unicode::trimWhitespaceAndNewlines(query));
    const std::string_view text = folded.text();
    // Words are split at space characters; a space carrying a combining mark is not one.
    std::size_t wordStart = 0;
    std::vector<std::size_t> boundaries{0};
    const auto finishWord = [&](std::size_t end) {
        // Several spaces in a row give an empty range, which makes no word.
        if (end > wordStart) {
            words_.push_back(makeWord(text.substr(wordStart, end - wordStart), std::move(boundaries)));
        }
        // The vector may just have been moved from, so it is set back to the start offset for the
        // next word.
        boundaries = {0};
    };
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t next = folded.nextBoundary(at);
        // In "qr code" the space at 2 ends "qr", and the next word starts at 3 with its offsets
        // counted from there: 0 to 4 for "code".
        if (next == at + 1 && text[at] == ' ') {
            finishWord(at);
            wordStart = next;
        } else {
            boundaries.push_back(next - wordStart);
        }
        at = next;
    }
    finishWord(text.size());
    // ASCII words are filtered well enough before folding (see mayMatchAfterFolding); the byte
    // classes of folded texts are noted only for the others.
    std::uint64_t wordsMask = 0;
    bool allAscii = true;
    for (const Word& word : words_) {
        wordsMask |= word.byteMask;
        allAscii = allAscii && word.ascii;
    }
    if (!allAscii) {
        probe_ = ByteProbe::of(wordsMask);
    }
}

std::optional<std::int64_t> PaletteQuery::score(const PaletteItem& item) const {
    // An empty query keeps every item with the same score and no category bonus, so ranking leaves
    // the candidates in their given order.
    if (words_.empty()) {
        return 1;
    }
    EntryTexts& texts = scratchTexts();
    // The scratch texts hold a pointer to this query's probe and views of the item, which is why
    // they are reset here before each scoring.
    texts.reset(item.title, item.subtitle, item.searchKeywords, probe_ ? &*probe_ : nullptr);
    // First rule out, without folding anything, the texts each word cannot match in; an entry
    // one of whose words matches nowhere is dropped before any text is folded.
    std::vector<TextChoice>& choices = scratchChoices();
    choices.clear();
    for (const Word& word : words_) {
        // The subtitle counts only when it holds the whole word.
        const auto& [title, subtitle, keywords] = texts.sources();
        const TextChoice choice{mayMatchAfterFolding(word, title), mayContainAfterFolding(word, subtitle),
                                mayMatchAfterFolding(word, keywords)};
        if (choice == TextChoice{}) {
            return std::nullopt;
        }
        choices.push_back(choice);
    }
    std::int64_t total = 0;
    for (std::size_t w = 0; w < words_.size(); ++w) {
        const std::optional<std::int64_t> score = wordScore(words_[w], texts, choices[w]);
        if (!score) {
            return std::nullopt;
        }
        total += *score;
    }
    // The bonus is added once, not per word. "qr code" on an action titled "generate qr code"
    // scores 691 for "qr", 688 for "code" and 50, in all 1429.
    return total + ActionPaletteEngine::categoryBonus(item.category);
}

std::vector<std::size_t> PaletteQuery::rankedPositions(const std::vector<PaletteItem>& candidates) const {
    std::vector<std::pair<std::int64_t, std::size_t>> kept;
    kept.reserve(candidates.size());
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (const auto score = this->score(candidates[i])) {
            kept.emplace_back(*score, i);
        }
    }
    // The sort must be stable: candidates with equal scores keep the order in which they were
    // built.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::size_t> positions;
    positions.reserve(kept.size());
    for (const auto& entry : kept) {
        positions.push_back(entry.second);
    }
    return positions;
}

std::vector<PaletteItem> PaletteQuery::rank(std::vector<PaletteItem> candidates) const {
    std::vector<PaletteItem> ranked;
    // The positions must be computed before the loop, which empties the candidates by moving them.
    // Each position occurs once, so no entry is moved twice.
    const std::vector<std::size_t> positions = rankedPositions(candidates);
    ranked.reserve(positions.size());
    for (const std::size_t position : positions) {
        ranked.push_back(std::move(candidates[position]));
    }
    return ranked;
}

namespace ActionPaletteEngine {

// Small bonuses mainly separate similar matches, but 400 lifts instant results across tiers: a
// keyword match gives 560 + 400 = 960, more than the 859 of an action whose title prefix scores
// 809.
std::int64_t categoryBonus(PaletteItem::Category category) {
    switch (category) {
        case PaletteItem::Category::instant:
            return 400;
        case PaletteItem::Category::contextual:
            return 90;
        case PaletteItem::Category::action:
            return 50;
        case PaletteItem::Category::ai:
            return 40;
        case PaletteItem::Category::transform:
            return 20;
        case PaletteItem::Category::search:
            return 25;
        case PaletteItem::Category::custom:
            return 35;
    }
    return 0;
}

// Parses the query on each call; for a whole list, PaletteQuery::rank does that once.
std::optional<std::int64_t> fuzzyScore(std::string_view query, const PaletteItem& item) {
    return PaletteQuery(query).score(item);
}

std::optional<std::int64_t> tokenScore(std::string_view word, std::string_view title,
                                       std::string_view subtitle, std::string_view keywords) {
    const Word needle = wholeWord(word);
    if (needle.text.empty()) {
        return std::nullopt;
    }
    // A local object instead of the thread's scratch, with neither a probe nor a prior choice of
    // texts, so every rule may apply. No category bonus is added.
    EntryTexts texts;
    texts.reset(title, subtitle, keywords);
    return wordScore(needle, texts);
}

std::optional<std::int64_t> subsequenceScore(std::string_view needle, std::string_view haystack) {
    const Word word = wholeWord(needle);
    if (word.text.empty()) {
        return std::nullopt;
    }
    FoldedText folded;
    folded.assign(haystack);
    // The bare subsequence score, without the title or keyword base that wordScore adds.
    return subsequence(word, folded);
}

}  // namespace ActionPaletteEngine

}  // namespace glimmet
