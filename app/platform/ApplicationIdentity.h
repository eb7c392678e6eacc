#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which application a window belongs to, in the identifiers the rule and compatibility tables use.
namespace glimmet::ApplicationIdentity {

// What a window says about its application; any part may be missing.
struct WindowClues {
    std::optional<std::string> gtkApplicationID;  // _GTK_APPLICATION_ID
    std::optional<std::string> kdeDesktopFile;    // _KDE_NET_WM_DESKTOP_FILE
    std::optional<std::string> flatpakID;         // the sandbox's application name
    std::optional<std::string> wmClass;           // WM_CLASS, class part
};

// The first clue present, lower-cased (a desktop file without ".desktop"), then mapped through the
// table of well-known Linux identities; none when there is no clue.
std::optional<std::string> identify(const WindowClues& clues);

// A well-known Linux identity ("google-chrome", "code") as the tables name it ("com.google.chrome",
// "com.microsoft.vscode"); any other identity is returned as given.
std::string wellKnown(std::string_view linuxIdentity);

// The Linux identities the table maps to an identifier (compared without regard to case), in the
// table's order; empty for an identifier it does not know.
std::vector<std::string> linuxIdentities(std::string_view identifier);

}  // namespace glimmet::ApplicationIdentity
