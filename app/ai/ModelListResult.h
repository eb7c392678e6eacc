#pragma once

#include <exception>
#include <string>
#include <vector>

namespace glimmet {

// The models an endpoint offers (never empty on success), or the error that ended the listing.
struct ModelListResult {
    std::vector<std::string> models;
    std::exception_ptr error;  // AIChatError or RequestCancelled; null on success

    bool ok() const { return !error; }
};

}  // namespace glimmet
