#include "app/platform/linux/ProcRunningPrograms.h"

#include <algorithm>
#include <charconv>
#include <sstream>

#include "core/support/TextFile.h"

namespace glimmet {

std::vector<RunningPrograms::Instance> ProcRunningPrograms::instancesOf(const std::string& executablePath) {
    std::vector<Instance> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procRoot_, error)) {
        const std::string name = entry.path().filename().string();
        std::int32_t pid = 0;
        const auto [end, parsed] = std::from_chars(name.data(), name.data() + name.size(), pid);
        if (parsed != std::errc() || end != name.data() + name.size()) {
            continue;
        }
        std::error_code linkError;
        // Unreadable for other users' processes, which are never ours to drive.
        const std::filesystem::path exe = std::filesystem::read_symlink(entry.path() / "exe", linkError);
        if (linkError || exe.string() != executablePath) {
            continue;
        }
        // A process that ends while it is read fails the read (ESRCH): its words are then none.
        const std::string cmdline = TextFile::read(entry.path() / "cmdline").value_or("");
        Instance instance{pid, {}};
        std::size_t start = cmdline.find('\0');  // skip the program name
        while (start != std::string::npos && start + 1 < cmdline.size()) {
            const std::size_t next = cmdline.find('\0', start + 1);
            instance.arguments.push_back(
                cmdline.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
            start = next;
        }
        found.push_back(std::move(instance));
    }
    std::sort(found.begin(), found.end(), [](const Instance& a, const Instance& b) { return a.pid < b.pid; });
    return found;
}

std::optional<std::int32_t> ProcRunningPrograms::sessionOf(std::int32_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::string stat = TextFile::read(procRoot_ / std::to_string(pid) / "stat").value_or("");
    // "pid (comm) state ppid pgrp session ...": the name may hold blanks and parentheses.
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(close + 1));
    std::string state;
    std::int64_t parent = 0;
    std::int64_t group = 0;
    std::int64_t session = 0;
    if (!(fields >> state >> parent >> group >> session) || session <= 0) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(session);
}

}  // namespace glimmet
