#include "app/capture/CaptureOffBus.h"

#include <utility>

namespace glimmet {

CaptureOffBus::CaptureOffBus(CaptureEnvironment& environment, SerialQueue& captureQueue, Scheduler& scheduler)
    : environment_(environment), captureQueue_(captureQueue), scheduler_(scheduler) {}

std::optional<SelectionCaptureStage1> CaptureOffBus::read(const SelectionCapturePreflight& preflight) const {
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
    auto known = programs_.servable(*identity, inFront ? preflight.targetPID : std::nullopt);
    if (!known) {
        return std::nullopt;
    }
    SelectionCaptureStage1 stage1;
    stage1.result = std::move(known->result);
    stage1.facts = std::move(known->facts);
    stage1.targetReachable = false;
    return stage1;
}

void CaptureOffBus::note(const SelectionCaptureStage1& stage1) {
    // Each read tells of the program it read, by its own identity: the one in front or the owner of
    // the windows under the gesture.
    if (!stage1.result.pid) {
        return;
    }
    programs_.note(stage1.result.bundleID, stage1.result, stage1.facts, stage1.targetReachable);
}

void CaptureOffBus::checkAside(std::int32_t pid, std::string identity) {
    auto& environment = environment_;
    auto& scheduler = scheduler_;
    std::weak_ptr<int> alive = alive_;
    captureQueue_.async([self = this, pid, identity = std::move(identity), &environment, &scheduler, alive] {
        if (!environment.canReachApplication(pid)) {
            return;
        }
        scheduler.post([self, identity, alive] {
            if (!alive.expired()) {
                self->programs_.forget(identity);
            }
        });
    });
}

}  // namespace glimmet
