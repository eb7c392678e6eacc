#include "app/platform/linux/WindowListRecord.h"

#include <utility>

namespace glimmet {

WindowListRecord::WindowListRecord(unsigned long root, std::set<unsigned long> rootProperties,
                                   std::set<unsigned long> windowProperties)
    : root_(root),
      rootProperties_(std::move(rootProperties)),
      windowProperties_(std::move(windowProperties)) {}

void WindowListRecord::keep(std::optional<std::vector<WindowDescription>> list,
                            const std::vector<unsigned long>& clients,
                            const std::vector<unsigned long>& ancestors) {
    list_ = std::move(list);
    clients_ = std::set<unsigned long>(clients.begin(), clients.end());
    ancestors_ = std::set<unsigned long>(ancestors.begin(), ancestors.end());
    ancestors_.erase(root_);
    holds_ = true;
}

void WindowListRecord::drop() {
    holds_ = false;
    list_.reset();
}

bool WindowListRecord::follow(const Notice& notice) {
    if (holds_ && !leavesListAsItWas(notice)) {
        drop();
    }
    return holds_;
}

bool WindowListRecord::leavesListAsItWas(const Notice& notice) const {
    using Kind = Notice::Kind;
    const auto watched = [this](unsigned long window) {
        return clients_.contains(window) || ancestors_.contains(window);
    };
    switch (notice.kind) {
        case Kind::other:
            // Client messages to the root, keyboard mappings: nothing of the windows' own.
            return true;
        case Kind::error:
            // A request about a window that went away meanwhile: the notices that tell how may be
            // lost with it.
            return false;
        case Kind::property:
            if (notice.window == root_) {
                return !rootProperties_.contains(notice.atom);
            }
            // A frame's properties are not read; a window watched no more (it left the list) shows
            // nothing until the stacking list names it again.
            return !clients_.contains(notice.window) || !windowProperties_.contains(notice.atom);
        case Kind::create:
            // A new window is not listed, nor shown, before the window manager lists it.
            return true;
        default:
            break;
    }
    if (notice.event == root_) {
        // A child of the root: a frame of a listed window (moved, restacked, shown, gone) changes
        // the list; any other (a menu, a tooltip, the capsule) does not.
        return !watched(notice.window);
    }
    // A watched window's own change of place, map state or parent; or a notice from a window the
    // record does not know, which it cannot place.
    return false;
}

}  // namespace glimmet
