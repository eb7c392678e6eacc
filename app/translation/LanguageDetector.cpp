/*
 * Guesses a text's language and picks the language to translate it into. Detection counts letters
 * by script in a bounded sample, tries a list of common English words, and asks the recognizer
 * only when those leave the matter open. resolveTargetLanguage hands the detected code to
 * resolveTarget, which can switch to the secondary language so that a text is not translated into
 * the language it is already in. The naming functions compare codes in one folded form, first with
 * fixed tables and then with ICU. The recognizer is guarded by a mutex; the other steps use their
 * arguments and constant tables.
 */
#include "app/translation/LanguageDetector.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <unordered_set>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// The views point at string literals, so they stay valid for the whole run. Entries must be in
// lower case and at most 11 bytes long, the length of "translation", because looksLikeEnglish does
// not look up longer candidates.
const std::unordered_set<std::string_view>& commonEnglishWords() {
    static const std::unordered_set<std::string_view> words{
        "the",      "and",      "that",      "with",    "for",     "this",     "from",      "they",
        "have",     "would",    "there",     "their",   "what",    "about",    "which",     "when",
        "just",     "know",     "into",      "your",    "could",   "them",     "than",      "then",
        "only",     "over",     "after",     "because", "these",   "those",    "should",    "where",
        "through",  "before",   "between",   "while",   "does",    "cannot",   "been",      "being",
        "were",     "you",      "our",       "who",     "how",     "why",      "out",       "any",
        "get",      "got",      "new",       "now",     "hello",   "world",    "please",    "thanks",
        "thank",    "without",  "within",    "always",  "never",   "every",    "other",     "both",
        "each",     "such",     "more",      "most",    "much",    "many",     "very",      "here",
        "make",     "made",     "take",      "took",    "give",    "gave",     "find",      "found",
        "work",     "need",     "want",      "show",    "using",   "used",     "don't",     "doesn't",
        "can't",    "won't",    "isn't",     "aren't",  "wasn't",  "weren't",  "haven't",   "hasn't",
        "it's",     "that's",   "there's",   "you're",  "we're",   "they're",  "select",    "click",
        "window",   "build",    "running",   "failed",  "success", "settings", "translate", "translation",
        "keyboard", "shortcut", "clipboard", "copy",    "paste",   "search",   "default",   "return",
        "function", "string",   "value",     "check",   "try",     "again",
    };
    return words;
}

// Lower-cased with "_" as "-": the form the naming rules look at.
std::string detectorFoldedCode(std::string_view code) {
    std::string folded = unicode::toLower(unicode::trimWhitespaceAndNewlines(code));
    std::replace(folded.begin(), folded.end(), '_', '-');
    return folded;
}

// The hyphen in the prefix matters: "zh_TW" folds to "zh-tw" and counts, while another code that
// merely begins with "zh" does not.
bool detectorIsChinese(std::string_view code) {
    const std::string folded = detectorFoldedCode(code);
    return folded == "zh" || folded.starts_with("zh-");
}

double detectorRatio(std::size_t part, std::size_t whole) {
    return whole == 0 ? 0.0 : static_cast<double>(part) / static_cast<double>(whole);
}

std::string detectorUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// ICU answers an unknown code with the code itself; that is no name.
std::optional<std::string> detectorIcuName(std::string_view code, const char* inLocale,
                                           bool wholeIdentifier) {
    // ICU wants a null-terminated string, which a view does not promise.
    std::string identifier(code);
    const icu::Locale locale(identifier.c_str());
    if (locale.isBogus() || std::string_view(locale.getLanguage()).empty()) {
        return std::nullopt;
    }
    const icu::Locale display(inLocale);
    icu::UnicodeString language;
    locale.getDisplayLanguage(display, language);
    const std::string languageName = detectorUtf8(language);
    // The language is checked on its own even when the whole name is wanted, since an unknown code
    // would still give a whole name that is not empty.
    if (languageName.empty() || unicode::toLower(languageName) == unicode::toLower(locale.getLanguage())) {
        return std::nullopt;
    }
    // Without `wholeIdentifier` the region and script are dropped: "sv-FI" in English is
    // "Swedish", against "Swedish (Finland)" for the whole.
    if (!wholeIdentifier) {
        return languageName;
    }
    icu::UnicodeString whole;
    locale.getDisplayName(display, whole);
    return detectorUtf8(whole);
}

