#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which application a window belongs to, in the identifiers the rule and compatibility tables use.
namespace glimmet::ApplicationIdentity {

// What a window says about its application; any part may be missing.
struct WindowClues {
    std::optional<std::string> gtkApplicationID = std::nullopt;  // _GTK_APPLICATION_ID
    std::optional<std::string> kdeDesktopFile = std::nullopt;    // _KDE_NET_WM_DESKTOP_FILE
    std::optional<std::string> flatpakID = std::nullopt;         // the sandbox's application name
    std::optional<std::string> wmClass = std::nullopt;           // WM_CLASS, class part
    std::optional<std::string> wmInstance = std::nullopt;        // WM_CLASS, instance part
    std::optional<std::string> processName = std::nullopt;       // /proc/<pid>/comm
};

// A program that guards secrets (password managers, passphrase and authentication prompts, screen
// lockers) whichever clue names it: any clue that names one gives its protected identity. Otherwise
// the first of the GTK, KDE, Flatpak and class clues present, lower-cased (a desktop file without
// ".desktop"), then mapped through the table of well-known Linux identities; none when there is no
// clue.
std::optional<std::string> identify(const WindowClues& clues);

// The protected identity of a program that guards secrets, from any one name it goes by (a desktop
// id, a WM_CLASS part, a process name, cut to 15 characters as the kernel keeps it); none for
// another name.
std::optional<std::string> protectedIdentity(std::string_view name);

// A well-known Linux identity ("google-chrome", "code") as the tables name it ("com.google.chrome",
// "com.microsoft.vscode"; a terminal's or remote viewer's by ProgramIdentities); any other identity
// is returned as given.
std::string wellKnown(std::string_view linuxIdentity);

// The Linux identities the table maps to an identifier (compared without regard to case), in the
// table's order; empty for an identifier it does not know.
std::vector<std::string> linuxIdentities(std::string_view identifier);

}  // namespace glimmet::ApplicationIdentity
