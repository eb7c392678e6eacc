#pragma once

#include <string>

#include "app/models/SurfaceTexts.h"
#include "core/config/HotkeyConfig.h"

namespace glimmet {

// What the surfaces say of a hotkey the desktop refused to bind because another program holds it
// (often the window manager: Alt+Space opens its window menu).
namespace HotkeyTakenTexts {

// The hotkey as a person reads it, with "taken" after it when it is.
std::string label(const HotkeyConfig& hotkey, bool taken, const SurfaceTexts& texts);
// One sentence: which key, that another program holds it, that pressing it does nothing here.
std::string explanation(const HotkeyConfig& hotkey, bool palette, const SurfaceTexts& texts);
// The button that records another one.
std::string recordAnother(const SurfaceTexts& texts);

}  // namespace HotkeyTakenTexts

}  // namespace glimmet
