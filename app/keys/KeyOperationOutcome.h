#pragma once

#include <exception>
#include <string>

#include "app/keys/KeyAccount.h"

namespace glimmet {

// How a save or removal of an API key ended, as the settings pages report it.
struct KeyOperationOutcome {
    enum class Kind {
        // Stored, or removed; `location` says where the key is now.
        done,
        // `message` is the store's error text; `error` the error itself, for the interface's language.
        failed,
        // The keyring has not answered within the time limit (behind an unlock prompt, or hung);
        // the real outcome is reported when it comes.
        unanswered,
    };
    Kind kind = Kind::done;
    KeyLocation location = KeyLocation::none;
    std::string message;
    std::exception_ptr error;
};

}  // namespace glimmet
