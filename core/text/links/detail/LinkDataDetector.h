#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The platform's link data detector: a recogniser of links written in free text (names without a
// known ending, addresses in prose, and so on) that link extraction consults last. Linux has no
// such component, so the shared instance is absent by default and that step finds nothing; a
// platform port or a test installs one.
namespace glimmet::URLMatcher {

struct LinkDataMatch {
    // The matched stretch of the text, in UTF-16 code units.
    std::int64_t utf16Location = 0;
    std::int64_t utf16Length = 0;
    // The link the detector read from the stretch (it may have inferred a scheme); absent when
    // the match carries none.
    std::optional<std::string> url;

    bool operator==(const LinkDataMatch&) const = default;
};

class LinkDataDetector {
  public:
    virtual ~LinkDataDetector() = default;
    // Every link match over the whole text, in the detector's order. Never called concurrently.
    virtual std::vector<LinkDataMatch> matches(std::u16string_view text) = 0;
};

// Replaces the shared detector (null removes it). Matches already running finish with the old one.
void setSharedLinkDetector(std::shared_ptr<LinkDataDetector> detector);

// Runs the shared detector over the text under its lock; `text` is only called when a detector is
// installed, so the caller pays for its UTF-16 form only then. Empty without a detector.
std::vector<LinkDataMatch> detectSharedLinks(const std::function<std::u16string_view()>& text);

}  // namespace glimmet::URLMatcher
