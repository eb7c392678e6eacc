/*
 * Checks how LanguageDetector guesses a text's language, picks the language to translate into and
 * names languages. Detection counts scripts and looks for common English words first, and asks a
 * recogniser when those do not settle it. A fake recogniser gives a preset answer and records what
 * it was asked, so the tests see both the result and whether it was consulted. The static helpers
 * are tested through tables without it, and a last test calls one detector from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/platform/fake/FakeLanguageRecognizer.h"
#include "app/translation/LanguageDetector.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

// One detection: recognized is the answer the fake would give, and asksRecognizer tells whether it
// may be consulted at all. An answer set on a row that must not ask proves that it is ignored.
struct DetectionCase {
    const char* name;
    std::string text;
    std::optional<std::string> recognized;
    std::string expected;
    bool asksRecognizer;
};

class LanguageDetectorTest : public ::testing::Test {
  protected:
    // The detector is initialised from the recogniser, so it must stay below it. The shared
    // pointer lets a test change the answer after the detector is built.
    std::shared_ptr<FakeLanguageRecognizer> recognizer = std::make_shared<FakeLanguageRecognizer>();
    LanguageDetector detector{recognizer};
};

// The count is in pieces, not bytes: "é" twice is two letters but four bytes.
std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST_F(LanguageDetectorTest, DetectionStepsTable) {
    // Shares of all letters decide the mixed rows. "abcdefgh 한국" has 2 Hangul in 10 letters and
    // gives ko against the answer "en", but 1 in 11 follows the recogniser. "中文字abcdefgh" has 3
    // Han in 11 and stays Chinese whatever is answered, with zh-Hant only choosing the script; 2
    // in 11 lets the answer "de" through. One kana beside ten Han gives ja without an answer,
    // while beside the longer Han run it gives zh-Hans.
    const std::vector<DetectionCase> cases = {
        {"empty", "", std::nullopt, "auto", false},
        {"blanks", "  \n\t ", std::nullopt, "auto", false},
        {"no letters", "1234 + 5 = ?!", "en", "auto", false},
        {"hiragana", "こんにちは", std::nullopt, "ja", false},
        {"hangul", "안녕하세요", std::nullopt, "ko", false},
        {"simplified", "你好，世界", std::nullopt, "zh-Hans", false},
        {"traditional counted as han", "這是繁體中文", "zh-Hant", "zh-Hans", false},
        {"english common word", "The quick brown fox", "fr", "en", false},
        {"french asks", "Bonjour le monde", "fr", "fr", true},
        {"french unknown falls to latin", "Bonjour le monde", std::nullopt, "en", true},
        {"accented skips word test", "Ça va très bien", std::nullopt, "en", true},
        {"accented recognised", "Ça va très bien", "fr", "fr", true},
        {"some kana, recogniser japanese", "漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字の", "ja", "ja",
         true},
        {"some kana, no answer, han share", "漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字の", std::nullopt,
         "zh-Hans", true},
        {"some kana, traditional", "漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字漢字の", "zh-Hant", "zh-Hant",
         true},
        {"kana share of kana and han", "漢字漢字漢字漢字漢字のab", std::nullopt, "ja", true},
        {"little hangul, no answer", "abcdefghij 한", std::nullopt, "en", true},
        {"little hangul, korean", "abcdefghij 한", "ko", "ko", true},
        {"little hangul, other language", "abcdefghij 한", "de", "de", true},
        {"hangul share decides after asking", "abcdefgh 한국", "en", "ko", true},
        {"hangul with han, no answer", "韓國語漢字 한 abcdefghijklmn", std::nullopt, "zh-Hans", true},
        {"hangul without han, no letters of latin", "Привет 한", std::nullopt, "auto", true},
        {"han quarter, no answer", "中文字abcdefgh", std::nullopt, "zh-Hans", true},
        {"han quarter, traditional", "中文字abcdefgh", "zh-Hant", "zh-Hant", true},
        {"han quarter, other answer", "中文字abcdefgh", "en", "zh-Hans", true},
        {"little han, no answer", "abc abc abc 中文", std::nullopt, "en", true},
        {"little han, traditional", "abc abc abc 中文", "zh-Hant", "zh-Hant", true},
        {"little han, simplified", "abc abc abc 中文", "zh-Hans", "zh-Hans", true},
        {"little han, other", "abc abc abc 中文", "de", "de", true},
        {"cyrillic", "Привет мир", "ru", "ru", true},
        {"cyrillic, no answer", "Привет мир", std::nullopt, "auto", true},
        {"empty answer counts as none", "Bonjour le monde", "", "en", true},
    };
    for (const auto& c : cases) {
        recognizer->answer = c.recognized;
        // The fake lives through the whole table, so a question left from an earlier row would
        // make a later one look as if it had asked.
        recognizer->asked.clear();
        EXPECT_EQ(detector.detectLanguageCode(c.text), c.expected) << c.name;
        EXPECT_EQ(!recognizer->asked.empty(), c.asksRecognizer) << c.name;
    }
}

TEST_F(LanguageDetectorTest, RecognizerSeesAtMostTheSampleOfTheTrimmedText) {
    recognizer->answer = "fr";
    // These are 2500 letters of two bytes each, so a limit counted in bytes would cut the sample
    // to half the expected letters. The outer blanks must be trimmed before the cut, which the
    // check of the first two bytes shows.
    const std::string text = "  " + repeated("é", 2500) + "  ";
    EXPECT_EQ(detector.detectLanguageCode(text), "fr");
    ASSERT_EQ(recognizer->asked.size(), 1u);
    EXPECT_EQ(utf8::scalarCount(recognizer->asked[0]), LanguageDetector::sampleLimit);
    EXPECT_EQ(recognizer->asked[0].substr(0, 2), "é");
}

TEST_F(LanguageDetectorTest, CountsOnlyTheSample) {
    // Kana beyond the first 2000 scalars is never seen.
    const std::string text = repeated("a", 2000) + repeated("の", 500);
    // The Latin letters fill the sample exactly, so a limit one scalar too high would already
    // count one kana.
    const auto counts = LanguageDetector::countScripts(LanguageDetector::detectionSample(text));
    EXPECT_EQ(counts.asciiLetters, 2000u);
    EXPECT_EQ(counts.kana, 0u);
}

TEST(LanguageDetectorScripts, CountsEachClass) {
    // The less common members of each class are here on purpose: a Han character outside the
    // 16-bit range, a small katakana extension, and Hangul as a syllable, a compatibility letter
    // and a conjoining letter. À and ɏ lie near the two ends of the extended Latin letters. The
    // digit 1 and the exclamation mark fall in no class.
    const auto counts = LanguageDetector::countScripts("Ab1 漢𠀀カㇰ한ㄱᄀÀɏ Ωж٣!");
    EXPECT_EQ(counts.asciiLetters, 2u);
    EXPECT_EQ(counts.han, 2u);
    EXPECT_EQ(counts.kana, 2u);
    EXPECT_EQ(counts.hangul, 3u);
    EXPECT_EQ(counts.latinExtended, 2u);
    EXPECT_EQ(counts.otherLetters, 2u);  // Ω and ж; the Arabic digit is no letter
}

TEST(LanguageDetectorCommonWords, WordRules) {
    // Two words twenty times make 40 misses, the whole budget of the test: a hit after 39 still
    // counts, a hit after 40 is not reached.
    const std::string misses40 = repeated("zz qq ", 20);
    // Words of 12 letters are passed over without using the budget, so "the" is found after forty
    // of them. A word of 11 letters is still looked up.
    const std::string twelves40 = repeated("abcdefghijkl ", 40);
    const struct {
        const char* name;
        std::string sample;
        bool expected;
    } cases[] = {
        {"folded contraction", "Don't", true},
        {"single letters never looked up", "a b c I", false},
        {"typographic quotes split the word", "\xE2\x80\x9Cthe\xE2\x80\x9D", true},
        {"apostrophes stripped at the ends", "'the' ''", true},
        {"leading apostrophe skipped", "'twas", false},
        {"digits end a word", "x1the", true},
        {"longer word is not a prefix match", "thereupon", false},
        {"too long, rest skipped", "abcdefghijklmthe", false},
        {"39 misses then a hit", repeated("zz ", 39) + "the", true},
        {"40 misses end the test", misses40 + "the", false},
        {"12-letter words are not counted", twelves40 + "the", true},
        {"11-letter list word", "translation", true},
        {"last word at the end of the sample", "zz zz with", true},
        {"no words", "!!! 123", false},
    };
    // The rows also fix where words end. In "x1the" the digit starts a new word and "the" is
    // found, but in "abcdefghijklmthe" the overlong run is skipped to its end, so its last three
    // letters do not count.
    for (const auto& c : cases) {
        EXPECT_EQ(LanguageDetector::looksLikeEnglish(c.sample), c.expected) << c.name;
    }
}

TEST(LanguageDetectorNormalized, Table) {
    // The results are lower case and meant for comparing. Chinese codes keep their script, so
    // zh-CN and zh-Hans-CN meet in "zh-hans" and zh-HK becomes "zh-hant", while zh-SG shrinks to
    // "zh". Other codes lose their region. A leading separator is skipped, and a code of
    // separators alone comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"zh-SG", "zh"},
        {"EN_us", "en"},
        {"auto", "auto"},
        {"zh", "zh-hans"},
        {"zh-CN", "zh-hans"},
        {"zh-Hans-CN", "zh-hans"},
        {"zh_TW", "zh-hant"},
        {"zh-HK", "zh-hant"},
        {"zh-Hant-TW", "zh-hant"},
        {" pt-BR ", "pt"},
        {"-x", "x"},
        {"---", "---"},
        {"", ""},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(LanguageDetector::normalizedLanguageCode(code), expected) << code;
    }
}

TEST(LanguageDetectorTargets, ResolutionTable) {
    // The secondary language steps in when the source already is the target, compared without
    // region: "en" with the target "en-US" gives "ja". Chinese text also goes to the secondary
    // when the target is another language, so a target of "ja" yields "en", unless the secondary
    // is Chinese too. A source of "auto" keeps the target. A blank target counts as zh-Hans and a
    // blank secondary as en.
    const struct {
        std::string source;
        std::string target;
        std::string secondary;
        // An explicit target is trimmed and beats both configured languages; a blank one counts as
        // not given.
        std::optional<std::string> explicitTarget;
        std::string expectedTarget;
    } cases[] = {
        {"zh-Hans", "zh-Hans", "en", std::nullopt, "en"},
        {"fr", "zh-Hans", "en", std::nullopt, "zh-Hans"},
        {"en", "en-US", "ja", std::nullopt, "ja"},
        {"zh-Hans", "ja", "en", std::nullopt, "en"},
        {"zh-Hans", "ja", "zh-Hant", std::nullopt, "ja"},
        {"zh-Hant", "zh-Hant", "zh-Hans", std::nullopt, "zh-Hans"},
        {"auto", "zh-Hans", "en", std::nullopt, "zh-Hans"},
        {"auto", "auto", "en", std::nullopt, "auto"},
        {"en", "  ", " ", std::nullopt, "zh-Hans"},
        {"zh-Hans", "  ", " ", std::nullopt, "en"},
        {"en", " EN ", " de ", std::nullopt, "de"},
        {"en", "zh-Hans", "en", std::string(" fr "), "fr"},
        {"zh-Hans", "zh-Hans", "en", std::string(" \n"), "en"},
    };
    for (const auto& c : cases) {
        TranslateConfig config;
        config.targetLanguage = c.target;
        config.secondaryLanguage = c.secondary;
        const auto resolution = LanguageDetector::resolveTarget(c.source, config, c.explicitTarget);
        EXPECT_EQ(resolution.source, c.source);
        EXPECT_EQ(resolution.target, c.expectedTarget) << c.source << " " << c.target << " " << c.secondary;
    }
}

TEST_F(LanguageDetectorTest, ResolvesFromText) {
    // The untouched config acts as target zh-Hans with secondary en, so Chinese text turns to
    // English and other text to Chinese. Blank text resolves as "auto" and keeps the target.
    TranslateConfig config;
    EXPECT_EQ(detector.resolveTargetLanguage("你好", config),
              (LanguageDetector::Resolution{"zh-Hans", "en"}));
    EXPECT_EQ(detector.resolveTargetLanguage("Hello world", config),
              (LanguageDetector::Resolution{"en", "zh-Hans"}));
    EXPECT_EQ(detector.resolveTargetLanguage("   ", config),
              (LanguageDetector::Resolution{"auto", "zh-Hans"}));
    EXPECT_TRUE(detector.isPredominantlyChinese("你好世界"));
    EXPECT_FALSE(detector.isPredominantlyChinese("Hello world"));
}

TEST(LanguageDetectorNames, DisplayNames) {
    // Blank and "auto" share one label. A code without a known name comes back as it was written,
    // so "QQQ" keeps its capitals.
    const std::pair<const char*, const char*> cases[] = {
        {"", "自动检测"},
        {" auto ", "自动检测"},
        {"ZH_tw", "繁體中文"},
        {"zh", "简体中文"},
        {"zh-Hans-CN", "简体中文"},
        {"zh-Hant-HK", "繁體中文"},
        {"zh-SG", "简体中文"},
        {"pt-BR", "Português"},
        {"en-GB", "English"},
        {"ko", "한국어"},
        {"ar-EG", "العربية"},
        {"sv", "瑞典语"},
        {"qqq", "qqq"},
        {"QQQ", "QQQ"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(LanguageDetector::displayName(code), expected) << code;
    }
}

TEST(LanguageDetectorNames, EnglishNames) {
    // The region is dropped for en-GB but kept for ja-JP. Unlike the display name, "auto" has no
    // label here and is returned as it is.
    const std::pair<const char*, const char*> cases[] = {
        {"zh-SG", "Simplified Chinese"},
        {"zh_hk", "Traditional Chinese"},
        {"zh-Hant-TW", "Traditional Chinese"},
        {"en-GB", "English"},
        {"ko", "Korean"},
        {"ja-JP", "Japanese (Japan)"},
        {"sv", "Swedish"},
        {"qqq", "qqq"},
        {"auto", "auto"},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(LanguageDetector::englishName(code), expected) << code;
    }
}

TEST(LanguageDetectorNames, SupportedTargetsInOrder) {
    // The size is asserted first because front and back need a list that is not empty.
    ASSERT_EQ(LanguageDetector::supportedTargetLanguages.size(), 8u);
    EXPECT_EQ(LanguageDetector::supportedTargetLanguages.front().code, "zh-Hans");
    EXPECT_EQ(LanguageDetector::supportedTargetLanguages.back().name, "Español");
    // The names in the list and those of displayName must agree, or one language would show under
    // two labels.
    for (const auto& language : LanguageDetector::supportedTargetLanguages) {
        EXPECT_EQ(LanguageDetector::displayName(language.code), language.name);
    }
}

// A recogniser that notices two callers inside it at once.
class OverlapRecognizer final : public LanguageRecognizer {
  public:
    std::optional<std::string> dominantLanguage(std::string_view) override {
        // fetch_add returns the value before the increment, so anything but 0 means that another
        // caller is still inside.
        if (inside.fetch_add(1) != 0) {
            overlapped = true;
        }
        // Giving up the processor here widens the window in which a second caller could enter.
        std::this_thread::yield();
        inside.fetch_sub(1);
        ++calls;
        return std::string("fr");
    }
    // Atomic, because without a lock in the detector several threads would change these at once.
    // Once set, overlapped stays set, so a single collision is enough to fail the test.
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    std::atomic<bool> overlapped{false};
};

TEST(LanguageDetectorThreads, RecognizerIsNeverEnteredTwice) {
    auto recognizer = std::make_shared<OverlapRecognizer>();
    const LanguageDetector detector(recognizer);
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        // This text is one the steps table lists as asking the recogniser, so each of the 4 x 500
        // calls must reach it, which makes the 2000 expected below.
        threads.emplace_back([&detector]() {
            for (int i = 0; i < 500; ++i) {
                EXPECT_EQ(detector.detectLanguageCode("Bonjour le monde"), "fr");
            }
        });
    }
    // Destroying the threads joins them, so the counters are final when they are read.
    threads.clear();
    EXPECT_EQ(recognizer->calls.load(), 2000);
    EXPECT_FALSE(recognizer->overlapped.load());
}

}  // namespace
}  // namespace glimmet
