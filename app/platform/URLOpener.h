#pragma once

#include <string>

namespace glimmet {

// Hands a URL to the desktop's handler for its scheme (the browser for web links). Main thread.
class URLOpener {
  public:
    virtual ~URLOpener() = default;
    // True when a handler took the URL; false for a scheme nobody handles or a refused launch.
    virtual bool open(const std::string& url) = 0;
    // Whether an application is registered for the URL's scheme; nothing is opened.
    virtual bool canOpen(const std::string& url) = 0;
};

}  // namespace glimmet
