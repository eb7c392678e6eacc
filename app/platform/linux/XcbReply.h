#pragma once

#include <cstdlib>
#include <memory>

namespace glimmet {

// What xcb hands back (a reply, an event) is the caller's to free.
struct XcbFree {
    void operator()(void* memory) const { std::free(memory); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

}  // namespace glimmet
