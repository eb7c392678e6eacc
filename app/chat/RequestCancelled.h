#pragma once

#include <exception>

namespace glimmet {

// The outcome of a request that its caller cancelled. It is no failure to show: callers that
// report errors test for it first and show their own fixed text, or nothing.
class RequestCancelled : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace glimmet
