#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace glimmet {

// How each terminal program is told to run a program of ours in its new window: the one table of
// their command lines. Every form hands the program and its arguments over word for word; a
// terminal that reads one command line of its own gets the words quoted so that its split gives
// them back unchanged.
class TerminalCommandForms {
  public:
    struct Launch {
        std::vector<std::string> arguments;
        // The program may end at once with status 0 once another of its processes (a server it
        // asked) opened the window: then its status says whether the window came.
        bool handsOff = false;
        bool operator==(const Launch&) const = default;
    };

    // `programPath`: the terminal's real file (links followed); `command`: the program to run in
    // the window, then its arguments. A terminal not in the table takes the form every desktop's
    // terminal must take (`-e` and the words after it, as xterm does).
    static Launch of(std::string_view programPath, const std::vector<std::string>& command);

    // Whether the table has a form of its own for the terminal at `programPath`.
    static bool knows(std::string_view programPath);

    // The words in single quotes where needed, as a POSIX shell and GLib's argument split read them.
    static std::string quotedWords(const std::vector<std::string>& words);
};

}  // namespace glimmet
