/*
 * Turns an exception from the chat code into plain strings, so that tests can compare the kind,
 * text and log text of either profile's errors in the same way.
 */
#pragma once

#include <functional>
#include <string>

#include "app/chat/AIChatError.h"
#include "app/chat/ChatClientProfile.h"
#include "app/chat/TranslationError.h"

namespace glimmet::test {

inline constexpr auto translation = ChatClientProfile::translation;
inline constexpr auto aiClient = ChatClientProfile::aiClient;

// What a call threw, as "translation.invalidResponse" or "ai.networkError" with both texts.
struct Thrown {
    // Stays "nothing" when the call returns normally.
    std::string kind = "nothing";
    std::string text;
    std::string log;
};

// Other exception types, such as a cancellation, pass through to the caller.
inline Thrown thrownBy(const std::function<void()>& call) {
    try {
        call();
    } catch (const TranslationError& e) {
        // Indexed by the enum's numeric value, so the order must follow the kinds of
        // TranslationError; the AI list below has a different order.
        static const char* const names[] = {
            "missingAPIKey",     "unsupportedLanguagePair", "appleTranslationUnavailable",
            "networkError",      "invalidResponse",         "emptyInput",
            "keyForOtherAddress"};
        return {std::string("translation.") + names[static_cast<int>(e.kind())], e.what(),
                e.logDescription()};
    } catch (const AIChatError& e) {
        static const char* const names[] = {"networkError", "invalidResponse", "emptyInput", "missingAPIKey",
                                            "keyForOtherAddress"};
        return {std::string("ai.") + names[static_cast<int>(e.kind())], e.what(), e.logDescription()};
    }
    return {};
}

}  // namespace glimmet::test
