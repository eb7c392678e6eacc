#pragma once

#include <functional>
#include <string>

namespace glimmet {

// Hands a URL to the desktop's handler for its scheme (the browser for web links). Main thread.
// Asking the desktop for a handler takes a while, so answers come back later: once, on the main
// thread, possibly before the call returns; never after the opener is gone.
class URLOpener {
  public:
    using Answer = std::function<void(bool)>;

    virtual ~URLOpener() = default;
    // True when a handler took the URL; false for a scheme nobody handles or a refused launch.
    virtual void open(const std::string& url, Answer opened) = 0;
    // Whether an application is registered for the URL's scheme; nothing is opened.
    virtual void canOpen(const std::string& url, Answer handled) = 0;
};

}  // namespace glimmet
