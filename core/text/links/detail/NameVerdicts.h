#pragma once

#include <cstdint>
#include <string_view>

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
    // texts analysed before.
    static void forget();
    // The test on the name (whose last dot, where the test names one, lies inside it).
    static bool of(std::string_view name, Test test);
};

}  // namespace glimmet::URLMatcher
