#pragma once

#include <optional>
#include <string>

#include "core/model/SettingsEnums.h"

// The texts of the terminal drawer: the installed line of the chosen terminal and how Glimmet
// drives it on this desktop.
namespace glimmet::TerminalDrawerModel {

// Which program runs the commands of the chosen terminal (`program`: its name), or that none is
// installed.
std::string statusText(TerminalApp app, const std::optional<std::string>& program, bool isChineseUI);
// How commands reach the chosen terminal here: the desktop's terminal (also for the former default,
// which Linux lacks) opens a window of its own, kitty takes them over its remote control, the
// others by a paste.
std::string deliveryNote(TerminalApp app, bool isChineseUI);

}  // namespace glimmet::TerminalDrawerModel
