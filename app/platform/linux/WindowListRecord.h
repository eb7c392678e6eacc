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

    // `stackingList`: the root's property the list rests on (_NET_CLIENT_LIST_STACKING);
    // `windowProperties`: those of a listed window (its state, type, opacity, frame extents,
    // process, class).
    WindowListRecord(unsigned long root, unsigned long stackingList,
                     std::set<unsigned long> windowProperties);

    // A list as a read gave it and the windows that read rested on: every window of the stacking
    // list (bottom to top, as the root states it), listed or not, and the windows above each up to
    // the root.
    void keep(std::optional<std::vector<WindowDescription>> list, const std::vector<unsigned long>& clients,
              const std::vector<unsigned long>& ancestors);
    // False when the notice drops the record (or it held none). A new stacking list leaves it to be
    // confirmed: the window manager writes it again on every raise, mostly as it was (a click in a
    // window in front writes it at the button's release, just before the capture asks).
    bool follow(const Notice& notice);
    // The stacking list as the root states it now, read after the notice: the record holds again
    // when it is the one the list was read with, and is dropped otherwise.
    void confirmStacking(const std::vector<unsigned long>& bottomToTop);
    void drop();

    // It answers for the list: kept, and no new stacking list to confirm.
    bool holds() const { return holds_ && !stackingToConfirm_; }
    // Kept, but a new stacking list is to be read before it answers again.
    bool awaitsStacking() const { return holds_ && stackingToConfirm_; }
    // The list kept; meaningful only while it holds.
    const std::optional<std::vector<WindowDescription>>& list() const { return list_; }

  private:
    bool leavesListAsItWas(const Notice& notice) const;

    const unsigned long root_;
    const unsigned long stackingList_;
    const std::set<unsigned long> windowProperties_;
    std::vector<unsigned long> stacking_;
    std::set<unsigned long> clients_;
    std::set<unsigned long> ancestors_;
    std::optional<std::vector<WindowDescription>> list_;
    bool holds_ = false;
    bool stackingToConfirm_ = false;
};

}  // namespace glimmet
