#include "app/capture/SyntheticKeyRule.h"

#include <algorithm>
#include <array>

#include "core/actions/AppRulePolicy.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet::SyntheticKeyRule {

namespace {

// xterm, its wrappers and Debian's desktop ids for them, and the rxvt family: terminals that draw
// their own terminal and bind no key to the clipboard, pasting PRIMARY with Shift+Insert.
constexpr auto primaryPasters = std::to_array<std::string_view>(
    {"xterm", "uxterm", "lxterm", "koi8rxterm", "debian-xterm", "debian-uxterm", "urxvt", "urxvtc", "urxvtcd",
     "urxvt256c", "urxvt256cc", "urxvt256c-ml", "urxvt256c-mlc", "rxvt", "rxvt-unicode",
     "rxvt-unicode-256color"});

// The other terminal emulators that draw their own terminal, so no library they map tells them: by
// the identities the platform gives their windows and by their window classes, commands and
// executables. Those on a terminal library (VTE, qtermwidget, Konsole's part) or with a desktop
// entry in the TerminalEmulator category need no name here.
constexpr auto selfDrawnTerminals = std::to_array<std::string_view>(
    {// kitty, Alacritty, WezTerm, foot, st, Ghostty, cool-retro-term, Terminology
     "net.kovidgoyal.kitty", "kitty", "org.alacritty", "io.alacritty", "alacritty", "com.github.wez.wezterm",
     "org.wezfurlong.wezterm", "wezterm", "wezterm-gui", "foot", "footclient", "org.codeberg.dnkl.foot", "st",
     "st-256color", "com.mitchellh.ghostty", "ghostty", "cool-retro-term", "terminology",
     // The terminals of macOS, as settings written there may name them
     "com.apple.terminal", "com.googlecode.iterm2", "dev.warp.warp-stable", "dev.warp.warp-preview"});

// Emacs (C-c is a prefix) and the Vim GUIs (Ctrl+C cancels, Ctrl+V starts a block selection):
// identities, window classes, commands ("gvim" runs the executable "vim.gtk3").
constexpr auto ownKeyEditors = std::to_array<std::string_view>(
    {"emacs", "emacs-gtk", "emacs-lucid", "emacs-nox", "org.gnu.emacs", "xemacs", "gvim", "vim", "vim.gtk3",
     "vim.gtk", "vim.motif", "vim.athena", "org.vim.vim", "nvim-qt", "neovide"});

// Remote desktops and virtual machine viewers, which send the keys on to the other machine.
constexpr auto remoteViewers = std::to_array<std::string_view>(
    {// TigerVNC and other VNC viewers
     "xtigervncviewer", "vncviewer", "tigervnc viewer", "xtightvncviewer", "xvnc4viewer",
     // virt-viewer (remote-viewer), virt-manager
     "org.virt-manager.virt-viewer", "virt-viewer", "remote-viewer", "org.virt-manager.virt-manager",
     "org.virt_manager.virt-manager", "virt-manager",
     // Remmina, GNOME Boxes and Connections, Vinagre, KRDC
     "org.remmina.remmina", "remmina", "org.gnome.boxes", "gnome-boxes", "org.gnome.connections",
     "gnome-connections", "org.gnome.vinagre", "vinagre", "org.kde.krdc", "krdc",
     // FreeRDP's viewers
     "xfreerdp", "xfreerdp3", "wlfreerdp", "sdl-freerdp", "sdl-freerdp3",
     // VirtualBox machines (and its manager, which shares their identity), VMware, QEMU
     "virtualbox", "virtualboxvm", "vmware", "vmplayer", "qemu",
     // AnyDesk, TeamViewer
     "com.anydesk.anydesk", "anydesk", "com.teamviewer.teamviewer", "teamviewer"});

std::string nameKey(std::string_view name) {
    return utf8::asciiLowercased(unicode::trimWhitespaceAndNewlines(name));
}

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view key) {
    return std::ranges::find(list, key) != list.end();
}

}  // namespace

ProgramKind kindOfName(std::string_view name) {
    const std::string key = nameKey(name);
    if (key.empty()) {
        return ProgramKind::ordinary;
    }
    if (listed(selfDrawnTerminals, key) || listed(primaryPasters, key)) {
        return ProgramKind::terminal;
    }
    if (listed(ownKeyEditors, key)) {
        return ProgramKind::ownKeys;
    }
    if (listed(remoteViewers, key) || key.starts_with("qemu-system-")) {
        return ProgramKind::remoteViewer;
    }
    return ProgramKind::ordinary;
}

ProgramKind kindOf(const KeyTarget& target) {
    // A name that tells decides: an editor with its own keys stays one whatever its libraries.
    std::vector<std::string_view> names(target.programNames.begin(), target.programNames.end());
    if (target.identity) {
        names.insert(names.begin(), *target.identity);
    }
    for (const auto name : names) {
        if (const auto kind = kindOfName(name); kind != ProgramKind::ordinary) {
            return kind;
        }
    }
    if (target.terminalEntry || target.focus == FocusDescription::terminal) {
        return ProgramKind::terminal;
    }
    // An editor or a file manager maps a terminal library for a terminal panel beside its text: a
    // focus the bus describes as text is that text.
    if (target.toolkits && target.toolkits->terminalWidget && target.focus != FocusDescription::text) {
        return ProgramKind::terminal;
    }
    return ProgramKind::ordinary;
}

bool keysMeanCopyAndPaste(const KeyTarget& target) {
    if (AppRulePolicy::isProtectedApp(target.identity)) {
        return false;
    }
    return target.focus == FocusDescription::text && target.toolkits &&
           target.toolkits->textTakesClipboardKeys() && kindOf(target) == ProgramKind::ordinary;
}

bool reaches(const KeyDestination& destination, const std::optional<RunningApplication>& front,
             std::optional<std::int64_t> focusedWindow, std::int32_t selfPID) {
    // A window the road found is known by itself, whoever the window manager says owns it.
    if (destination.window) {
        return focusedWindow == destination.window;
    }
    if (!front || front->pid == selfPID) {
        return false;
    }
    const std::optional<std::string> identity =
        front->bundleID ? std::optional<std::string>(nameKey(*front->bundleID)) : std::nullopt;
    if (identity && *identity == AppRulePolicy::selfBundleIdentifier) {
        return false;
    }
    if (destination.pids.empty() && destination.identities.empty()) {
        return identity.has_value();
    }
    if (std::ranges::find(destination.pids, front->pid) != destination.pids.end()) {
        return true;
    }
    return identity && std::ranges::any_of(destination.identities, [&](const std::string& name) {
               return nameKey(name) == *identity;
           });
}

bool pastesPrimaryWithShiftInsert(std::string_view programOrIdentity) {
    const std::size_t slash = programOrIdentity.rfind('/');
    return listed(
        primaryPasters,
        nameKey(slash == std::string_view::npos ? programOrIdentity : programOrIdentity.substr(slash + 1)));
}

}  // namespace glimmet::SyntheticKeyRule
