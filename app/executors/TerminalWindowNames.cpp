#include "app/executors/TerminalWindowNames.h"

#include <array>
#include <utility>

#include "app/platform/ApplicationIdentity.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// Programs whose windows never carry their own name, with the class those windows do carry:
// lxterm runs xterm under the class its locale calls for; urxvtc and urxvtcd ask the urxvtd
// daemon for a window; rxvt-unicode is urxvt under its package's name, and Fedora adds
// 256-colour builds.
constexpr std::array<std::pair<std::string_view, std::string_view>, 10> terminalAliasClasses{{
    {"lxterm", "xterm"},
    {"lxterm", "uxterm"},
    {"lxterm", "koi8rxterm"},
    {"rxvt-unicode", "urxvt"},
    {"urxvtc", "urxvt"},
    {"urxvtcd", "urxvt"},
    {"urxvt256c", "urxvt"},
    {"urxvt256cc", "urxvt"},
    {"urxvt256c-ml", "urxvt"},
    {"urxvt256c-mlc", "urxvt"},
}};

}  // namespace

TerminalWindowNames TerminalWindowNames::of(std::string_view programPath, ApplicationCatalogue& catalogue) {
    TerminalWindowNames found;
    const std::size_t slash = programPath.rfind('/');
    const std::string file =
        utf8::asciiLowercased(slash == std::string_view::npos ? programPath : programPath.substr(slash + 1));
    std::set<std::string> programs{file};
    // "gnome-terminal.wrapper" stands for gnome-terminal; a leading dot is no suffix.
    if (const std::size_t dot = file.rfind('.'); dot != std::string::npos && dot > 0) {
        programs.insert(file.substr(0, dot));
    }
    for (const std::string& program : programs) {
        if (program.empty()) {
            continue;
        }
        found.add(program);
        for (const auto& [alias, windowClass] : terminalAliasClasses) {
            if (alias == program) {
                found.add(windowClass);
            }
        }
        if (const std::optional<DesktopEntry> entry = catalogue.entry(program)) {
            found.add(entry->id);
            if (entry->startupWMClass) {
                found.add(*entry->startupWMClass);
            }
        }
    }
    return found;
}

void TerminalWindowNames::add(std::string_view name) {
    const std::string lowered = utf8::asciiLowercased(name);
    if (lowered.empty()) {
        return;
    }
    names_.insert(lowered);
    identities_.insert(lowered);
    identities_.insert(utf8::asciiLowercased(ApplicationIdentity::wellKnown(lowered)));
}

bool TerminalWindowNames::matches(const WindowDescription& window) const {
    if (names_.contains(utf8::asciiLowercased(window.ownerName))) {
        return true;
    }
    return window.identity && identities_.contains(utf8::asciiLowercased(*window.identity));
}

}  // namespace glimmet
