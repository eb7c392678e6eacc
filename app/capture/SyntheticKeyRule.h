#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/ProcessToolkits.h"
#include "app/platform/WorkspacePort.h"
#include "core/model/ProgramIdentities.h"

namespace glimmet {

// How the accessibility bus describes the element that holds the keyboard focus.
enum class FocusDescription {
    // The bus said nothing of it (the program is off the bus, or its read failed or ran out).
    unknown,
    // A text: a field, a text area, a document, a page.
    text,
    // A terminal widget.
    terminal,
    // Anything else: a panel, a drawing area, a button.
    other,
};

// What is known of the program a synthetic key would reach.
struct KeyTarget {
    // Its application identity (see ApplicationIdentity).
    std::optional<std::string> identity{};
    // The names its process runs under (see ProcessFacts), lower-cased.
    std::vector<std::string> programNames{};
    // What its mapped libraries tell; none when they could not be read.
    std::optional<ProcessToolkits> toolkits{};
    // Its desktop entry names it a terminal emulator; false as well while the entries are not known.
    bool terminalEntry = false;
    FocusDescription focus = FocusDescription::unknown;
};

// The program a synthetic key is meant for: the one whose selection or window the road found.
struct KeyDestination {
    // Its processes.
    std::vector<std::int32_t> pids;
    // The application identities it goes by (see ApplicationIdentity); case aside.
    std::vector<std::string> identities;
    // The one window of it the key is for; none: any window of it.
    std::optional<std::int64_t> window;

    bool operator==(const KeyDestination&) const = default;
};

// The one rule for the program's own Ctrl+C, Ctrl+X and Ctrl+V in another program: every road
// that would type one (the capture's last resort, copy, cut, paste, a replacement through paste)
// asks it, and types none without its yes. Pure; any thread.
namespace SyntheticKeyRule {

// What the program is, by every name it goes by, its desktop entry and its libraries; the one
// answer to "is it a terminal", which the capture's preflight asks too with what it knows then.
ProgramKind kindOf(const KeyTarget& target);

// The kind one name alone tells (an identity, a window class, a command or executable name), by
// the table of ProgramIdentities. Case and surrounding blanks aside.
using ProgramIdentities::kindOfName;

// True only with positive evidence that the keys copy, cut and paste where the focus is: a GTK,
// Qt, LibreOffice, Gecko or Chromium-engine program whose focused element the bus describes as
// text, which is no terminal, no editor with its own keys, no remote viewer and guards no secret.
bool keysMeanCopyAndPaste(const KeyTarget& target);

// Whether a key typed now reaches `destination`: its window holds the focus where it names one,
// else the program in front, never this one, is one of its processes or goes by one of its
// identities. A destination that names nothing is any other program known by an identity.
bool reaches(const KeyDestination& destination, const std::optional<RunningApplication>& front,
             std::optional<std::int64_t> focusedWindow, std::int32_t selfPID);

// xterm and the rxvt family bind no key to the clipboard (Ctrl+Shift+V does nothing there): they
// paste PRIMARY with Shift+Insert. Takes a program path or name, or an application identity.
bool pastesPrimaryWithShiftInsert(std::string_view programOrIdentity);

}  // namespace SyntheticKeyRule
}  // namespace glimmet
