#include "app/capture/TerminalRule.h"

#include <array>
#include <string_view>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

constexpr std::array<std::string_view, 34> knownTerminals{"xterm",
                                                          "uxterm",
                                                          "debian-xterm",
                                                          "debian-uxterm",
                                                          "urxvt",
                                                          "rxvt",
                                                          "rxvt-unicode",
                                                          "gnome-terminal",
                                                          "gnome-terminal-server",
                                                          "org.gnome.terminal",
                                                          "org.gnome.console",
                                                          "kgx",
                                                          "konsole",
                                                          "org.kde.konsole",
                                                          "xfce4-terminal",
                                                          "terminator",
                                                          "tilix",
                                                          "com.gexperts.tilix",
                                                          "alacritty",
                                                          "kitty",
                                                          "wezterm",
                                                          "org.wezfurlong.wezterm",
                                                          "foot",
                                                          "st",
                                                          "lxterminal",
                                                          "mate-terminal",
                                                          "qterminal",
                                                          "sakura",
                                                          "terminology",
                                                          "guake",
                                                          "tilda",
                                                          "yakuake",
                                                          "com.apple.terminal",
                                                          "com.googlecode.iterm2"};

}  // namespace

bool isTerminalApplication(ApplicationCatalogue& catalogue, const std::optional<std::string>& identity) {
    if (!identity || identity->empty()) {
        return false;
    }
    const auto lowered = utf8::asciiLowercased(*identity);
    for (const auto known : knownTerminals) {
        if (lowered == known) {
            return true;
        }
    }
    const auto entry = catalogue.entry(lowered);
    return entry && entry->hasCategory("TerminalEmulator");
}

}  // namespace glimmet
