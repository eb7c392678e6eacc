#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// Domain names, bare domains, known top-level labels and file extensions. The buffer's size is the limit (see
// URLMatcherPrimitives.h); ranges are half-open and an inverted range counts as empty.
namespace glimmet::URLMatcher {

struct BareDomainMatch {
    std::int64_t start = 0;
    std::int64_t lastDot = 0;
    std::int64_t end = 0;

    bool operator==(const BareDomainMatch&) const = default;
};

bool isValidDomainName(std::string_view bytes, std::int64_t start, std::int64_t end,
                       bool allowAlphanumericTLD);
std::optional<BareDomainMatch> matchBareDomain(std::string_view bytes, std::int64_t dot, bool allowPortTLD);
bool isKnownTLD(std::string_view bytes, std::int64_t start, std::int64_t end);
bool isFileExtension(std::string_view bytes, std::int64_t nameStart, std::int64_t dot, std::int64_t end);

}  // namespace glimmet::URLMatcher
