#pragma once

#include <string>

#include "core/model/SettingsEnums.h"

// The texts of the terminal drawer: the installed line of the chosen terminal and how Glimmet
// drives it on this desktop.
namespace glimmet::TerminalDrawerModel {

std::string statusText(TerminalApp app, bool installed, bool isChineseUI);
// How commands reach the chosen terminal here: iTerm2 does not exist, the system terminal opens a
// window of its own, kitty takes them over its remote control, the others by a paste.
std::string deliveryNote(TerminalApp app, bool isChineseUI);

}  // namespace glimmet::TerminalDrawerModel
