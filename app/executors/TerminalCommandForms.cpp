#include "app/executors/TerminalCommandForms.h"

#include <array>

namespace glimmet {

namespace {

enum class Shape {
    // The options, then each word as an argument of its own.
    words,
    // The options, then one argument: the words quoted, which the terminal splits again.
    quotedLine,
};

struct Form {
    std::string_view program;
    Shape shape;
    std::array<std::string_view, 3> options;
    bool handsOff;
};

constexpr std::string_view none{};

// By the terminal's file name. Debian's `….wrapper` scripts (GNOME Terminal's, Xfce's, MATE's)
// exist to take `-e` and its words, the default below; GNOME Terminal's waits for its window.
constexpr std::array forms{
    Form{"xterm", Shape::words, {"-e", none, none}, false},
    Form{"uxterm", Shape::words, {"-e", none, none}, false},
    Form{"lxterm", Shape::words, {"-e", none, none}, false},
    Form{"koi8rxterm", Shape::words, {"-e", none, none}, false},
    Form{"urxvt", Shape::words, {"-e", none, none}, false},
    Form{"rxvt-unicode", Shape::words, {"-e", none, none}, false},
    // The client asks the urxvtd daemon for the window and ends.
    Form{"urxvtc", Shape::words, {"-e", none, none}, true},
    Form{"urxvtcd", Shape::words, {"-e", none, none}, true},
    // Fedora's 256-colour builds of urxvt and of its client.
    Form{"urxvt256c", Shape::words, {"-e", none, none}, false},
    Form{"urxvt256c-ml", Shape::words, {"-e", none, none}, false},
    Form{"urxvt256cc", Shape::words, {"-e", none, none}, true},
    Form{"urxvt256c-mlc", Shape::words, {"-e", none, none}, true},
    // Asks its server over D-Bus and ends.
    Form{"gnome-terminal", Shape::words, {"--", none, none}, true},
    Form{"mate-terminal", Shape::words, {"-x", none, none}, true},
    // -e catches every word after it; a running Konsole may be asked for the window.
    Form{"konsole", Shape::words, {"-e", none, none}, true},
    Form{"xfce4-terminal", Shape::words, {"-x", none, none}, true},
    // Joins the words after -e with blanks and splits the line again: one quoted line instead.
    Form{"tilix", Shape::quotedLine, {"-e", none, none}, true},
    // Refuses -e's words ("unrecognized arguments"); -x takes them. Without D-Bus (-u), since a
    // running Terminator asked over it may drop the command and still end with 0.
    Form{"terminator", Shape::words, {"-u", "-x", none}, false},
    // The words follow the options; --single-instance hands them to a running kitty.
    Form{"kitty", Shape::words, {none, none, none}, true},
    Form{"alacritty", Shape::words, {"-e", none, none}, false},
    Form{"st", Shape::words, {"-e", none, none}, false},
    Form{"qterminal", Shape::words, {"-e", none, none}, false},
    // A running LXTerminal is asked for the window over its socket.
    Form{"lxterminal", Shape::words, {"-e", none, none}, true},
    // -e takes one line that sakura splits itself.
    Form{"sakura", Shape::quotedLine, {"-e", none, none}, false},
    // May ask a running WezTerm for the window.
    Form{"wezterm", Shape::words, {"start", "--", none}, true},
    Form{"foot", Shape::words, {"--", none, none}, false},
    Form{"footclient", Shape::words, {"--", none, none}, false},
};

constexpr Form policyForm{"", Shape::words, {"-e", none, none}, false};

const Form& formOf(std::string_view programPath) {
    const std::size_t slash = programPath.rfind('/');
    const std::string_view file =
        slash == std::string_view::npos ? programPath : programPath.substr(slash + 1);
    for (const Form& form : forms) {
        if (form.program == file) {
            return form;
        }
    }
    return policyForm;
}

bool needsQuotes(std::string_view word) {
    if (word.empty()) {
        return true;
    }
    for (const char c : word) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '.' || c == '-' || c == '_' || c == '=' || c == ',' || c == ':' ||
                           c == '+' || c == '@';
        if (!plain) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string TerminalCommandForms::quotedWords(const std::vector<std::string>& words) {
    std::string line;
    for (const std::string& word : words) {
        if (!line.empty()) {
            line += ' ';
        }
        if (!needsQuotes(word)) {
            line += word;
            continue;
        }
        line += '\'';
        for (const char c : word) {
            // A quote ends the quoted part, stands escaped, and opens the next.
            line += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        line += '\'';
    }
    return line;
}

bool TerminalCommandForms::knows(std::string_view programPath) {
    return &formOf(programPath) != &policyForm;
}

TerminalCommandForms::Launch TerminalCommandForms::of(std::string_view programPath,
                                                      const std::vector<std::string>& command) {
    const Form& form = formOf(programPath);
    Launch launch;
    launch.handsOff = form.handsOff;
    for (const std::string_view option : form.options) {
        if (!option.empty()) {
            launch.arguments.emplace_back(option);
        }
    }
    if (form.shape == Shape::quotedLine) {
        launch.arguments.push_back(quotedWords(command));
    } else {
        launch.arguments.insert(launch.arguments.end(), command.begin(), command.end());
    }
    return launch;
}

}  // namespace glimmet
