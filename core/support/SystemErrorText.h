#pragma once

#include "core/support/BilingualText.h"

namespace glimmet {

// Why a system call failed, as a person reads it in either interface language: the common reasons
// in words of their own, any other as the system words it, with its number.
BilingualText systemErrorText(int errorNumber);

}  // namespace glimmet
