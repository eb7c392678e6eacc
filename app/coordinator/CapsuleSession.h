#pragma once

#include <memory>
#include <optional>

#include "core/actions/ActionBarPlan.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

class ScheduledCall;

// The capsule's session: the selection shown (kept while the bubble still acts on it), its plan of
// actions and the one action running for it, an executor's run or a stream. CapsuleRoad,
// ActionRoad and AppCoordinator's palette and dismissals call it and decide what shows; it calls
// nothing out.
class CapsuleSession final {
  public:
    // The running executor action: a result that arrives after it was cancelled is dropped, and
    // its delayed close or reset goes with it.
    struct Run {
        bool cancelled = false;
        // The run brings another program to the front itself (Ask AI's hand-off to a desktop
        // program): that closes the capsule without calling the run off, and a failure that comes
        // after the capsule went is told on the desktop.
        bool bringsAnotherProgramForward = false;
        // Its executor answered: nothing of it is under way any more.
        bool answered = false;
        std::unique_ptr<ScheduledCall> delayedStep;
    };

    CapsuleSession() = default;
    // A run's late answer finds it cancelled.
    ~CapsuleSession();

    CapsuleSession(const CapsuleSession&) = delete;
    CapsuleSession& operator=(const CapsuleSession&) = delete;

    // The selection actions act on, and the capsule's plan for it.
    const std::optional<SelectionContext>& context() const { return context_; }
    const std::optional<ActionBarPlan>& plan() const { return plan_; }
    // A new selection shown in the capsule with its plan.
    void show(const SelectionContext& context, const ActionBarPlan& plan);
    // The selection actions act on from now (the palette's, an enrichment); the plan stays.
    void setContext(const std::optional<SelectionContext>& context);
    // A plan made again for the selection: kept when it is not empty and differs from the one held.
    // Returns whether it was.
    bool replan(const ActionBarPlan& plan);
    void forgetPlan() { plan_.reset(); }
    void forgetContext() { context_.reset(); }
    void forget();
    // The selection with that id is the one held.
    bool holds(const Uuid& id) const { return context_ && context_->id == id; }
    // The held selection when it is the captured one (it may have been enriched since), else the
    // captured one.
    const SelectionContext& freshest(const SelectionContext& captured) const;

    // An executor's run or a stream is under way.
    bool isRunning() const { return run_ != nullptr || streaming_; }
    bool isStreaming() const { return streaming_; }
    // The executor's run under way; none without one.
    const std::shared_ptr<Run>& run() const { return run_; }
    // An executor's run begins, in place of any (called off before).
    std::shared_ptr<Run> beginRun(bool bringsAnotherProgramForward);
    // The run under way is a hand-off its executor has not answered yet.
    bool runIsUnansweredHandOff() const;
    // Calls the executor's run off: its answer and its delayed step go.
    void cancelRun();
    // The run, when it brings another program forward, set aside (it goes on to its end) and
    // given back with `resumeRun`.
    std::shared_ptr<Run> setAsideHandOff();
    void resumeRun(std::shared_ptr<Run> run);
    void beginStream() { streaming_ = true; }
    // The stream ended or was called off. Returns whether one was under way.
    bool endStream();

  private:
    std::optional<SelectionContext> context_;
    std::optional<ActionBarPlan> plan_;
    std::shared_ptr<Run> run_;
    bool streaming_ = false;
};

}  // namespace glimmet
