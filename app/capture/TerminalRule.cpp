/*
 * Decides from an application's identity or program name how it takes synthetic keys. The name
 * tests compare a whole lower-cased name with fixed tables, and the terminal test goes on to the
 * desktop entry in the catalogue when its table has no match. syntheticKeyProfileFor joins the
 * answers: it asks first whether the program is a terminal and looks at the paste key just for
 * those. Nothing is remembered between calls here, so for one identity an answer can change only
 * with what the catalogue returns.
 */
#include "app/capture/TerminalRule.h"

#include <array>
#include <string_view>

#include "core/support/Utf8.h"

namespace glimmet {

namespace {

// Entries are compared whole with a lower-cased name, so an entry with a capital letter would
// match nothing. Comparing whole names also keeps a short entry such as "st" from matching any
// name that merely contains those letters. The stated size has to follow the list: too many
// entries do not compile, and too few leave empty names at the end.
constexpr std::array<std::string_view, 35> knownTerminals{"xterm",
                                                          "uxterm",
                                                          "koi8rxterm",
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

// The xterm family (its wrappers and the Debian desktop ids) and the rxvt family.
constexpr std::array<std::string_view, 16> primaryPasters{
    "xterm",         "uxterm",        "lxterm",       "koi8rxterm",
    "debian-xterm",  "debian-uxterm", "urxvt",        "urxvtc",
    "urxvtcd",       "urxvt256c",     "urxvt256cc",   "urxvt256c-ml",
    "urxvt256c-mlc", "rxvt",          "rxvt-unicode", "rxvt-unicode-256color"};

// No catalogue lookup backs this list up, unlike the terminal one, so a program has to be named
// here exactly to be recognised. The entry "qemu-system-x86_64", for example, does not cover the
// same emulator under another "qemu-system-" name.
constexpr std::array<std::string_view, 22> otherControlCReaders{"emacs",
                                                                "emacs-gtk",
                                                                "emacs-lucid",
                                                                "emacs-nox",
                                                                "org.gnu.emacs",
                                                                "xemacs",
                                                                "gvim",
                                                                "vim",
                                                                "nvim-qt",
                                                                "neovide",
                                                                "org.remmina.remmina",
                                                                "remmina",
                                                                "virt-viewer",
                                                                "remote-viewer",
                                                                "vncviewer",
                                                                "xtightvncviewer",
                                                                "xfreerdp",
                                                                "virtualboxvm",
                                                                "vmware",
                                                                "org.gnome.boxes",
                                                                "qemu",
                                                                "qemu-system-x86_64"};

}  // namespace

// False means "not in the table" and also covers a missing or empty identity, so it is no proof
// that Control+C copies in that program.
bool readsControlCOtherwise(const std::optional<std::string>& identity) {
    if (!identity || identity->empty()) {
        return false;
    }
    const auto lowered = utf8::asciiLowercased(*identity);
    for (const auto known : otherControlCReaders) {
        if (lowered == known) {
            return true;
        }
    }
    return false;
}

// The table is tried before the catalogue, so a listed terminal is recognised even when it has no
// desktop entry or its entry lacks the category. A missing or empty identity is no terminal, and
// syntheticKeyProfileFor counts on that before it dereferences the identity.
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
    // This finds terminals the table does not list, as long as their desktop entry has the
    // category. No entry means no terminal.
    const auto entry = catalogue.entry(lowered);
    return entry && entry->hasCategory("TerminalEmulator");
}

bool pastesPrimaryWithShiftInsert(std::string_view programOrIdentity) {
    // Only the part after the last slash is compared: "/usr/bin/XTerm" has its last slash at index
    // 8, so the name is "XTerm", lowered to "xterm", which matches. A desktop identity has no
    // slash and is taken whole. Arguments after the program name would prevent a match.
    const std::size_t slash = programOrIdentity.rfind('/');
    const std::string name = utf8::asciiLowercased(
        slash == std::string_view::npos ? programOrIdentity : programOrIdentity.substr(slash + 1));
    for (const auto known : primaryPasters) {
        if (name == known) {
            return true;
        }
    }
    return false;
}

SyntheticKeyProfile syntheticKeyProfileFor(ApplicationCatalogue& catalogue,
                                           const std::optional<std::string>& identity) {
    SyntheticKeyProfile profile;
    profile.isTerminal = isTerminalApplication(catalogue, identity);
    // For a program that is no terminal the paste flag keeps its default, even if primaryPasters
    // lists its name. Inside this branch the identity is known to be present and not empty.
    if (profile.isTerminal) {
        // By its identity, else by the program its desktop entry runs ("debian-xterm" runs xterm).
        profile.pastesPrimaryWithShiftInsert = pastesPrimaryWithShiftInsert(*identity);
        if (!profile.pastesPrimaryWithShiftInsert) {
            const auto entry = catalogue.entry(utf8::asciiLowercased(*identity));
            // An entry that is missing or names no executable gives false, which leaves the
            // program a terminal without the Shift+Insert paste.
            profile.pastesPrimaryWithShiftInsert =
                entry && entry->executable && pastesPrimaryWithShiftInsert(*entry->executable);
        }
    }
    return profile;
}

}  // namespace glimmet
