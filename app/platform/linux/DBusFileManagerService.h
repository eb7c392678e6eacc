#pragma once

#include <chrono>

#include "app/platform/FileManagerService.h"

namespace glimmet {

// org.freedesktop.FileManager1.ShowItems on the session bus (started on demand by the bus when
// a file manager provides it).
class DBusFileManagerService final : public FileManagerService {
  public:
    static constexpr std::chrono::milliseconds callTimeout{2000};
    bool showItems(const std::vector<std::string>& fileURIs) override;
};

}  // namespace glimmet