// `code` is in folded form, `displayName` is the language's name for itself, and `englishName` its
// name in English.
struct DetectorNameRule {
    std::string_view code;
    std::string_view displayName;
    std::string_view englishName;
};

// Keep the codes at exactly two letters: displayName looks for the hyphen of a longer tag at index
// 2.
constexpr std::array<DetectorNameRule, 10> detectorTwoLetterNames{{
    {"en", "English", "English"},
    {"ja", "日本語", "Japanese"},
    {"ko", "한국어", "Korean"},
    {"fr", "Français", "French"},
    {"de", "Deutsch", "German"},
    {"es", "Español", "Spanish"},
    {"it", "Italiano", "Italian"},
    {"pt", "Português", "Portuguese"},
    {"ru", "Русский", "Russian"},
    {"ar", "العربية", "Arabic"},
}};

// Expects a folded code and matches it exactly. Callers test longer tags such as "zh-hans-cn" by
// prefix themselves.
bool detectorIsSimplifiedChinese(std::string_view c) {
    return c == "zh-hans" || c == "zh-cn" || c == "zh-sg" || c == "zh";
}

bool detectorIsTraditionalChinese(std::string_view c) {
    return c == "zh-hant" || c == "zh-tw" || c == "zh-hk" || c == "zh-mo";
}

}  // namespace

// The recognizer may be null; detection then works from script counts and the word list alone.
LanguageDetector::LanguageDetector(std::shared_ptr<LanguageRecognizer> recognizer)
    : recognizer_(std::move(recognizer)) {}

// The limit counts code points, not bytes, so the cut never falls inside a character. The result
// is a view into the argument and is valid only as long as that text is.
std::string_view LanguageDetector::detectionSample(std::string_view trimmed) {
    std::size_t offset = 0;
    for (std::size_t scalars = 0; scalars < sampleLimit && offset < trimmed.size(); ++scalars) {
        utf8::decodeNext(trimmed, offset);
    }
    return trimmed.substr(0, offset);
}

// Counts letters only, so digits, spaces and punctuation do not water down the ratios: "2024年"
// counts as one Han character and nothing else.
LanguageDetector::ScriptCounts LanguageDetector::countScripts(std::string_view sample) {
    ScriptCounts counts;
    std::size_t offset = 0;
    while (offset < sample.size()) {
        const char32_t c = utf8::decodeNext(sample, offset);
        if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) {
            ++counts.asciiLetters;
        } else if (c < 0x80) {
            // The rest of ASCII ends here, before the range tests and the Unicode lookup.
            continue;
        } else if ((c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) ||
                   (c >= 0xF900 && c <= 0xFAFF) || (c >= 0x20000 && c <= 0x2A6DF) ||
                   (c >= 0x2A700 && c <= 0x2CEAF)) {
            ++counts.han;
        } else if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) {
            ++counts.kana;
        } else if ((c >= 0x3130 && c <= 0x318F) || (c >= 0xAC00 && c <= 0xD7AF) ||
                   (c >= 0x1100 && c <= 0x11FF)) {
            ++counts.hangul;
        } else if (c >= 0x00C0 && c <= 0x024F) {
            // Kept apart from the other letters because accented Latin rules out the English
            // shortcut but still allows the "en" fallback.
            ++counts.latinExtended;
        } else if (unicode::isAlphabetic(c)) {
            ++counts.otherLetters;
        }
    }
    return counts;
}

