#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// What tells that a clipboard manager runs beside this program. Every read blocks (the session
// bus, /proc, the X server): never on the main thread.
class ClipboardManagerProbe {
  public:
    virtual ~ClipboardManagerProbe() = default;

    // The names the session bus knows; none when it did not answer in time.
    virtual std::optional<std::vector<std::string>> busNames() = 0;
    // Of `programs` (process names as /proc shows them), those a process of this user runs on this
    // program's display.
    virtual std::vector<std::string> runningOf(const std::vector<std::string>& programs) = 0;
    // Some client owns the X selection CLIPBOARD_MANAGER.
    virtual bool selectionManagerOwned() = 0;
};

}  // namespace glimmet
