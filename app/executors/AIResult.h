#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/support/BilingualText.h"
#include "core/support/UserFacingError.h"

namespace glimmet {

// The outcome of one AI request: the value, or the error exactly as the chat client threw it
// (AIChatError, RequestCancelled or anything else).
template <class T>
struct AIResult {
    std::optional<T> value;
    std::exception_ptr error;

    static AIResult success(T v) { return AIResult{std::move(v), nullptr}; }
    static AIResult failure(std::exception_ptr e) { return AIResult{std::nullopt, std::move(e)}; }
    bool ok() const { return value.has_value(); }
};

// The log form of an AI failure's user text, when that text quotes a server (which may echo the
// selection); absent when the user text itself is safe to log.
inline std::optional<std::string> aiFailureLogForm(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& e) {
        if (e.logDescription() != e.what()) {
            return e.logDescription();
        }
    } catch (...) {
    }
    return std::nullopt;
}

// The user text of an AI failure: `cancelled` for a cancellation, else the error's own text, and
// the invalid-response text for an error that has none.
std::string aiFailureMessage(const std::exception_ptr& error, bool isChineseUI,
                             const BilingualText& cancelled);

// Whether an AI failure is fixed on the AI page rather than by asking again (no key is set).
bool aiFailureNeedsSettings(const std::exception_ptr& error);

// Whether the AI executors write their texts in Chinese for an interface language code: a code
// that starts with "zh" in any case, blanks around it ignored, and an empty one.
bool aiTextsInChinese(std::string_view language);

}  // namespace glimmet
