#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace glimmet {

// Runs `read` on a thread of its own at once, and again whenever something changes under the
// "applications" folders of `dataFolders` (a program installed or removed, a folder made), once
// the changes have been quiet for `settle`. The watch ends with its owner without being waited
// for: `read` must own what it uses and end early on a sign of its own.
class ApplicationFoldersWatch {
  public:
    ApplicationFoldersWatch(std::vector<std::filesystem::path> dataFolders, std::chrono::milliseconds settle,
                            std::function<void()> read);
    ~ApplicationFoldersWatch();
    ApplicationFoldersWatch(const ApplicationFoldersWatch&) = delete;
    ApplicationFoldersWatch& operator=(const ApplicationFoldersWatch&) = delete;

  private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace glimmet
