// The selection coordinator's side of the programs off the accessibility bus: a gesture in one is
// served from its last read, and the bus is asked aside whether it knows the program now.
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"

namespace glimmet {

std::optional<SelectionCoordinator::Stage1> SelectionCoordinator::readOffBus(
    const Preflight& preflight) const {
    // The program a gesture is in is the one whose windows it began and ended in (the bus read
    // looks at the windows under it, which may be another program's: one that did not take the
    // focus, a prompt above), whichever the desktop has in front yet; a hotkey's is the one in front.
    std::optional<std::string> identity = preflight.bundleID;
    if (preflight.mousePointAX) {
        identity = preflight.pointedIdentity;
        if (preflight.secondaryMousePointAX && preflight.dragStartIdentity != identity) {
            return std::nullopt;
        }
    }
    if (!identity) {
        return std::nullopt;
    }
    const bool inFront = identity == preflight.bundleID && preflight.targetPID;
    auto known = offBus_.servable(*identity, inFront ? preflight.targetPID : std::nullopt);
    if (!known) {
        return std::nullopt;
    }
    Stage1 stage1;
    stage1.result = std::move(known->result);
    stage1.facts = std::move(known->facts);
    stage1.targetReachable = false;
    return stage1;
}

void SelectionCoordinator::noteBusPresence(const Run& run) {
    // Each read tells of the program it read, by its own identity: the one in front or the owner of
    // the windows under the gesture.
    const auto& stage1 = run.stage1;
    if (!stage1.result.pid) {
        return;
    }
    offBus_.note(stage1.result.bundleID, stage1.result, stage1.facts, stage1.targetReachable);
}

void SelectionCoordinator::checkBusPresenceAside(std::int32_t pid, std::string identity) {
    auto& environment = services_.environment;
    auto& scheduler = services_.scheduler;
    std::weak_ptr<int> alive = alive_;
    services_.captureQueue.async(
        [self = this, pid, identity = std::move(identity), &environment, &scheduler, alive] {
            if (!environment.canReachApplication(pid)) {
                return;
            }
            scheduler.post([self, identity, alive] {
                if (!alive.expired()) {
                    self->offBus_.forget(identity);
                }
            });
        });
}

}  // namespace glimmet
