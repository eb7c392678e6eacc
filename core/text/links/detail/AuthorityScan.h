#pragma once

#include <cstdint>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// Where a link's run and its authority end, sixteen plain bytes a step where it can. The buffer's size is the
// limit (see URLMatcherPrimitives.h); ranges are half-open and an inverted range counts as empty.
namespace glimmet::URLMatcher {

// The first link terminator at or after start, or the buffer's end.
std::int64_t scanLinkRunEnd(std::string_view bytes, std::int64_t start);
std::int64_t scanAuthorityEnd(std::string_view bytes, std::int64_t start);
// The same, walking every byte with the label state (what scanAuthorityEnd does past ASCII).
std::int64_t scanAuthorityEndByteByByte(std::string_view bytes, std::int64_t start);

}  // namespace glimmet::URLMatcher
