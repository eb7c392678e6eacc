#pragma once

#include <filesystem>

#include "app/platform/SingleInstanceLock.h"

namespace glimmet {

// The lock that keeps one instance per user: an exclusive flock on a file in the settings folder.
// The lock belongs to the open descriptor, so a file left by a crashed instance blocks nothing, and
// the descriptor is close-on-exec so that no child process (a terminal we start) keeps it. A
// missing folder is created private (mode 0700) first.
class InstanceLock final : public SingleInstanceLock {
  public:
    explicit InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}
    ~InstanceLock() override { release(); }

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire() override;
    void release() override;

    bool isHeld() const override { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::filesystem::path& file() const { return file_; }
    std::string location() const override { return file_.string(); }

  private:
    const std::filesystem::path file_;
    int descriptor_ = -1;
};

}  // namespace glimmet
