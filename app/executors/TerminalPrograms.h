#pragma once

#include <optional>
#include <string>

#include "app/platform/ProgramLauncher.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// Which installed program stands for each terminal choice on this desktop.
struct TerminalPrograms {
    // The name looked up on PATH; iTerm2 has none on Linux. The system terminal is the
    // alternatives link, followed to the real program so its windows can be recognised.
    static std::optional<std::string> programName(TerminalApp app) {
        switch (app) {
            case TerminalApp::iTerm2:
                return std::nullopt;
            case TerminalApp::terminal:
                return "x-terminal-emulator";
            case TerminalApp::ghostty:
                return "ghostty";
            case TerminalApp::warp:
                return "warp-terminal";
            case TerminalApp::kitty:
                return "kitty";
        }
        return std::nullopt;
    }

    static std::optional<std::string> find(ProgramLauncher& launcher, TerminalApp app) {
        const std::optional<std::string> name = programName(app);
        return name ? launcher.findProgram(*name) : std::nullopt;
    }
};

}  // namespace glimmet
