#pragma once

#include <filesystem>

#include "app/platform/RunningPrograms.h"

namespace glimmet {

// Reads /proc: each process's exe link and cmdline, for processes of our own user, and its stat.
class ProcRunningPrograms final : public RunningPrograms {
  public:
    explicit ProcRunningPrograms(std::filesystem::path procRoot = "/proc") : procRoot_(std::move(procRoot)) {}
    std::vector<Instance> instancesOf(const std::string& executablePath) override;
    std::optional<std::int32_t> sessionOf(std::int32_t pid) override;

  private:
    const std::filesystem::path procRoot_;
};

}  // namespace glimmet
