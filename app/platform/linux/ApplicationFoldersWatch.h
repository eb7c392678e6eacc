#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/platform/linux/FolderChangePacing.h"

namespace glimmet {

// Runs `read` on a thread of its own at once, and again whenever a desktop file or a folder changes
// under the "applications" folders of `dataFolders` (a program installed or removed, a folder made),
// paced by `timing` (see FolderChangePacing): changes that never stop cost one reading per interval.
// Other files of the data folders are not heard. Once the changes have been quiet for the settling
// time after readings, `quiet` runs on the same thread (the memory of the burst can go back). The
// watch ends with its owner without being waited for: `read` and `quiet` must own what they use
// and end early on a sign of their own.
class ApplicationFoldersWatch {
  public:
    ApplicationFoldersWatch(std::vector<std::filesystem::path> dataFolders, FolderChangePacing::Timing timing,
                            std::function<void()> read, std::function<void()> quiet = nullptr);
    ~ApplicationFoldersWatch();
    ApplicationFoldersWatch(const ApplicationFoldersWatch&) = delete;
    ApplicationFoldersWatch& operator=(const ApplicationFoldersWatch&) = delete;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace glimmet