// One common word is enough to say yes; forty looked-up words without a hit end the search. The
// caller makes sure that the sample's letters are all ASCII. Words are gathered in a fixed buffer,
// so nothing is allocated per word.
bool LanguageDetector::looksLikeEnglish(std::string_view sample) {
    // One byte more than the longest candidate, so that a word of 11 letters with a closing quote
    // still fits before the quote is stripped.
    constexpr std::size_t longestWord = 12;
    constexpr int lookUpLimit = 40;
    const auto& words = commonEnglishWords();
    char word[longestWord];
    std::size_t length = 0;
    bool inWord = false;
    bool tooLong = false;
    int lookedUp = 0;
    // Returns true on a hit; counts a miss.
    const auto finishWord = [&]() {
        inWord = false;
        if (tooLong || length < 2) {
            return false;
        }
        std::string_view candidate(word, length);
        while (!candidate.empty() && candidate.front() == '\'') {
            candidate.remove_prefix(1);
        }
        while (!candidate.empty() && candidate.back() == '\'') {
            candidate.remove_suffix(1);
        }
        if (candidate.size() < 2 || candidate.size() > longestWord - 1) {
            return false;
        }
        if (words.contains(candidate)) {
            return true;
        }
        // Words that are too short or too long returned earlier, so they do not use up the limit.
        ++lookedUp;
        return false;
    };
    for (const char byte : sample) {
        const auto b = static_cast<unsigned char>(byte);
        const bool letter = utf8::isAsciiLetter(b);
        // An apostrophe continues a word but cannot begin one. "don't" stays whole, while 'hello'
        // in single quotes is gathered as "hello'" and loses the quote in finishWord.
        if (inWord && (letter || b == '\'')) {
            if (length < longestWord) {
                word[length++] = utf8::asciiLower(byte);
            } else {
                tooLong = true;
            }
            continue;
        }
        if (inWord) {
            if (finishWord()) {
                return true;
            }
            if (lookedUp >= lookUpLimit) {
                return false;
            }
        }
        if (letter) {
            inWord = true;
            tooLong = false;
            length = 0;
            word[length++] = utf8::asciiLower(byte);
        }
    }
    // A word that runs to the end of the sample has no separator to finish it, so it is looked up
    // here; a text of just "hello" depends on this.
    return inWord && finishWord();
}

// Gives no value when there is no recognizer or its answer is empty, so callers have a single
// "unknown" case. The lock lets one thread at a time use the recognizer, though this method is
// const.
std::optional<std::string> LanguageDetector::askRecognizer(std::string_view sample) const {
    if (!recognizer_) {
        return std::nullopt;
    }
    const std::lock_guard lock(recognizerMutex_);
    // Built in place and returned whole: GCC 12 at -O3 misreads an assigned-then-reset optional
    // string as used uninitialised.
    std::optional<std::string> dominant = recognizer_->dominantLanguage(sample);
    if (dominant && !dominant->empty()) {
        return dominant;
    }
    return std::nullopt;
}

