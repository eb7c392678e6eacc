#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "app/platform/LanguageRecognizer.h"
#include "core/config/TranslateConfig.h"

namespace glimmet {

// Which language a selection is in, which language it goes to, and how codes are named. Clear-cut
// texts are decided by counting scripts; the system's recogniser is asked only when the counts
// leave the question open. A code is a string such as "zh-Hans", "en" or "ja"; "auto" means that
// no language was recognised. One detector serves the whole program from any thread.
class LanguageDetector {
  public:
    // Detection looks at no more than this many scalars of a text.
    static constexpr std::size_t sampleLimit = 2000;

    struct ScriptCounts {
        std::size_t han = 0;
        std::size_t kana = 0;
        std::size_t hangul = 0;
        std::size_t asciiLetters = 0;
        std::size_t latinExtended = 0;
        std::size_t otherLetters = 0;

        std::size_t total() const {
            return han + kana + hangul + asciiLetters + latinExtended + otherLetters;
        }
        bool operator==(const ScriptCounts&) const = default;
    };

    struct Resolution {
        std::string source;
        std::string target;
        bool operator==(const Resolution&) const = default;
    };

    struct SupportedLanguage {
        std::string_view code;
        std::string_view name;
    };
    static constexpr std::array<SupportedLanguage, 8> supportedTargetLanguages{{
        {"zh-Hans", "简体中文"},
        {"zh-Hant", "繁體中文"},
        {"en", "English"},
        {"ja", "日本語"},
        {"ko", "한국어"},
        {"fr", "Français"},
        {"de", "Deutsch"},
        {"es", "Español"},
    }};

    explicit LanguageDetector(std::shared_ptr<LanguageRecognizer> recognizer);

    std::string detectLanguageCode(std::string_view text) const;
    Resolution resolveTargetLanguage(std::string_view text, const TranslateConfig& config,
                                     const std::optional<std::string>& explicitTarget = std::nullopt) const;
    bool isPredominantlyChinese(std::string_view text) const;

    // Target resolution once the source is known (what resolveTargetLanguage does after detecting).
    static Resolution resolveTarget(std::string source, const TranslateConfig& config,
                                    const std::optional<std::string>& explicitTarget);

    // The name shown in the Chinese interface; the English name used in prompts.
    static std::string displayName(std::string_view code);
    static std::string englishName(std::string_view code);
    // The name shown in the interface's language.
    static std::string displayName(std::string_view code, bool isChineseUI);

    // The comparison form of a code: "zh-hans", "zh-hant", or the primary language lower-cased.
    static std::string normalizedLanguageCode(std::string_view code);

    // The first sampleLimit scalars of an already trimmed text.
    static std::string_view detectionSample(std::string_view trimmed);
    static ScriptCounts countScripts(std::string_view sample);
    // Whether an ASCII sample holds one of the common English words (within its first 40 looked-up
    // words).
    static bool looksLikeEnglish(std::string_view sample);

  private:
    std::optional<std::string> askRecognizer(std::string_view sample) const;

    const std::shared_ptr<LanguageRecognizer> recognizer_;
    mutable std::mutex recognizerMutex_;
};

}  // namespace glimmet
