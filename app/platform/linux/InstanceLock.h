#pragma once

#include <filesystem>

namespace glimmet {

// The lock that keeps one instance per user: an exclusive flock on a file in the settings folder.
// The lock belongs to the open descriptor, so a file left by a crashed instance blocks nothing, and
// the descriptor is close-on-exec so that no child process (a terminal we start) keeps it.
class InstanceLock {
  public:
    enum class Result {
        acquired,
        // Another process holds it: this one is the second instance.
        heldElsewhere,
        // The file cannot be opened or locked here; run without single-instance protection.
        unavailable,
        // The name holds a symbolic link, a folder or another thing that is no plain file. Each
        // start would fail to lock it and run beside the others: the program must not start.
        refused,
    };

    explicit InstanceLock(std::filesystem::path file) : file_(std::move(file)) {}
    ~InstanceLock() { release(); }

    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    Result acquire();
    void release();

    bool isHeld() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    const std::filesystem::path file_;
    int descriptor_ = -1;
};

}  // namespace glimmet
