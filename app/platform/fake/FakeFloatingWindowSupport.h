/*
 * Records each request made for a window in a list of its own and touches no real window. Order is
 * kept within a list but not between lists, so a test cannot read from them whether, say, a window
 * was prepared before it was activated.
 */
#pragma once

#include <utility>
#include <vector>

#include "app/platform/FloatingWindowSupport.h"

namespace glimmet {

class FakeFloatingWindowSupport final : public FloatingWindowSupport {
  public:
    void prepareFloatingWindow(std::uint64_t nativeWindowId) override { prepared.push_back(nativeWindowId); }

    void activateWindow(std::uint64_t nativeWindowId, std::uint32_t userTime) override {
        activated.push_back({nativeWindowId, userTime});
    }

    void setOwnShadowMargins(std::uint64_t nativeWindowId, const WindowShadowMargins& margins) override {
        shadowMargins.emplace_back(nativeWindowId, margins);
    }

    void resizeAfterMap(std::uint64_t nativeWindowId, int width, int height) override {
        // Both lists grow together: the size at an index of resizedSizes belongs to the window at
        // the same index here.
        resizedAfterMap.push_back(nativeWindowId);
        resizedSizes.emplace_back(width, height);
    }

    // Maps at once, noting the picture's size.
    void mapWithFirstFrame(std::uint64_t nativeWindowId, const WindowPicture& picture,
                           const std::function<void()>& map) override {
        // Recorded before map runs, so code called from map already finds the frame noted.
        firstFrames.push_back({nativeWindowId, {picture.width, picture.height}});
        map();
    }

    void releaseFirstFrame(std::uint64_t nativeWindowId) override { released.push_back(nativeWindowId); }

    std::vector<std::uint64_t> prepared;
    std::vector<std::pair<std::uint64_t, std::pair<int, int>>> firstFrames;
    std::vector<std::uint64_t> released;
    std::vector<std::uint64_t> resizedAfterMap;
    std::vector<std::pair<int, int>> resizedSizes;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> activated;
    std::vector<std::pair<std::uint64_t, WindowShadowMargins>> shadowMargins;
};

}  // namespace glimmet
