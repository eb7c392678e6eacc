#pragma once

#include <optional>
#include <string>

namespace glimmet::XDisplay {

// Why no X display can be used, or nothing when one answers.
std::optional<std::string> unavailableReason();

}  // namespace glimmet::XDisplay
