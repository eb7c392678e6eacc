/*
 * Supplies the feed address, which the environment can override, and the User-Agent text, built
 * from the running version and the compiled-in architecture.
 */
#include "core/update/UpdateDefaults.h"

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/update/UpdateArchitecture.h"

namespace glimmet::UpdateDefaults {

std::string resolvedFeedURLString(const std::map<std::string, std::string>& environment) {
    if (const auto it = environment.find(std::string(feedURLEnvironmentKey)); it != environment.end()) {
        // The view points into the map's own string, so the result is copied out before it is
        // returned.
        const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(it->second);
        if (!trimmed.empty()) {
            return std::string(trimmed);
        }
    }
    return std::string(defaultFeedURLString);
}

std::string userAgent(const SemanticVersion& runningVersion) {
    return "Glimmet/" + runningVersion.coreDescription() + " (Linux; " +
           std::string(rawValue(UpdateArchitectures::current)) + ")";
}

}  // namespace glimmet::UpdateDefaults
