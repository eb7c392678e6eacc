#include "core/text/links/detail/LinkDataDetector.h"

#include <mutex>

namespace glimmet::URLMatcher {
namespace {

// One lock guards both the slot and every use of the detector in it: the platform's detector is
// not safe to use from two threads at once.
struct ThreadSafeLinkDetector {
    std::mutex lock;
    std::shared_ptr<LinkDataDetector> detector;
};

ThreadSafeLinkDetector& sharedLinkDetector() {
    static ThreadSafeLinkDetector shared;
    return shared;
}

}  // namespace

void setSharedLinkDetector(std::shared_ptr<LinkDataDetector> detector) {
    ThreadSafeLinkDetector& shared = sharedLinkDetector();
    const std::lock_guard guard(shared.lock);
    shared.detector = std::move(detector);
}

std::vector<LinkDataMatch> detectSharedLinks(const std::function<std::u16string_view()>& text) {
    ThreadSafeLinkDetector& shared = sharedLinkDetector();
    const std::lock_guard guard(shared.lock);
    if (!shared.detector) {
        return {};
    }
    try {
        return shared.detector->matches(text());
    } catch (...) {
        // A failing detector finds nothing; extraction never fails.
        return {};
    }
}

}  // namespace glimmet::URLMatcher
