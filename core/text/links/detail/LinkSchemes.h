#pragma once

#include <cstdint>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// Which schemes a link may have: the letters before a "://", and whether a whole text has the shape
// its scheme needs.
namespace glimmet::URLMatcher {

enum class LinkSchemeKind { none, web, remote, app };

struct SchemeClassification {
    LinkSchemeKind kind = LinkSchemeKind::none;
    std::int64_t schemeStart = 0;

    bool operator==(const SchemeClassification&) const = default;
};

// The letters before a "://" (or "：//"); `colon` is the colon or the full-width colon's first byte.
SchemeClassification classifySchemeBeforeSeparator(std::string_view bytes, std::int64_t colon);

// The whole text is a link of a supported scheme with the shape that scheme needs.
bool isPlausibleLink(std::string_view link);

}  // namespace glimmet::URLMatcher
