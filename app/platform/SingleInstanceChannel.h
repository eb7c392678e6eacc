#pragma once

#include <functional>
#include <string>
#include <vector>

namespace glimmet {

// How a second start of the program reaches the running one. The instance lock decides who is
// first; this only carries the messages.
class SingleInstanceChannel {
  public:
    struct Handlers {
        // Bring the main window forward.
        std::function<void()> activate;
        // URLs of the program's own scheme that a second start was given, in order.
        std::function<void(std::vector<std::string>)> openURLs;
    };

    virtual ~SingleInstanceChannel() = default;

    // The running instance starts answering; handlers run on the main thread. False when the
    // channel is not available (no session bus), which leaves the program running without it.
    virtual bool listen(Handlers handlers) = 0;

    // A second instance tells the running one: the URLs when there are any, else to come forward.
    // False when the message could not be delivered.
    virtual bool forward(const std::vector<std::string>& urls) = 0;
};

}  // namespace glimmet
