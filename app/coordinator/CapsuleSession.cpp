/*
 * Holds a selection, its plan, one Run and a streaming flag. The Run is shared with whoever began
 * it, so calling it off means setting a flag that a late answer can still read after the session
 * has let go.
 */
#include "app/coordinator/CapsuleSession.h"

#include <utility>

#include "app/platform/Scheduler.h"

namespace glimmet {

CapsuleSession::~CapsuleSession() {
    if (run_) {
        run_->cancelled = true;
    }
}

void CapsuleSession::show(const SelectionContext& context, const ActionBarPlan& plan) {
    context_ = context;
    plan_ = plan;
}

void CapsuleSession::setContext(const std::optional<SelectionContext>& context) {
    context_ = context;
}

bool CapsuleSession::replan(const ActionBarPlan& plan) {
    if (plan.isEmpty() || (plan_ && plan == *plan_)) {
        return false;
    }
    plan_ = plan;
    return true;
}

void CapsuleSession::forget() {
    context_.reset();
    plan_.reset();
}

const SelectionContext& CapsuleSession::freshest(const SelectionContext& captured) const {
    return holds(captured.id) ? *context_ : captured;
}

std::shared_ptr<CapsuleSession::Run> CapsuleSession::beginRun(bool bringsAnotherProgramForward) {
    run_ = std::make_shared<Run>();
    run_->bringsAnotherProgramForward = bringsAnotherProgramForward;
    return run_;
}

bool CapsuleSession::runIsUnansweredHandOff() const {
    return run_ && run_->bringsAnotherProgramForward && !run_->answered;
}

void CapsuleSession::cancelRun() {
    if (!run_) {
        return;
    }
    // The flag is set before the pointer is dropped, because another holder may keep the Run
    // alive.
    run_->cancelled = true;
    run_->delayedStep.reset();
    run_.reset();
}

std::shared_ptr<CapsuleSession::Run> CapsuleSession::setAsideHandOff() {
    if (run_ && run_->bringsAnotherProgramForward) {
        // Empties run_ without setting cancelled, so a cancelRun that follows does not reach the
        // run set aside.
        return std::exchange(run_, nullptr);
    }
    return nullptr;
}

void CapsuleSession::resumeRun(std::shared_ptr<Run> run) {
    run_ = std::move(run);
}

bool CapsuleSession::endStream() {
    return std::exchange(streaming_, false);
}

}  // namespace glimmet
