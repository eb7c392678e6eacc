#pragma once

#include <chrono>
#include <optional>

namespace glimmet {

// CPU time the calling thread has used so far; none when the system does not tell.
std::optional<std::chrono::nanoseconds> currentThreadCpuTime();

}  // namespace glimmet
