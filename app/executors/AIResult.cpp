/*
 * Sorts the stored exception of a failed AI request by rethrowing it, to choose the text a user
 * reads and whether the settings can help. `error` must hold an exception, so these are called for
 * failed results. Also decides the language of such texts.
 */
#include "app/executors/AIResult.h"

#include "app/chat/AIChatError.h"
#include "app/chat/RequestCancelled.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

bool aiFailureNeedsSettings(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AIChatError& e) {
        return e.kind() == AIChatError::Kind::missingAPIKey;
    } catch (...) {
        return false;
    }
}

std::string aiFailureMessage(const std::exception_ptr& error, bool isChineseUI,
                             const BilingualText& cancelled) {
    try {
        // The cancellation handler comes first, so the caller's wording is used; errors without
        // text fall through to the invalid-response message.
        std::rethrow_exception(error);
    } catch (const RequestCancelled&) {
        return cancelled.in(isChineseUI);
    } catch (const UserFacingError& e) {
        return e.description(isChineseUI);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
    }
    return AIChatError::invalidResponse().description(isChineseUI);
}

bool aiTextsInChinese(std::string_view language) {
    const std::string lowered = unicode::toLower(unicode::trimWhitespaceAndNewlines(language));
    return lowered.empty() || lowered.starts_with("zh");
}

}  // namespace glimmet
