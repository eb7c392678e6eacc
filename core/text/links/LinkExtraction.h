#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Finds the openable links, and separately the domain names and IP addresses, in a selected text.
// Pure functions of their arguments, safe on any thread. Text that is not valid UTF-8 is repaired
// first (invalid bytes become U+FFFD), since the byte scanners rely on whole sequences.
namespace glimmet {
struct ShortAsciiBytes;
}

namespace glimmet::URLMatcher {

inline constexpr std::int64_t defaultMaxCount = 25;

// Links in order of position, each once (scheme and host compared without case), at most maxCount.
std::vector<std::string> extractURLs(std::string_view text, std::int64_t maxCount);

// Domain names and IP addresses in order of position, each once without regard to case.
std::vector<std::string> extractDomainsOrIPs(std::string_view text, std::int64_t maxCount);

// Both lists from one pre-scan; the links exactly as extractURLs gives them.
std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomains(
    std::string_view text, std::int64_t maxURLCount, std::int64_t maxDomainCount);

// The same for a text already known to be valid UTF-8 (the analysis driver repairs once on entry),
// with its masks (ShortAsciiBytes::of) when the driver took them.
std::pair<std::vector<std::string>, std::vector<std::string>> extractURLsAndDomainsOfValidText(
    std::string_view text, std::int64_t maxURLCount, std::int64_t maxDomainCount,
    const ShortAsciiBytes* shortBytes = nullptr);

}  // namespace glimmet::URLMatcher
