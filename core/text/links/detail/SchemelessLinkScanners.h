#pragma once

#include <optional>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// Scanners for links written without a scheme: e-mail addresses, bare hosts, IPv6 and IPv4
// literals, "localhost" and hosts with non-ASCII labels. Each records what it finds with the scheme
// it needs ("mailto:", "http://" or "https://") and skips what overlaps the covered ranges. Those
// returning a Boolean tell whether the platform's link detector should still look at the text.
namespace glimmet::URLMatcher {

bool scanEmailAddresses(std::string_view bytes, bool isASCII, MatchLists& lists);
bool scanBareHosts(std::string_view bytes, MatchLists& lists);
void scanIPv6Literals(std::string_view bytes, MatchLists& lists);
void scanIPv4Addresses(std::string_view bytes, MatchLists& lists);
void scanLocalhost(std::string_view bytes, MatchLists& lists);
bool scanInternationalHosts(std::string_view bytes, MatchLists& lists);

// "http://" or "https://" for a host text that may carry a port and a path.
std::string_view defaultSchemePrefix(std::string_view host, bool isIPAddress);

// The nine bytes from the position are "localhost" in any ASCII case.
bool hasLocalhostAt(std::string_view bytes, std::int64_t position);
// The first position at or after `from` where hasLocalhostAt holds, or -1.
std::int64_t findLocalhost(std::string_view bytes, std::int64_t from);
// The port of a host text, when it has a valid one.
std::optional<int> parseHostAndPort(std::string_view host);

}  // namespace glimmet::URLMatcher
