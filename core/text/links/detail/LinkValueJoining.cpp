/*
 * Builds a link's value from prefix and stretch, finding out from the stretch alone whether an
 * IPv6 zone needs its "%" escaped, so that the joining can usually wait.
 */
#include "core/text/links/detail/LinkValueJoining.h"

#include <string>

#include "core/text/links/detail/IPAddresses.h"

namespace glimmet::URLMatcher {

MatchValue joinedLinkValue(std::string_view prefix, std::string_view stretch) {
    const std::size_t open = stretch.find('[');
    if (open == std::string_view::npos) {
        return MatchValue::joined(prefix, stretch);
    }
    // A bracket opened in the prefix cannot be judged from the stretch, so the text is joined at
    // once.
    if (prefix.find('[') != std::string_view::npos) {
        std::string value(prefix);
        value += stretch;
        return escapeIPv6ZoneIdentifier(value);
    }
    // escapeIPv6ZoneIdentifier's escape, told from the stretch: "25" after the zone's "%".
    const std::size_t close = stretch.find(']', open + 1);
    if (close == std::string_view::npos) {
        return MatchValue::joined(prefix, stretch);
    }
    const std::string_view inner = stretch.substr(open + 1, close - open - 1);
    const std::size_t percent = inner.find('%');
    if (percent == std::string_view::npos) {
        return MatchValue::joined(prefix, stretch);
    }
    // "%25eth0" is already escaped; a bare "%25" is taken as zone "25" and escaped.
    const std::string_view after = inner.substr(percent + 1);
    if (after.size() > 2 && after.substr(0, 2) == "25") {
        return MatchValue::joined(prefix, stretch);
    }
    // For "[fe80::1%eth0]" this is 0 + 1 + 7 + 1 = 9, just past the "%".
    return MatchValue::joinedEscapingZone(prefix, stretch, open + 1 + percent + 1);
}

}  // namespace glimmet::URLMatcher
