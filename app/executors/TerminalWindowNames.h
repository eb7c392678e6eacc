#pragma once

#include <set>
#include <string>
#include <string_view>

#include "app/platform/ApplicationCatalogue.h"
#include "app/platform/WorkspacePort.h"

namespace glimmet {

// The names a terminal program's windows go by, so its windows are known even when another
// process owns them (a wrapper script's terminal, a terminal server started over D-Bus): the
// program's file name, also without a suffix such as ".wrapper", and for each the desktop entry
// that runs it (its id and StartupWMClass), and the class a known alias's windows carry (lxterm's
// are xterm's, urxvtc's belong to urxvtd). Compared without regard to case.
class TerminalWindowNames {
  public:
    TerminalWindowNames() = default;
    static TerminalWindowNames of(std::string_view programPath, ApplicationCatalogue& catalogue);

    // By the window's class or by the application identity it states.
    bool matches(const WindowDescription& window) const;
    const std::set<std::string>& names() const { return names_; }

  private:
    void add(std::string_view name);

    std::set<std::string> names_;
    std::set<std::string> identities_;
};

}  // namespace glimmet
