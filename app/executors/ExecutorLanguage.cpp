/*
 * Settles on Chinese or English once, from the trimmed and lowercased code, so "ZH-Hant" and a
 * blank code both count as Chinese, and key() then asks the string tables for "zh-Hans" in either
 * case.
 */
#include "app/executors/ExecutorLanguage.h"

#include "app/localization/Localization.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {

ExecutorLanguage::ExecutorLanguage(std::string_view languageCode) {
    const std::string code = utf8::asciiLowercased(unicode::trimWhitespaceAndNewlines(languageCode));
    chinese_ = code.empty() || code.starts_with("zh");
}

std::string ExecutorLanguage::key(std::string_view chineseKey) const {
    return L(chineseKey, chinese_ ? std::string_view("zh-Hans") : std::string_view("en"));
}

std::string ExecutorLanguage::quoted(std::string_view words) const {
    return chinese_ ? "「" + std::string(words) + "」" : "\"" + std::string(words) + "\"";
}

}  // namespace glimmet
