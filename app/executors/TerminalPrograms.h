#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/ProgramLauncher.h"
#include "core/model/SettingsEnums.h"

namespace glimmet {

// Which installed program stands for each terminal choice on this desktop.
struct TerminalPrograms {
    // Tried in order where the desktop names no terminal of its own (no x-terminal-emulator
    // alternative); each takes the program to run after -e, as that alternative does.
    static constexpr std::array<std::string_view, 4> desktopTerminalFallbacks{"konsole", "alacritty", "urxvt",
                                                                              "xterm"};

    // The choice that runs: the former default, which every settings file written before stores,
    // is no Linux program and runs in the desktop's terminal. The stored value stays as it is.
    static TerminalApp effective(TerminalApp stored) {
        return stored == TerminalApp::formerDefault ? TerminalApp::terminal : stored;
    }

    // The name looked up on PATH. The desktop's terminal is the alternatives link, followed to the
    // real program so its windows can be recognised.
    static std::string programName(TerminalApp app) {
        switch (effective(app)) {
            case TerminalApp::formerDefault:
            case TerminalApp::terminal:
                return "x-terminal-emulator";
            case TerminalApp::ghostty:
                return "ghostty";
            case TerminalApp::warp:
                return "warp-terminal";
            case TerminalApp::kitty:
                return "kitty";
        }
        return {};
    }

    static std::optional<std::string> find(ProgramLauncher& launcher, TerminalApp app) {
        if (std::optional<std::string> found = launcher.findProgram(programName(app))) {
            return found;
        }
        if (effective(app) != TerminalApp::terminal) {
            return std::nullopt;
        }
        for (const std::string_view fallback : desktopTerminalFallbacks) {
            if (std::optional<std::string> found = launcher.findProgram(std::string(fallback))) {
                return found;
            }
        }
        return std::nullopt;
    }
};

}  // namespace glimmet
