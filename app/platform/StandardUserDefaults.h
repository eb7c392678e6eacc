#pragma once

#include <memory>

#include "app/platform/UserDefaults.h"

namespace glimmet {

// The process-wide store that code without an owner at hand reads (the string lookup). Until one
// is installed it is an empty in-memory store. Safe to use from any thread.
std::shared_ptr<UserDefaults> standardUserDefaults();
// Installs `defaults`; none puts an empty in-memory store back.
void setStandardUserDefaults(std::shared_ptr<UserDefaults> defaults);

}  // namespace glimmet
