#pragma once

#include <string>
#include <vector>

#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

class FakeApplicationCatalogue final : public ApplicationCatalogue {
  public:
    std::optional<DesktopEntry> entry(std::string_view identity) override {
        for (const auto& e : entries) {
            if (e.id == identity || e.startupWMClass == identity || e.executable == identity) {
                return e;
            }
        }
        return std::nullopt;
    }
    std::vector<DesktopEntry> entries;
};

}  // namespace glimmet
