#include "core/model/ProgramIdentities.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet::ProgramIdentities {

namespace {

using enum ProgramKind;

// A terminal on a terminal library (VTE, qtermwidget, Konsole's part) or with a desktop entry in
// the TerminalEmulator category needs no row: its libraries or its entry tell. Those below draw
// their own terminal.
std::vector<Family> buildFamilies() {
    return {
        // Terminals. xterm, its wrappers and Debian's desktop ids for them, and the rxvt family
        // bind no key to the clipboard.
        {.name = "xterm",
         .kind = terminal,
         .names = {"xterm", "uxterm", "lxterm", "koi8rxterm", "debian-xterm", "debian-uxterm"},
         .pastesPrimaryWithShiftInsert = true},
        {.name = "rxvt",
         .kind = terminal,
         .names = {"urxvt", "urxvtc", "urxvtcd", "urxvt256c", "urxvt256cc", "urxvt256c-ml", "urxvt256c-mlc",
                   "rxvt", "rxvt-unicode", "rxvt-unicode-256color"},
         .pastesPrimaryWithShiftInsert = true},
        {.name = "kitty", .kind = terminal, .identity = "net.kovidgoyal.kitty", .rewritten = {"kitty"}},
        {.name = "Alacritty",
         .kind = terminal,
         .identity = "org.alacritty",
         .rewritten = {"alacritty"},
         .names = {"io.alacritty"}},
        {.name = "WezTerm",
         .kind = terminal,
         .identity = "com.github.wez.wezterm",
         .rewritten = {"org.wezfurlong.wezterm"},
         .names = {"wezterm", "wezterm-gui"}},
        {.name = "Ghostty",
         .kind = terminal,
         .identity = "com.mitchellh.ghostty",
         .rewritten = {"com.mitchellh.ghostty"},
         .names = {"ghostty"}},
        {.name = "foot", .kind = terminal, .names = {"foot", "footclient", "org.codeberg.dnkl.foot"}},
        {.name = "st", .kind = terminal, .names = {"st", "st-256color"}},
        {.name = "cool-retro-term", .kind = terminal, .names = {"cool-retro-term"}},
        {.name = "Terminology", .kind = terminal, .names = {"terminology"}},
        // The terminals of macOS, as settings written there may name them.
        {.name = "Terminal (macOS)", .kind = terminal, .names = {"com.apple.terminal"}},
        {.name = "iTerm2", .kind = terminal, .names = {"com.googlecode.iterm2"}},
        {.name = "Warp", .kind = terminal, .names = {"dev.warp.warp-stable", "dev.warp.warp-preview"}},

        // Editors with their own keys: C-c is a prefix in Emacs; Ctrl+C cancels and Ctrl+V starts a
        // block selection in Vim ("gvim" runs the executable "vim.gtk3").
        {.name = "Emacs",
         .kind = ownKeys,
         .names = {"emacs", "emacs-gtk", "emacs-lucid", "emacs-nox", "org.gnu.emacs", "xemacs"}},
        {.name = "Vim",
         .kind = ownKeys,
         .names = {"gvim", "vim", "vim.gtk3", "vim.gtk", "vim.motif", "vim.athena", "org.vim.vim"}},
        {.name = "Neovim", .kind = ownKeys, .names = {"nvim-qt", "neovide"}},

        // Remote desktops and virtual machine viewers send the keys on to the other machine. Those
        // with an identity are left out of the capture by a fresh install's rules, in this order.
        {.name = "Remmina",
         .kind = remoteViewer,
         .identity = "org.remmina.remmina",
         .spelled = "org.remmina.Remmina",
         .rewritten = {"remmina", "org.remmina.remmina"}},
        {.name = "TigerVNC Viewer",
         .kind = remoteViewer,
         .identity = "xtigervncviewer",
         .rewritten = {"tigervnc viewer", "vncviewer", "xtigervncviewer"}},
        {.name = "VNC viewers", .kind = remoteViewer, .names = {"xtightvncviewer", "xvnc4viewer"}},
        {.name = "Remote Viewer",
         .kind = remoteViewer,
         .identity = "org.virt-manager.virt-viewer",
         .rewritten = {"remote-viewer", "virt-viewer", "org.virt-manager.virt-viewer"}},
        {.name = "Virtual Machine Manager",
         .kind = remoteViewer,
         .identity = "org.virt-manager.virt-manager",
         .rewritten = {"virt-manager", "org.virt_manager.virt-manager", "org.virt-manager.virt-manager"}},
        {.name = "GNOME Boxes",
         .kind = remoteViewer,
         .identity = "org.gnome.boxes",
         .spelled = "org.gnome.Boxes",
         .rewritten = {"gnome-boxes", "org.gnome.boxes"}},
        {.name = "GNOME Connections",
         .kind = remoteViewer,
         .names = {"org.gnome.connections", "gnome-connections"}},
        {.name = "Vinagre", .kind = remoteViewer, .names = {"org.gnome.vinagre", "vinagre"}},
        {.name = "KRDC", .kind = remoteViewer, .names = {"org.kde.krdc", "krdc"}},
        {.name = "FreeRDP",
         .kind = remoteViewer,
         .names = {"xfreerdp", "xfreerdp3", "wlfreerdp", "sdl-freerdp", "sdl-freerdp3"}},
        // Its machines and its manager share one identity.
        {.name = "VirtualBox",
         .kind = remoteViewer,
         .identity = "virtualbox",
         .rewritten = {"virtualbox manager", "virtualbox machine", "virtualboxvm", "virtualbox"}},
        {.name = "VMware", .kind = remoteViewer, .names = {"vmware", "vmplayer"}},
        {.name = "QEMU", .kind = remoteViewer, .names = {"qemu"}, .prefixes = {"qemu-system-"}},
        {.name = "AnyDesk",
         .kind = remoteViewer,
         .identity = "com.anydesk.anydesk",
         .spelled = "com.anydesk.Anydesk",
         .rewritten = {"anydesk", "com.anydesk.anydesk"}},
        {.name = "TeamViewer",
         .kind = remoteViewer,
         .identity = "com.teamviewer.teamviewer",
         .spelled = "com.teamviewer.TeamViewer",
         .rewritten = {"teamviewer", "com.teamviewer.teamviewer"}},
    };
}

// Every name of every family, with its family.
std::map<std::string, const Family*, std::less<>> buildIndex(const std::vector<Family>& all) {
    std::map<std::string, const Family*, std::less<>> index;
    for (const Family& family : all) {
        if (!family.identity.empty()) {
            index.emplace(family.identity, &family);
        }
        for (const auto* list : {&family.rewritten, &family.names}) {
            for (const std::string_view name : *list) {
                index.emplace(name, &family);
            }
        }
    }
    return index;
}

}  // namespace

const std::vector<Family>& families() {
    static const std::vector<Family> all = buildFamilies();
    return all;
}

const Family* familyOf(std::string_view name) {
    static const std::map<std::string, const Family*, std::less<>> index = buildIndex(families());
    const std::string key = utf8::asciiLowercased(unicode::trimWhitespaceAndNewlines(name));
    if (key.empty()) {
        return nullptr;
    }
    if (const auto found = index.find(key); found != index.end()) {
        return found->second;
    }
    const auto& all = families();
    const auto byPrefix = std::ranges::find_if(all, [&](const Family& family) {
        return std::ranges::any_of(family.prefixes,
                                   [&](std::string_view prefix) { return key.starts_with(prefix); });
    });
    return byPrefix == all.end() ? nullptr : &*byPrefix;
}

std::vector<const Family*> remoteViewersWithIdentity() {
    std::vector<const Family*> viewers;
    for (const Family& family : families()) {
        if (family.kind == remoteViewer && !family.identity.empty()) {
            viewers.push_back(&family);
        }
    }
    return viewers;
}

ProgramKind kindOfName(std::string_view name) {
    const Family* family = familyOf(name);
    return family == nullptr ? ordinary : family->kind;
}

}  // namespace glimmet::ProgramIdentities
