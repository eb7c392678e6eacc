/*
 * Supplies the version and build that the program reports. The stated functions read two build
 * macros as raw text, versionString and buildNumber put the fall-backs in where that text is
 * absent or unreadable, and semanticVersion joins both for the updater.
 */
#include "app/coordinator/AppVersion.h"

#include <charconv>

#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet::AppVersion {

std::string versionString(const std::optional<std::string>& stated) {
    return stated ? *stated : std::string(fallbackVersionString);
}

std::int64_t buildNumber(const std::optional<std::string>& stated) {
    if (!stated) {
        return fallbackBuildNumber;
    }
    std::string_view text = unicode::trimWhitespaceAndNewlines(*stated);
    // from_chars takes a minus sign but no plus sign; a plus must still be followed by a digit.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        // from_chars would take the minus left after the plus, so without this check "+-7" would
        // read as -7.
        if (text.starts_with('-') || text.starts_with('+')) {
            return fallbackBuildNumber;
        }
    }
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, error] = std::from_chars(text.data(), end, value, 10);
    // Both tests are needed: "12a" reads 12 without an error but stops at the "a", while empty
    // text gives an error.
    if (error != std::errc() || ptr != end) {
        return fallbackBuildNumber;
    }
    return value;
}

SemanticVersion semanticVersion(std::string_view versionString, std::int64_t build) {
    if (auto version = SemanticVersion::parse(versionString, build, false)) {
        return *version;
    }
    return SemanticVersion::make(0, 3, 2, std::nullopt, std::nullopt, build);
}

std::optional<std::string> statedVersionString() {
#ifdef GLIMMET_VERSION_STRING
    return std::string(GLIMMET_VERSION_STRING);
#else
    return std::nullopt;
#endif
}

std::optional<std::string> statedBuildNumber() {
#ifdef GLIMMET_BUILD_NUMBER
    return std::string(GLIMMET_BUILD_NUMBER);
#else
    return std::nullopt;
#endif
}

}  // namespace glimmet::AppVersion
