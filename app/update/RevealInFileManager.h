#pragma once

#include <filesystem>

#include "app/platform/URLOpener.h"

namespace glimmet {

// Shows the folder that holds `file` in the desktop's file manager. False when nothing opened it.
bool revealInFileManager(URLOpener& opener, const std::filesystem::path& file);

}  // namespace glimmet
