#pragma once

#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// A link's value made of a constant prefix and a stretch of the text.
namespace glimmet::URLMatcher {

// `prefix` (a constant) then `stretch` as a link's value, with escapeIPv6ZoneIdentifier's escape;
// joined only when taken unless the stretch holds a bracket.
MatchValue joinedLinkValue(std::string_view prefix, std::string_view stretch);

}  // namespace glimmet::URLMatcher
