#pragma once

#include <string_view>

namespace glimmet {

// Where reminders go: the desktop's task list service, asked once at start off the main thread.
// Every surface (overview, actions page, drawer, settings, capsule, palette) shows this one state.
enum class RemindersServiceState {
    checking,   // asked, no answer yet
    available,  // the service answered with lists to write to
    noLists,    // the service answered, but has no task list
    notFound,   // nothing answered: the service is not installed (or cannot start)
};

// The local dictionary server behind the Dictionary button, asked at start and when a page that
// shows it opens, off the main thread.
enum class DictionaryServiceState {
    checking,      // asked, no answer yet
    running,       // dictd answers on its port
    stopped,       // dictd is installed but does not answer: it is not running
    notInstalled,  // no dictd on this system
};

// The command that starts an installed dictd, and the one that installs it with its English
// dictionaries (Debian and its derivatives).
inline constexpr std::string_view dictdStartCommand = "sudo service dictd start";
inline constexpr std::string_view dictdInstallCommand = "sudo apt install dictd dict-gcide dict-wn";

}  // namespace glimmet
