#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace glimmet {

// The desktop's own dialog for a file to open or a name to save under, shown by another program
// (the desktop's portal) in the desktop's look. Main thread; `choose` returns at once and the
// answer comes later on the main thread, unless the chooser is gone by then.
class FileChooser {
  public:
    struct Filter {
        std::string name;
        // Shell-style patterns such as "*.json".
        std::vector<std::string> patterns;
    };

    struct Request {
        std::string title = {};
        bool saving = false;
        // Several files to open.
        bool multiple = false;
        std::vector<Filter> filters = {};
        // The name a save starts with.
        std::string proposedName = {};
        // The absolute folder it opens in.
        std::string folder = {};
        std::string acceptLabel = {};
        // The X window it is modal over; 0: none.
        std::uint64_t parentWindow = 0;
    };

    struct Answer {
        enum class Kind {
            // `paths` holds absolute local paths.
            chosen,
            // Cancelled, or ended some other way: nothing to do.
            dismissed,
            // The person chose something that is no file on this computer.
            notLocal,
            // The desktop has no such dialog, or it did not answer: the program shows its own.
            unavailable,
        };
        Kind kind = Kind::unavailable;
        std::vector<std::string> paths = {};
    };

    virtual ~FileChooser() = default;
    virtual void choose(const Request& request, std::function<void(Answer)> done) = 0;
};

}  // namespace glimmet
