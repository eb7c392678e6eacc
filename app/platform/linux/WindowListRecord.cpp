#include "app/platform/linux/WindowListRecord.h"

#include <utility>

namespace glimmet {

WindowListRecord::WindowListRecord(unsigned long root, unsigned long stackingList,
                                   std::set<unsigned long> windowProperties)
    : root_(root), stackingList_(stackingList), windowProperties_(std::move(windowProperties)) {}

void WindowListRecord::keep(std::optional<std::vector<WindowDescription>> list,
                            const std::vector<unsigned long>& clients,
                            const std::vector<unsigned long>& ancestors) {
    list_ = std::move(list);
    stacking_ = clients;
    clients_ = std::set<unsigned long>(clients.begin(), clients.end());
    ancestors_ = std::set<unsigned long>(ancestors.begin(), ancestors.end());
    ancestors_.erase(root_);
    holds_ = true;
    stackingToConfirm_ = false;
}

void WindowListRecord::drop() {
    holds_ = false;
    stackingToConfirm_ = false;
    list_.reset();
}

bool WindowListRecord::follow(const Notice& notice) {
    if (!holds_) {
        return false;
    }
    if (notice.kind == Notice::Kind::property && notice.window == root_ && notice.atom == stackingList_) {
        stackingToConfirm_ = true;
        return true;
    }
    if (!leavesListAsItWas(notice)) {
        drop();
    }
    return holds_;
}

void WindowListRecord::confirmStacking(const std::vector<unsigned long>& bottomToTop) {
    if (!holds_) {
        return;
    }
    if (bottomToTop != stacking_) {
        drop();
        return;
    }
    stackingToConfirm_ = false;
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
                // The stacking list is confirmed apart; the root's other properties do not count.
                return true;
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
