#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "app/platform/ClipboardManagerProbe.h"
#include "app/platform/linux/X11SelectionOwner.h"

namespace glimmet {

// The session bus's names (the program's Qt session bus, asked with a bound), this user's
// processes under /proc that run on the program's display, and the owner of CLIPBOARD_MANAGER on
// a display connection of its own. Blocking; one thread at a time.
class DesktopClipboardManagerProbe final : public ClipboardManagerProbe {
  public:
    static constexpr std::chrono::milliseconds busLimit{300};

    // `display`: the X display the program runs on ($DISPLAY).
    explicit DesktopClipboardManagerProbe(std::string display, std::filesystem::path procRoot = "/proc");

    std::optional<std::vector<std::string>> busNames() override;
    std::vector<std::string> runningOf(const std::vector<std::string>& programs) override;
    bool selectionManagerOwned() override;

    // The display a DISPLAY value names, without its screen: ":0.0" and ":0" are one display.
    static std::string displayOf(std::string_view value);

  private:
    const std::string display_;
    const std::filesystem::path procRoot_;
    X11SelectionOwner owner_;
};

}  // namespace glimmet
