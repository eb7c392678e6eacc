#pragma once

#include <QIcon>

namespace glimmet {

// The tray icon; a drawn mark when the image is missing. Never null.
QIcon glimmetMenuBarIcon();
// The program's icon for its windows.
QIcon glimmetApplicationIcon();

}  // namespace glimmet
