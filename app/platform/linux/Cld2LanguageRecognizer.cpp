/*
 * Finds the main language of a text with CLD2 and returns its code, or nothing when there is no
 * usable answer. dominantLanguage runs the detector and takes its first entry, and programCode
 * turns CLD2's code into the one the program uses.
 */
#include "app/platform/linux/Cld2LanguageRecognizer.h"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <array>
#include <climits>
#include <utility>

namespace glimmet {

std::optional<std::string> Cld2LanguageRecognizer::programCode(std::string_view cld2Code) {
    // "un" is CLD2's code for an unknown language; the empty case also covers a null code from
    // dominantLanguage.
    if (cld2Code.empty() || cld2Code == "un" || cld2Code == "xxx") {
        return std::nullopt;
    }
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> renamed{{
        {"zh", "zh-Hans"},
        {"zh-Hant", "zh-Hant"},
        {"iw", "he"},
        {"in", "id"},
        {"ji", "yi"},
        {"jw", "jv"},
    }};
    // Codes outside the table pass unchanged: "iw" becomes "he", "fr" stays "fr".
    for (const auto& [from, to] : renamed) {
        if (cld2Code == from) {
            return std::string(to);
        }
    }
    return std::string(cld2Code);
}

std::optional<std::string> Cld2LanguageRecognizer::dominantLanguage(std::string_view text) {
    // CLD2 takes the length as an int, so a longer text would not survive the cast below.
    if (text.empty() || text.size() > static_cast<std::size_t>(INT_MAX)) {
        return std::nullopt;
    }
    // Selected text is hostile input: the checking entry refuses invalid UTF-8 instead of reading
    // past a broken sequence.
    const CLD2::CLDHints hints{nullptr, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE};
    // These starting values matter: for invalid UTF-8 the detector returns before filling the
    // arrays, and the unknown language with 0 percent then yields no answer.
    CLD2::Language language3[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percent3[3] = {0, 0, 0};
    double scores3[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    int validPrefix = 0;
    CLD2::ExtDetectLanguageSummaryCheckUTF8(text.data(), static_cast<int>(text.size()), true, &hints, 0,
                                            language3, percent3, scores3, nullptr, &textBytes, &reliable,
                                            &validPrefix);
    // With no letters to score CLD2 still names English as its default; no share means no answer.
    const CLD2::Language language = language3[0];
    if (language == CLD2::UNKNOWN_LANGUAGE || percent3[0] <= 0) {
        return std::nullopt;
    }
    const char* code = CLD2::LanguageCode(language);
    return programCode(code == nullptr ? std::string_view() : std::string_view(code));
}

}  // namespace glimmet
