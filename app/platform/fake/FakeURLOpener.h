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

    bool canOpen(const std::string& url) override {
        const std::size_t colon = url.find(':');
        return colon != std::string::npos && handledSchemes.count(url.substr(0, colon)) > 0;
    }

    std::vector<std::string> requested;
    std::set<std::string> handledSchemes{"http", "https", "file"};
    std::set<std::string> refused;
    bool refuseAll = false;
};

}  // namespace glimmet
