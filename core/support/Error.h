#pragma once

#include <stdexcept>
#include <string>

namespace glimmet {

// The one base of every error the program throws: what() is the text shown to the user.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& userFacingText) : std::runtime_error(userFacingText) {}
};

}  // namespace glimmet