// The order of the rules is the logic: clear script ratios first, then English words, then the
// recognizer together with lower thresholds. "auto" means there was nothing to judge by, as with
// blank text or bare digits.
std::string LanguageDetector::detectLanguageCode(std::string_view text) const {
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(text);
    if (trimmed.empty()) {
        return "auto";
    }
    const std::string_view sample = detectionSample(trimmed);
    const ScriptCounts counts = countScripts(sample);
    const std::size_t total = counts.total();
    if (total == 0) {
        return "auto";
    }
    // Kana is tested before Han because Japanese mixes both. "東京に行く" has 2 kana in 5 letters, 0.4,
    // and is Japanese, although its Han share of 0.6 would pass the Chinese rule.
    if (counts.kana >= 1 && detectorRatio(counts.kana, total) >= 0.10) {
        return "ja";
    }
    // Any Hangul closes the Han shortcut, and so does any kana; such mixed texts go on to the
    // later rules. "使用 Git" has 2 Han in 5 letters, 0.4, and is Chinese at once.
    if (counts.hangul >= 1) {
        if (detectorRatio(counts.hangul, total) >= 0.25) {
            return "ko";
        }
    } else if (counts.han >= 1 && counts.kana == 0 && detectorRatio(counts.han, total) >= 0.35) {
        return "zh-Hans";
    }
    if (counts.asciiLetters >= 1 && counts.asciiLetters == total && looksLikeEnglish(sample)) {
        return "en";
    }

    // Asked once, and only now, since the rules above settle the clear cases without taking the
    // lock.
    const std::optional<std::string> dominant = askRecognizer(sample);
    // The last resort: any Latin letter means "en". Cyrillic text without a recognizer's answer
    // stays "auto".
    const auto latinFallback = [&]() -> std::string {
        return counts.asciiLetters + counts.latinExtended >= 1 ? "en" : "auto";
    };
    // Kana is now measured against Han and kana only, so Latin text cannot hide it. With 1 kana, 4
    // Han and 20 Latin letters the first rule saw 0.04, but here it is 0.2.
    if (counts.kana >= 1 &&
        (detectorRatio(counts.kana, counts.han + counts.kana) >= 0.08 || dominant == "ja")) {
        return "ja";
    }
    // Hangul now needs only 15 percent. Below that the recognizer decides; if it names a language
    // other than Korean, control falls through to the Han rule and the final return.
    if (counts.hangul >= 1) {
        if (detectorRatio(counts.hangul, total) >= 0.15) {
            return "ko";
        }
        if (!dominant) {
            return counts.han >= 1 && detectorRatio(counts.han, total) >= 0.25 ? "zh-Hans" : latinFallback();
        }
        if (*dominant == "ko") {
            return "ko";
        }
    }
    if (counts.han >= 1) {
        // From a quarter Han upwards the text counts as Chinese whatever the recognizer named; its
        // answer only chooses the script. 3 Han among 10 letters give 0.3 and end here.
        if (detectorRatio(counts.han, total) >= 0.25) {
            return dominant == "zh-Hant" ? "zh-Hant" : "zh-Hans";
        }
        return dominant ? *dominant : latinFallback();
    }
    return dominant ? *dominant : latinFallback();
}

LanguageDetector::Resolution LanguageDetector::resolveTarget(
    std::string source, const TranslateConfig& config, const std::optional<std::string>& explicitTarget) {
    // An explicit target wins even when it equals the source. A blank one counts as not given.
    if (explicitTarget) {
        const std::string_view trimmedExplicit = unicode::trimWhitespaceAndNewlines(*explicitTarget);
        if (!trimmedExplicit.empty()) {
            return {std::move(source), std::string(trimmedExplicit)};
        }
    }
    std::string target(unicode::trimWhitespaceAndNewlines(config.targetLanguage));
    if (target.empty()) {
        target = "zh-Hans";
    }
    std::string secondary(unicode::trimWhitespaceAndNewlines(config.secondaryLanguage));
    if (secondary.empty()) {
        secondary = "en";
    }
    // A Chinese source goes to the secondary language, with one exception: when the secondary is
    // Chinese and the target is not. Source "zh-Hans" with target "zh-Hans" and secondary "en"
    // gives "en"; with target "ja" and secondary "zh-Hant" it gives "ja".
    if (detectorIsChinese(source)) {
        const bool secondaryChinese = detectorIsChinese(secondary);
        if (!secondaryChinese || detectorIsChinese(target)) {
            return {std::move(source), std::move(secondary)};
        }
        return {std::move(source), std::move(target)};
    }
    // Both sides are normalized so that a region does not hide a match: source "en-US" and target
    // "en" lead to the secondary language. An undetected source, "auto", never causes the switch.
    const std::string normalizedSource = normalizedLanguageCode(source);
    if (normalizedSource != "auto" && normalizedSource == normalizedLanguageCode(target)) {
        return {std::move(source), std::move(secondary)};
    }
    return {std::move(source), std::move(target)};
}

