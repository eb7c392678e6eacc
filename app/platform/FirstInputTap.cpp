#include "app/platform/FirstInputTap.h"

#include <utility>

namespace glimmet {

bool FirstInputTap::startMain(Handler handler) {
    return tap_.startMain([this, handler = std::move(handler)](const InputEvent& event) {
        if (onFirstInput_) {
            // Moved out first: the handler may start the tap again.
            const std::function<void()> first = std::exchange(onFirstInput_, nullptr);
            first();
        }
        if (handler) {
            handler(event);
        }
    });
}

}  // namespace glimmet
