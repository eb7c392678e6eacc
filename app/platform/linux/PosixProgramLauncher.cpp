/*
 * Finds executables and starts them, leaving the spawning itself to ChildProcess. findProgram
 * takes an absolute path as it is or tries the PATH folders in order, and executableFile decides
 * whether a candidate counts. launch gives back only a pid, while launchWatched gives an object
 * that is told the exit code and error output through a callback.
 */
#include "app/platform/linux/PosixProgramLauncher.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "app/platform/linux/ChildProcess.h"

namespace glimmet {

namespace {

// canonical() fails for a path that does not exist, and access() turns down a file this user may
// not run. Folders need the check of their own, since their X bit only means that they may be
// entered.
std::optional<std::string> executableFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error || !std::filesystem::is_regular_file(real, error) || ::access(real.c_str(), X_OK) != 0) {
        return std::nullopt;
    }
    return real.string();
}

}  // namespace

std::optional<std::string> PosixProgramLauncher::findProgram(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.front() == '/') {
        return executableFile(name);
    }
    if (name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The last folder has no colon after it, so end is capped at the size. For "/a::/b" the rounds
    // take "/a", skip the empty part at 3, take "/b" at 4 and stop with start at 7.
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        if (end > start) {
            if (auto found =
                    executableFile(std::filesystem::path(folders.substr(start, end - start)) / name)) {
                return found;
            }
        }
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::int32_t> PosixProgramLauncher::launch(const std::string& path,
                                                         const std::vector<std::string>& arguments,
                                                         const std::optional<std::string>& workingDirectory) {
    std::int32_t pid = 0;
    if (ChildProcess::launchDetached(path, arguments, workingDirectory, &pid) != 0) {
        return std::nullopt;
    }
    return pid;
}

std::shared_ptr<LaunchedProgram> PosixProgramLauncher::launchWatched(
    const std::string& path, const std::vector<std::string>& arguments,
    const std::optional<std::string>& workingDirectory) {
    auto launched = std::make_shared<LaunchedProgram>();
    std::int32_t pid = 0;
    // The callback shares ownership, so the object is still there to be told of the exit when the
    // caller has dropped it.
    const int error = ChildProcess::launchWatched(
        path, arguments, workingDirectory, LaunchedProgram::maxErrorOutput,
        [launched](int exitCode, std::string errorOutput) {
            launched->ended(LaunchedProgram::Exit{exitCode, std::move(errorOutput)});
        },
        &pid);
    if (error != 0) {
        return nullptr;
    }
    launched->started(pid);
    return launched;
}

}  // namespace glimmet
