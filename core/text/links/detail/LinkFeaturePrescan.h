#pragma once

#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// The five hints that tell the scanners which kinds of link a text may hold.
namespace glimmet::URLMatcher {

struct LinkFeatureFlags {
    bool atSign = false;
    bool letterAfterDot = false;
    bool nonASCIIAtDot = false;
    bool digitDotDigit = false;
    bool colon = false;

    bool operator==(const LinkFeatureFlags&) const = default;
};

// The five hints, recomputed over the bytes outside the covered ranges.
LinkFeatureFlags prescanLinkFeatures(std::string_view bytes, bool isASCII, const CoveredRanges& covered);

}  // namespace glimmet::URLMatcher
