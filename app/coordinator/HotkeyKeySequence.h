#pragma once

#include <QKeySequence>

#include "core/config/HotkeyConfig.h"

namespace glimmet {

// The window shortcut of a stored hotkey: Command is Ctrl, Option Alt, Control Super (Qt's Meta),
// as the global hotkeys bind them. Empty for a key Qt has no name for.
QKeySequence hotkeyKeySequence(const HotkeyConfig& hotkey);

}  // namespace glimmet
