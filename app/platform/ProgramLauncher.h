#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/LaunchedProgram.h"

namespace glimmet {

// Finds installed programs and starts ones the program does not wait for (terminal windows).
class ProgramLauncher {
  public:
    virtual ~ProgramLauncher() = default;
    // The program's real file (symbolic links such as x-terminal-emulator followed) when `name`
    // is an executable on PATH, or is itself an absolute path to one.
    virtual std::optional<std::string> findProgram(const std::string& name) = 0;
    // Starts the program in a session of its own, detached from ours, and answers its process id
    // (which is also its session's id); none when it could not be started. The arguments travel
    // as they are: no shell reads them.
    virtual std::optional<std::int32_t> launch(const std::string& path,
                                               const std::vector<std::string>& arguments,
                                               const std::optional<std::string>& workingDirectory) = 0;
    // As `launch`, with its standard error read (the start of it kept) while it runs, so that a
    // program that ends early can say why; none when it could not be started. The answer learns
    // of the end off the calling thread.
    virtual std::shared_ptr<LaunchedProgram> launchWatched(
        const std::string& path, const std::vector<std::string>& arguments,
        const std::optional<std::string>& workingDirectory) = 0;
};

}  // namespace glimmet
