#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace glimmet {

// A key binding as toolkits write it ("<Control>x", "n;;<Primary><Shift>X") as a command
// character and the modifier bits beside the command key (0: the plain combination).
struct AtspiMenuShortcut {
    std::string character;
    std::int64_t modifiers = 0;
};
std::optional<AtspiMenuShortcut> atspiParseKeyBinding(const std::string& binding);

}  // namespace glimmet
