#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// IPv4 and IPv6 literals, their prefix lengths and the escape of an IPv6 zone. The buffer's size is the limit
// (see URLMatcherPrimitives.h); ranges are half-open and an inverted range counts as empty.
namespace glimmet::URLMatcher {

bool isIPv4Literal(std::string_view bytes, std::int64_t start, std::int64_t end);
// The end of four dotted octets read from the position.
std::optional<std::int64_t> parseIPv4(std::string_view bytes, std::int64_t position);
// The end of a prefix length after the "/" at `slash`.
std::optional<std::int64_t> parseIPv4PrefixLength(std::string_view bytes, std::int64_t slash);
std::optional<std::int64_t> parseIPv6PrefixLength(std::string_view bytes, std::int64_t slash);
bool isValidIPv6(std::string_view bytes, std::int64_t start, std::int64_t end, bool allowZone,
                 bool requireDigit);

// "fe80::1%en0" -> "fe80::1%25en0"; an already escaped zone stays.
std::string escapeZonePercent(std::string_view text);
// The zone escape applied between the first "[" and the next "]".
std::string escapeIPv6ZoneIdentifier(std::string_view text);

}  // namespace glimmet::URLMatcher
