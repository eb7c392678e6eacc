#include "app/platform/linux/ProcMapsToolkits.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "app/platform/linux/X11Connection.h"
#include "core/support/TextFile.h"
#include "core/support/Utf8.h"

namespace glimmet {
namespace {

constexpr std::size_t kRemembered = 256;

// The 22nd field of /proc/<pid>/stat, the process's start time: a pid used again by a new process
// is not taken for the old one. Empty when the process is gone.
std::string startTime(std::int32_t pid) {
    const auto stat = TextFile::read("/proc/" + std::to_string(pid) + "/stat").value_or("");
    // The command name, in parentheses, may hold spaces: count from its end.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) {
        return {};
    }
    std::size_t position = close + 2;
    for (int field = 3; field < 22 && position < stat.size(); ++field) {
        position = stat.find(' ', position);
        position = position == std::string::npos ? stat.size() : position + 1;
    }
    const auto end = std::min(stat.find(' ', position), stat.size());
    return position < stat.size() ? stat.substr(position, end - position) : std::string();
}

// The command name the kernel keeps (a script's own file name, cut to 15 bytes) and the file name
// of the executable, lower-cased, each once.
std::vector<std::string> programNames(std::int32_t pid) {
    const std::string folder = "/proc/" + std::to_string(pid);
    std::vector<std::string> names;
    auto comm = TextFile::read(folder + "/comm").value_or("");
    while (!comm.empty() && (comm.back() == '\n' || comm.back() == ' ')) {
        comm.pop_back();
    }
    if (!comm.empty()) {
        names.push_back(utf8::asciiLowercased(comm));
    }
    std::error_code error;
    const auto executable = std::filesystem::read_symlink(folder + "/exe", error);
    if (!error) {
        auto name = utf8::asciiLowercased(executable.filename().string());
        if (!name.empty() && std::ranges::find(names, name) == names.end()) {
            names.push_back(std::move(name));
        }
    }
    return names;
}

}  // namespace

ProcMapsToolkits::ProcMapsToolkits() = default;
ProcMapsToolkits::~ProcMapsToolkits() = default;

ProcessToolkits ProcMapsToolkits::fromMaps(std::string_view maps) {
    static constexpr std::array<std::string_view, 4> toolkitLibraries{"libgtk-3.so", "libgtk-4.so",
                                                                      "libQt5Gui.so", "libQt6Gui.so"};
    // Its application core, whether merged into one library or not, and its toolkit.
    static constexpr std::array<std::string_view, 3> officeLibraries{"libmergedlo.so", "libsofficeapp.so",
                                                                     "libvcllo.so"};
    // VTE in all its builds, qtermwidget (LXQt), Konsole's own library and its part, and the QML
    // terminal of cool-retro-term.
    static constexpr std::array<std::string_view, 5> terminalLibraries{
        "libvte", "libqtermwidget", "libkonsoleprivate.so", "konsolepart.so", "libqmltermwidget.so"};
    ProcessToolkits found;
    std::size_t start = 0;
    while (start < maps.size()) {
        const auto end = std::min(maps.find('\n', start), maps.size());
        const auto line = maps.substr(start, end - start);
        start = end + 1;
        // The path is the last field; only its name is looked at.
        const auto slash = line.rfind('/');
        if (slash == std::string_view::npos) {
            continue;
        }
        const auto name = line.substr(slash + 1);
        found.gtkOrQt = found.gtkOrQt || std::ranges::any_of(toolkitLibraries, [&](std::string_view library) {
                            return name.starts_with(library);
                        });
        // Chromium's resource packs, which every program on its engine maps, and CEF's library.
        found.chromiumEngine =
            found.chromiumEngine || name.ends_with(".pak") || name.starts_with("libcef.so");
        found.gecko = found.gecko || name.starts_with("libxul.so");
        found.webKit = found.webKit || name.starts_with("libwebkit2gtk") ||
                       name.starts_with("libwebkitgtk") || name.starts_with("libQt5WebKit");
        found.libreOffice =
            found.libreOffice || std::ranges::any_of(officeLibraries, [&](std::string_view library) {
                return name.starts_with(library);
            });
        found.terminalWidget =
            found.terminalWidget || std::ranges::any_of(terminalLibraries, [&](std::string_view library) {
                return name.starts_with(library);
            });
    }
    return found;
}

bool ProcMapsToolkits::isLocalClient(std::int32_t pid) {
    if (!display_) {
        display_ = std::make_unique<X11Connection>();
    }
    if (!display_->isOpen()) {
        return false;
    }
    const auto pids = display_->clientPIDs();
    return std::ranges::find(pids, pid) != pids.end() &&
           std::ranges::find(pids, static_cast<std::int32_t>(getpid())) != pids.end();
}

std::optional<ProcessToolkits> ProcMapsToolkits::toolkits(std::int32_t pid) {
    const auto found = facts(pid);
    return found ? std::optional(found->toolkits) : std::nullopt;
}

std::optional<ProcessFacts> ProcMapsToolkits::facts(std::int32_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const std::lock_guard lock(lock_);
    const auto started = startTime(pid);
    if (started.empty()) {
        return std::nullopt;
    }
    if (const auto found = known_.find(pid); found != known_.end() && found->second.first == started) {
        return found->second.second;
    }
    if (!isLocalClient(pid)) {
        return std::nullopt;
    }
    const auto maps = TextFile::read("/proc/" + std::to_string(pid) + "/maps");
    if (!maps || maps->empty()) {
        return std::nullopt;  // another user's process, or gone
    }
    ProcessFacts facts{fromMaps(*maps), programNames(pid)};
    if (known_.size() >= kRemembered) {
        known_.clear();
    }
    known_[pid] = {started, facts};
    return facts;
}

}  // namespace glimmet
