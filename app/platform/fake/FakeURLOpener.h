#pragma once

#include <set>
#include <string>
#include <vector>

#include "app/platform/URLOpener.h"

namespace glimmet {

// Records every URL it was asked to open; the refused ones count as not opened.
class FakeURLOpener final : public URLOpener {
  public:
    bool open(const std::string& url) override {
        requested.push_back(url);
        return refused.count(url) == 0 && !refuseAll;
    }

    std::vector<std::string> requested;
    std::set<std::string> refused;
    bool refuseAll = false;
};

}  // namespace glimmet
