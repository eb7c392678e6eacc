#pragma once

#include "app/platform/FileManagerService.h"

namespace glimmet {

class FakeFileManagerService final : public FileManagerService {
  public:
    bool showItems(const std::vector<std::string>& fileURIs) override {
        shown.push_back(fileURIs);
        return available;
    }

    bool available = true;
    std::vector<std::vector<std::string>> shown;
};

}  // namespace glimmet
