#pragma once

#include <functional>
#include <optional>
#include <ostream>

#include "core/update/UpdateValidationError.h"

namespace glimmet {

// Readable failures: the kind's number and the English message.
inline void PrintTo(const UpdateValidationError& error, std::ostream* os) {
    *os << "#" << static_cast<int>(error.kind()) << " " << error.localizedDescription(false);
}

// What a check threw, or nothing.
inline std::optional<UpdateValidationError> thrownUpdateError(const std::function<void()>& check) {
    try {
        check();
    } catch (const UpdateValidationError& error) {
        return error;
    }
    return std::nullopt;
}

}  // namespace glimmet
