#pragma once

#include <optional>
#include <set>
#include <vector>

#include "app/platform/WorkspacePort.h"

namespace glimmet {

// The window list as a read of the server last gave it, kept while the X notices delivered since
// leave it as it was: the windows of the client stacking list and the windows between each of them
// and the root (frames, a toolkit's wrappers) are watched; a notice about any of them that can
// change what the list reports (its order, a box, a state, the map state, the owner) drops the
// record, and the next list is read afresh. Notices about other windows (menus, tooltips, the
// capsule: the window manager lists none of them) and about other properties (titles, user times,
// the active window) leave it as it is. No X here: a notice is its kind and its windows.
class WindowListRecord {
  public:
    struct Notice {
        enum class Kind {
            property,
            create,
            destroy,
            map,
            unmap,
            configure,
            gravity,
            circulate,
            reparent,
            error,
            other
        };
        Kind kind = Kind::other;
        // The window whose event mask delivered it: the root for its children's changes and its
        // own properties, the window itself for a watched window's own.
        unsigned long event = 0;
        // The window it is about.
        unsigned long window = 0;
        // The property, for a property notice.
        unsigned long atom = 0;
    };

    // `rootProperties`: the root's properties the list rests on (the stacking list);
    // `windowProperties`: those of a listed window (its state, type, opacity, frame extents,
    // process, class).
    WindowListRecord(unsigned long root, std::set<unsigned long> rootProperties,
                     std::set<unsigned long> windowProperties);

    // A list as a read gave it and the windows that read rested on: every window of the stacking
    // list, listed or not, and the windows above each up to the root.
    void keep(std::optional<std::vector<WindowDescription>> list, const std::vector<unsigned long>& clients,
              const std::vector<unsigned long>& ancestors);
    // False when the notice drops the record (or it held none).
    bool follow(const Notice& notice);
    void drop();

    bool holds() const { return holds_; }
    // The list kept; meaningful only while it holds.
    const std::optional<std::vector<WindowDescription>>& list() const { return list_; }

  private:
    bool leavesListAsItWas(const Notice& notice) const;

    const unsigned long root_;
    const std::set<unsigned long> rootProperties_;
    const std::set<unsigned long> windowProperties_;
    std::set<unsigned long> clients_;
    std::set<unsigned long> ancestors_;
    std::optional<std::vector<WindowDescription>> list_;
    bool holds_ = false;
};

}  // namespace glimmet
