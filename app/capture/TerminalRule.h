#pragma once

#include <optional>
#include <string>

#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

// A terminal emulator reads Control+C as an interrupt, so it never gets a synthetic copy; its
// selection comes from PRIMARY. Known by its desktop entry's TerminalEmulator category or by name.
bool isTerminalApplication(ApplicationCatalogue& catalogue, const std::optional<std::string>& identity);

}  // namespace glimmet
