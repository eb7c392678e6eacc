#pragma once

#include <vector>

#include "app/platform/FloatingWindowSupport.h"

namespace glimmet {

class FakeFloatingWindowSupport final : public FloatingWindowSupport {
  public:
    void prepareFloatingWindow(std::uint64_t nativeWindowId) override { prepared.push_back(nativeWindowId); }

    std::vector<std::uint64_t> prepared;
};

}  // namespace glimmet