// Detection runs even with an explicit target, because the result carries the source language too.
LanguageDetector::Resolution LanguageDetector::resolveTargetLanguage(
    std::string_view text, const TranslateConfig& config,
    const std::optional<std::string>& explicitTarget) const {
    return resolveTarget(detectLanguageCode(text), config, explicitTarget);
}

bool LanguageDetector::isPredominantlyChinese(std::string_view text) const {
    return detectorIsChinese(detectLanguageCode(text));
}

// Makes a key for comparing languages, not for display. Chinese keeps its script where one of
// these rules applies ("zh-Hant-HK" gives "zh-hant"); other codes shrink to their first part that
// is not empty, "en-GB" to "en".
std::string LanguageDetector::normalizedLanguageCode(std::string_view code) {
    const std::string folded = detectorFoldedCode(code);
    if (folded == "zh" || folded == "zh-cn" || folded.starts_with("zh-hans")) {
        return "zh-hans";
    }
    if (folded == "zh-tw" || folded == "zh-hk" || folded.starts_with("zh-hant")) {
        return "zh-hant";
    }
    std::size_t start = 0;
    while (start <= folded.size()) {
        // Without a hyphen find() returns npos, which min() brings down to the end of the string.
        // A leading hyphen gives an empty part and is skipped, so "-en" still yields "en".
        const std::size_t end = std::min(folded.find('-', start), folded.size());
        if (end > start) {
            return folded.substr(start, end - start);
        }
        start = end + 1;
    }
    // Reached only when the code is empty or made of hyphens alone.
    return folded;
}

// Languages in the table appear under their own names, the others under the Chinese name from ICU.
// If ICU knows none either, the trimmed code itself is shown, so the result is not blank.
std::string LanguageDetector::displayName(std::string_view code) {
    const std::string c = detectorFoldedCode(code);
    if (c.empty() || c == "auto") {
        return "自动检测";
    }
    if (detectorIsSimplifiedChinese(c) || c.starts_with("zh-hans")) {
        return "简体中文";
    }
    if (detectorIsTraditionalChinese(c) || c.starts_with("zh-hant")) {
        return "繁體中文";
    }
    for (const auto& rule : detectorTwoLetterNames) {
        // The hyphen check keeps three-letter codes out: "es-mx" is Spanish, but "est" is not. The
        // size test comes first so that index 2 exists.
        if (c == rule.code || (c.size() > 2 && c.starts_with(rule.code) && c[2] == '-')) {
            return std::string(rule.displayName);
        }
    }
    const std::string trimmed(unicode::trimWhitespaceAndNewlines(code));
    return detectorIcuName(trimmed, "zh_Hans", false).value_or(trimmed);
}

std::string LanguageDetector::displayName(std::string_view code, bool isChineseUI) {
    if (isChineseUI) {
        return displayName(code);
    }
    // Empty and "auto" are handled here because englishName has no case for them.
    const std::string c = detectorFoldedCode(code);
    return c.empty() || c == "auto" ? std::string("Auto-detect") : englishName(code);
}

std::string LanguageDetector::englishName(std::string_view code) {
    const std::string c = detectorFoldedCode(code);
    if (detectorIsSimplifiedChinese(c) || c.starts_with("zh-hans")) {
        return "Simplified Chinese";
    }
    if (detectorIsTraditionalChinese(c) || c.starts_with("zh-hant")) {
        return "Traditional Chinese";
    }
    for (const auto& rule : detectorTwoLetterNames) {
        // Only exact codes match here, unlike in displayName. "pt-BR" therefore goes on to ICU,
        // which adds the region to the name.
        if (c == rule.code) {
            return std::string(rule.englishName);
        }
    }
    // Stops before ICU so that "en-US" reads "English", without its region.
    if (c.starts_with("en-")) {
        return "English";
    }
    return detectorIcuName(code, "en", true).value_or(std::string(code));
}

}  // namespace glimmet
