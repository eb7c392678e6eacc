#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The helper that outlives the program after an update was swapped in: it waits for the old
// process to end, starts the new copy, and when that copy cannot start puts the previous one back,
// starts it, and leaves a result file for it to report.
namespace glimmet::UpdateSwapScript {

struct Launch {
    int oldProcessID = 0;
    std::filesystem::path root;
    std::filesystem::path previousCopy;
    std::string newExecutable;
    std::string oldExecutable;
    std::filesystem::path resultFile;
    std::filesystem::path script;
};

// The POSIX sh text; every value reaches it as a positional parameter, never inside the text.
const std::string& text();

// Writes the text to a new file of its own in `privateFolder` (created exclusively, not through a
// link, mode 0700). Throws installExtractionFailed with the errno.
std::filesystem::path write(const std::filesystem::path& privateFolder);

// The command line that runs the script for `launch`.
std::vector<std::string> commandLine(const Launch& launch);

std::filesystem::path resultFile(const std::filesystem::path& privateFolder);

// What the helper reported after a failed start, read and removed.
struct Result {
    bool restored = false;
    int exitStatus = 0;
    bool operator==(const Result&) const = default;
};
std::optional<Result> takeResult(const std::filesystem::path& privateFolder);

}  // namespace glimmet::UpdateSwapScript
