#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text/links/detail/DomainNames.h"
#include "core/text/links/detail/IPAddresses.h"
#include "core/text/links/detail/URLMatcherTables.h"

// What the scanners ask of a host name, remembered per thread for the names of one extraction: a
// text that repeats a few names many times tests each name once. A verdict depends only on the
// name's bytes, so a remembered one is the one the test gives; forgetting only costs the tests again.
namespace glimmet::URLMatcher {

class NameVerdicts {
  public:
    enum class Test : std::uint8_t {
        validDomain = 1,    // isValidDomainName without an alphanumeric top-level label
        ipv4Literal = 2,    // isIPv4Literal
        fileExtension = 4,  // isFileExtension at the name's last dot
        knownTLD = 8,       // isKnownTLD of the label after the last dot
        localSuffix = 16,   // localSuffixes() holds the label after the last dot
    };

    // Forgets every name; an extraction starts with this, so that its cost does not depend on
    // texts analysed before. Names are remembered only for a text of `textSize` bytes long enough
    // to repeat them: a short selection pays nothing for the table.
    static void forget(std::size_t textSize) {
        remembering_ = textSize >= kRememberedTextSize;
        if (remembering_) {
            startGeneration();
        }
    }

    // The test on the name (whose last dot, where the test names one, lies inside it).
    static bool of(std::string_view name, Test test) {
        // An IPv4 literal is told by its first bytes, quicker than it is looked up.
        return remembering_ && test != Test::ipv4Literal ? remembered(name, test) : computed(name, test);
    }

    // The test itself.
    static bool computed(std::string_view name, Test test) {
        const auto n = static_cast<std::int64_t>(name.size());
        switch (test) {
            case Test::validDomain:
                return isValidDomainName(name, 0, n, false);
            case Test::ipv4Literal:
                return isIPv4Literal(name, 0, n);
            case Test::fileExtension:
                return isFileExtension(name, 0, lastDot(name), n);
            case Test::knownTLD:
                return isKnownTLD(name, lastDot(name) + 1, n);
            case Test::localSuffix:
                return localSuffixes().contains(name.substr(static_cast<std::size_t>(lastDot(name) + 1)));
        }
        return false;
    }

  private:
    // Below this a text holds a handful of names at most.
    static constexpr std::size_t kRememberedTextSize = 256;

    static std::int64_t lastDot(std::string_view name) {
        const std::size_t dot = name.rfind('.');
        return dot == std::string_view::npos ? std::int64_t{-1} : static_cast<std::int64_t>(dot);
    }
    static void startGeneration();
    static bool remembered(std::string_view name, Test test);

    static inline thread_local bool remembering_ = false;
};

}  // namespace glimmet::URLMatcher
