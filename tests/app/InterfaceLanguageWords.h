#pragma once

#include <QString>
#include <algorithm>
#include <cctype>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Whether a text the interface shows reads in its language: Chinese characters in an English text,
// English wording (two English words in a row that are no names of things) in a Chinese one.
namespace glimmet::testing_support {

inline std::string lowered(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) {
        return c < 0x80 ? static_cast<char>(std::tolower(c)) : static_cast<char>(c);
    });
    return text;
}

// A character of the Chinese script or of its punctuation.
inline bool holdsChinese(const std::string& text) {
    const QString wide = QString::fromStdString(text);
    return std::ranges::any_of(wide, [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0x3000 && u <= 0x303F) || (u >= 0xFF00 && u <= 0xFFEF);
    });
}

// Names of several English words that a Chinese sentence keeps: a service, a setting's technical
// name, a plan of a service, and the English name a field's title carries beside the Chinese.
inline constexpr std::string_view namedPhrases[] = {"Evolution Data Server", "Base URL", "DeepL Free API",
                                                    "Prompt Prefix"};

inline std::string withoutNamedPhrases(std::string text) {
    for (const std::string_view phrase : namedPhrases) {
        for (std::size_t at = text.find(phrase); at != std::string::npos; at = text.find(phrase)) {
            text.replace(at, phrase.size(), "·");
        }
    }
    return text;
}

// Words the Chinese interface shows in English on purpose: names of products, programs, keys and
// formats, and abbreviations read as they are. Lower-cased.
inline const std::set<std::string>& englishShownInChinese() {
    static const std::set<std::string> words{
        "glimmet",  "linux",       "x11",     "xorg",       "wayland",   "ruvo",       "pallido",
        "harbisle", "apertium",    "deepl",   "openai",     "ollama",    "deepseek",   "chatgpt",
        "claude",   "gemini",      "grok",    "perplexity", "cherry",    "studio",     "doubao",
        "kagi",     "google",      "bing",    "duckduckgo", "github",    "mdn",        "kitty",
        "ghostty",  "warp",        "xterm",   "gpt",        "ctrl",      "alt",        "shift",
        "super",    "space",       "return",  "enter",      "esc",       "tab",        "ai",
        "api",      "url",         "urls",    "shell",      "zsh",       "bash",       "hex",
        "rgb",      "hsl",         "json",    "base64",     "qr",        "http",       "https",
        "utf",      "id",          "ip",      "key",        "at",        "spi",        "markdown",
        "scheme",   "applescript", "dbg",     "inf",        "wrn",       "err",        "mib",
        "kib",      "ms",          "s",       "b",          "a",         "vs",         "code",
        "python",   "edge",        "firefox", "chrome",     "keepassxc", "bitwarden",  "1password",
        "figma",    "excalidraw",  "enpass",  "groq",       "mistral",   "openrouter", "siliconflow",
        "xai",      "lm",          "cli",     "pt",         "px",        "build"};
    return words;
}

// The first run of at least `length` English words in a row, not all names of things; runs are
// broken by anything that is not an English word (Chinese, numbers, identifiers, punctuation).
inline std::optional<std::string> englishPhraseIn(const std::string& text, std::size_t length) {
    std::vector<std::string> run;
    bool unnamed = false;
    std::string token;
    std::optional<std::string> found;
    const auto endRun = [&] {
        if (!found && unnamed && run.size() >= length) {
            std::string phrase;
            for (const std::string& word : run) {
                phrase += (phrase.empty() ? "" : " ") + word;
            }
            found = phrase;
        }
        run.clear();
        unnamed = false;
    };
    const auto flush = [&] {
        if (!token.empty() && (token.back() == ':' || token.back() == '.')) {
            token.pop_back();
        }
        const bool word = !token.empty() &&
                          std::ranges::all_of(token, [](unsigned char c) { return std::isalpha(c) != 0; });
        if (word) {
            run.push_back(lowered(token));
            unnamed = unnamed || !englishShownInChinese().contains(lowered(token));
        } else if (!token.empty()) {
            endRun();
        }
        token.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // Any other script ends the run.
            flush();
            endRun();
        } else if (c == ' ') {
            flush();
        } else if (c == '\n' || c == '(' || c == ')' || c == ',' || c == ';' || c == '!' || c == '?' ||
                   c == '"' || c == '\'' || c == '/' || c == '|') {
            flush();
            endRun();
        } else {
            token += static_cast<char>(c);
        }
    }
    flush();
    endRun();
    return found;
}

}  // namespace glimmet::testing_support
