#pragma once

#include "app/platform/ProgramLauncher.h"

namespace glimmet {

// PATH look-up with symbolic links followed; launches through posix_spawn, reaped by a thread.
class PosixProgramLauncher final : public ProgramLauncher {
  public:
    std::optional<std::string> findProgram(const std::string& name) override;
    std::optional<std::int32_t> launch(const std::string& path, const std::vector<std::string>& arguments,
                                       const std::optional<std::string>& workingDirectory) override;
    std::shared_ptr<LaunchedProgram> launchWatched(
        const std::string& path, const std::vector<std::string>& arguments,
        const std::optional<std::string>& workingDirectory) override;
};

}  // namespace glimmet
