#pragma once

#include <filesystem>

#include "app/platform/URLOpener.h"

namespace glimmet {

// Shows the folder that holds `file` in the desktop's file manager; `shown` (optional) learns
// whether something opened it.
void revealInFileManager(URLOpener& opener, const std::filesystem::path& file,
                         URLOpener::Answer shown = nullptr);

}  // namespace glimmet
