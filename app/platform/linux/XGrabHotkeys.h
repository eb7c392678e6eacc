#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "app/platform/GlobalHotkeys.h"

namespace glimmet {

// Global hotkeys on X11: XGrabKey on the root window for each combination, once for every
// Caps Lock / NumLock state; a BadAccess means another program holds the combination.
class XGrabHotkeys final : public GlobalHotkeys {
  public:
    XGrabHotkeys();
    ~XGrabHotkeys() override;

    bool installHandler(Handler handler) override;
    void removeHandler() override;
    void installDownHandler(DownHandler handler) override { downHandler_ = std::move(handler); }
    std::optional<Registration> registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                               Identifier identifier) override;
    void unregisterHotkey(Registration registration) override;

  private:
    struct Connection;
    struct Grab {
        unsigned int keycode = 0;
        unsigned int modifiers = 0;
        Identifier identifier;
    };
    bool open();
    void readEvents();
    void ungrab(const Grab& grab);

    std::unique_ptr<Connection> connection_;
    Handler handler_;
    DownHandler downHandler_;
    std::map<Registration, Grab> grabs_;
    Registration next_ = 1;
    // The key held down, so that auto-repeat does not fire the hotkey again.
    unsigned int heldKeycode_ = 0;
    // The registrations the held key pressed, reported when it goes up, and the server time of
    // that press.
    std::vector<Identifier> pressed_;
    unsigned long pressTime_ = 0;
};

}  // namespace glimmet
