#pragma once

#include <string>

namespace glimmet {

// A finished translation. Engines always return cacheHit false; only the result cache sets it.
struct TranslationOutput {
    std::string translatedText;
    std::string detectedSourceLanguage;
    std::string targetLanguage;
    std::string engineDisplayName;
    bool cacheHit = false;

    TranslationOutput withCacheHit(bool hit) const {
        TranslationOutput copy = *this;
        copy.cacheHit = hit;
        return copy;
    }

    bool operator==(const TranslationOutput&) const = default;
};

}  // namespace glimmet
