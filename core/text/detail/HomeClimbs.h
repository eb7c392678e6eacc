#pragma once

#include <optional>
#include <string>
#include <string_view>

// Paths that climb out of home, resolved for the danger rules.
namespace glimmet::TextContextDetector {

// A path from home that climbs with ".." ("~/..", "$HOME/../u", "~/x/.."), resolved as far as the
// text tells: home's own folders are /home and the user's name, written "~" when the path ends in
// home. Absent when no such path occurs.
std::optional<std::string> homeClimbsResolved(std::string_view text);

}  // namespace glimmet::TextContextDetector
