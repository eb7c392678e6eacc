#pragma once

#include <string>
#include <vector>

#include "core/text/links/detail/URLMatcherPrimitives.h"

namespace glimmet::URLMatcher::test {

// The matched texts of a scan, in order.
inline std::vector<std::string> values(const MatchLists& lists) {
    std::vector<std::string> out;
    for (const auto& m : lists.matches) {
        out.push_back(m.value);
    }
    return out;
}

}  // namespace glimmet::URLMatcher::test
