// The selection coordinator's side of the programs off the accessibility bus: a gesture in one is
// served from its last read, and the bus is asked aside whether it knows the program now.
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionCoordinator.h"

namespace glimmet {

std::optional<SelectionCoordinator::Stage1> SelectionCoordinator::readOffBus(
    const Preflight& preflight) const {
    if (!preflight.targetPID) {
        return std::nullopt;
    }
    const auto* known = offBus_.servable(*preflight.targetPID, preflight.bundleID);
    if (known == nullptr) {
        return std::nullopt;
    }
    // The bus read looks at the windows under the gesture, which may be another program's (one
    // that did not take the focus, a prompt above): only a gesture in the program's own windows
    // skips it.
    if (preflight.mousePointAX &&
        (preflight.pointedIdentity != preflight.bundleID ||
         (preflight.secondaryMousePointAX && preflight.dragStartIdentity != preflight.bundleID))) {
        return std::nullopt;
    }
    Stage1 stage1;
    stage1.result = known->result;
    stage1.facts = known->facts;
    stage1.targetReachable = false;
    return stage1;
}

void SelectionCoordinator::noteBusPresence(const Run& run) {
    const auto& preflight = run.preflight;
    const auto& stage1 = run.stage1;
    if (!preflight.targetPID || !samePID(stage1.result.pid, preflight.targetPID)) {
        return;
    }
    offBus_.note(*preflight.targetPID, preflight.bundleID, stage1.result, stage1.facts,
                 stage1.targetReachable);
}

void SelectionCoordinator::checkBusPresenceAside(std::int32_t pid) {
    auto& environment = services_.environment;
    auto& scheduler = services_.scheduler;
    std::weak_ptr<int> alive = alive_;
    services_.captureQueue.async([self = this, pid, &environment, &scheduler, alive] {
        if (!environment.canReachApplication(pid)) {
            return;
        }
        scheduler.post([self, pid, alive] {
            if (!alive.expired()) {
                self->offBus_.forget(pid);
            }
        });
    });
}

}  // namespace glimmet
