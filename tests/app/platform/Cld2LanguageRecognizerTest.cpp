/*
 * Checks language recognition with the real CLD2 library, from the raw code to the final answer.
 * First the codes CLD2 uses are turned into the program's form, then whole sentences go through
 * the recognizer, and last the LanguageDetector is run on top of it. The results of the last two
 * tests depend on the library's language data as well as on this program's code.
 */
#include <gtest/gtest.h>

#include "app/platform/linux/Cld2LanguageRecognizer.h"
#include "app/translation/LanguageDetector.h"

namespace glimmet {
namespace {

TEST(Cld2LanguageRecognizer, CodesInTheProgramsForm) {
    // A bare zh means Simplified Chinese and gets its script added, while zh-Hant passes
    // unchanged. The outdated codes iw, in, ji and jw are replaced by today's, and un, CLD2's word
    // for unknown, gives no language, as does an empty code.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"zh", "zh-Hans"}, {"zh-Hant", "zh-Hant"}, {"iw", "he"},         {"in", "id"},       {"ji", "yi"},
        {"jw", "jv"},      {"fr", "fr"},           {"un", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [code, expected] : cases) {
        EXPECT_EQ(Cld2LanguageRecognizer::programCode(code), expected) << code;
    }
}

TEST(Cld2LanguageRecognizer, PlainTexts) {
    // One recognizer serves all the texts, so an answer must not depend on the text before it.
    Cld2LanguageRecognizer recognizer;
    const std::pair<const char*, const char*> cases[] = {
        {"Le chat dort sur le canapé pendant que les enfants jouent dans le jardin.", "fr"},
        {"Der Hund läuft jeden Morgen mit seinem Besitzer durch den großen Park.", "de"},
        {"El perro corre cada mañana con su dueño por el parque grande de la ciudad.", "es"},
        {"Собака каждое утро бегает со своим хозяином по большому парку.", "ru"},
        {"今天的天气非常好，我们一起去公园散步吧，顺便买一些水果回家。", "zh-Hans"},
        {"今天的天氣非常好，我們一起去公園散步吧，順便買一些水果回家。", "zh-Hant"},
        {"הכלב רץ כל בוקר עם בעליו בפארק הגדול של העיר.", "he"},
    };
    for (const auto& [text, expected] : cases) {
        // The expected code is wrapped in an optional, so a text without an answer shows up as a
        // plain mismatch.
        EXPECT_EQ(recognizer.dominantLanguage(text), std::optional<std::string>(expected)) << text;
    }
    // Text without letters gives no language, and so does empty text; neither may fall back to a
    // default.
    EXPECT_EQ(recognizer.dominantLanguage(""), std::nullopt);
    EXPECT_EQ(recognizer.dominantLanguage("1234 5678"), std::nullopt);
}

TEST(Cld2LanguageRecognizer, DetectionThroughTheRealRecognizer) {
    // The detector shares ownership of the recognizer, which nobody else holds here.
    const LanguageDetector detector(std::make_shared<Cld2LanguageRecognizer>());
    // The last sentence is French with two Chinese characters in it, and must still come out as
    // fr: a few words in another script do not outvote the rest.
    const std::pair<const char*, const char*> cases[] = {
        {"Bonjour tout le monde, comment allez-vous aujourd'hui ?", "fr"},
        {"Ich möchte heute Abend ins Kino gehen und einen Film sehen.", "de"},
        {"Мы будем рады видеть вас на нашей конференции в следующем году.", "ru"},
        {"The quick brown fox jumps over the lazy dog.", "en"},
        {"こんにちは、元気ですか？", "ja"},
        {"안녕하세요, 만나서 반갑습니다.", "ko"},
        {"Nous utilisons Git et Docker pour 部署 nos services.", "fr"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(detector.detectLanguageCode(text), expected) << text;
    }
}

}  // namespace
}  // namespace glimmet
