/*
 * Runs apertium as a child process in jobs on the serial queue and hands the results back through
 * the scheduler. listModes() fetches the installed modes; availability() stores them in `modes_`,
 * and makeDirectSession() picks its mode from there, so availability() has to answer before a
 * session can be had. Each translate() makes a Run that its queue job and cancel() share. Jobs
 * hold copies of what they need, except for the scheduler, which they hold by reference and which
 * must outlive them.
 */
#include "app/platform/linux/ApertiumTranslation.h"

#include <atomic>

#include "app/platform/linux/ApertiumPairs.h"
#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/ChildStopSignal.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {

namespace {

using ApertiumFailure = OnDeviceTranslation::Failure;
using ApertiumErrorKind = OnDeviceTranslation::ErrorKind;

// The first line of what apertium said on standard error.
std::string apertiumReason(const std::string& error) {
    // Repaired first, since the child's output need not be valid UTF-8. `line` is a view into
    // `text`, so the result is copied out before `text` goes.
    const std::string text = utf8::repaired(error);
    const std::string_view line = std::string_view(text).substr(0, text.find('\n'));
    return std::string(unicode::trimWhitespaceAndNewlines(line));
}

// One mode, one translation at a time on the engine queue; cancel() stops the run in progress
// (or the one still waiting for the queue).
class ApertiumSession final : public OnDeviceTranslation::Session {
  public:
    // The flag covers a run that has not started yet; the stop signal ends a child that is already
    // running.
    struct Run {
        ChildStopSignal stop;
        std::atomic<bool> cancelled{false};
    };

    ApertiumSession(std::string program, std::string mode, std::string source, std::string target,
                    Scheduler& scheduler, std::shared_ptr<SerialQueue> queue)
        : program_(std::move(program)),
          mode_(std::move(mode)),
          source_(std::move(source)),
          target_(std::move(target)),
          scheduler_(scheduler),
          queue_(std::move(queue)) {}

    void translate(const std::string& text, std::function<void(OnDeviceTranslation::Outcome)> done) override {
        auto run = std::make_shared<Run>();
        // Replaces the link to any earlier run, so cancel() reaches only the latest translate().
        run_ = run;
        ChildProcess::Plan plan;
        plan.executablePath = program_;
        // Unknown words plain, without apertium's asterisk.
        plan.arguments = {"-u", mode_};
        plan.standardInput = text;
        plan.timeout = ApertiumTranslation::translateTimeout;
        // `this` is not captured, so the session may be destroyed while its job waits or runs.
        queue_->async([plan = std::move(plan), run, source = source_, target = target_,
                       &scheduler = scheduler_, done = std::move(done)]() mutable {
            // This outcome stands if the run was cancelled while it waited for the queue: no child
            // is started, but `done` still gets its answer.
            OnDeviceTranslation::Outcome outcome = ApertiumFailure{ApertiumErrorKind::cancelled, {}};
            if (!run->cancelled) {
                const ChildProcess::Outcome result = ChildProcess::run(plan, {}, run->stop.fd());
                // Checked before the other results, so a cancelled run is reported as cancelled
                // even if the child finished or failed in the meantime.
                if (run->cancelled || result.stopped) {
                    outcome = ApertiumFailure{ApertiumErrorKind::cancelled, {}};
                } else if (result.launchErrno != 0) {
                    // The program was found when the session was made but can no longer be
                    // started, so it is treated as not installed.
                    outcome = ApertiumFailure{ApertiumErrorKind::notInstalled, {}};
                } else if (result.timedOut) {
                    outcome = ApertiumFailure{ApertiumErrorKind::internalError, {}};
                } else if (result.exitCode != 0) {
                    const std::string reason = apertiumReason(result.standardError);
                    // A mode can vanish after the listing. Apertium then fails with this phrase,
                    // which is looked for in the first line of its error output; any other first
                    // line is passed on as the reason.
                    outcome = reason.find("does not exist") != std::string::npos
                                  ? ApertiumFailure{ApertiumErrorKind::notInstalled, {}}
                                  : ApertiumFailure{ApertiumErrorKind::other, reason};
                } else {
                    outcome =
                        OnDeviceTranslation::Response{utf8::repaired(result.standardOutput), source, target};
                }
            }
            // Every branch above ends here, so `done` is answered on success, failure and
            // cancellation alike.
            scheduler.post([done = std::move(done), outcome = std::move(outcome)] { done(outcome); });
        });
    }

    void cancel() override {
        // The queue job owns the Run, so once the job is gone the lock is empty and cancel() does
        // nothing.
        if (const auto run = run_.lock()) {
            // The flag is set first, so a job woken by the signal already finds it.
            run->cancelled = true;
            run->stop.fire();
        }
    }

  private:
    const std::string program_;
    const std::string mode_;
    const std::string source_;
    const std::string target_;
    Scheduler& scheduler_;
    const std::shared_ptr<SerialQueue> queue_;
    std::weak_ptr<Run> run_;
};

}  // namespace

ApertiumTranslation::ApertiumTranslation(std::function<std::optional<std::string>()> locate,
                                         Scheduler& scheduler, std::shared_ptr<SerialQueue> queue)
    : locate_(std::move(locate)), scheduler_(scheduler), queue_(std::move(queue)) {}

ApertiumTranslation::~ApertiumTranslation() = default;

std::optional<BilingualText> ApertiumTranslation::unavailableReason() const {
    if (locate_()) {
        return std::nullopt;
    }
    return BilingualText{
        "未安装 Apertium 本机翻译引擎。请安装 apertium 软件包及所需语言包（例如 apertium-eng-spa），"
        "或在「设置 → 即时翻译」中选择其他引擎。",
        "Apertium, the on-device translation engine, is not installed. Install the package apertium and "
        "the language pairs you need (such as apertium-eng-spa), or choose another engine in Settings → "
        "Translate."};
}

void ApertiumTranslation::listModes(std::function<void(std::optional<std::vector<std::string>>)> done) {
    const std::optional<std::string> program = locate_();
    if (!program) {
        scheduler_.post([done = std::move(done)] { done(std::nullopt); });
        return;
    }
    ChildProcess::Plan plan;
    plan.executablePath = *program;
    plan.arguments = {"-l"};
    plan.timeout = listTimeout;
    std::weak_ptr<bool> life = life_;
    queue_->async([plan = std::move(plan), &scheduler = scheduler_, life, done = std::move(done)]() mutable {
        const ChildProcess::Outcome result = ChildProcess::run(plan);
        std::optional<std::vector<std::string>> modes;
        // An empty list means that apertium answered and has no modes; an empty optional means
        // that it could not be asked.
        if (result.launchErrno == 0 && !result.timedOut && result.exitCode == 0) {
            modes = ApertiumPairs::parseModes(result.standardOutput);
        }
        scheduler.post([life, done = std::move(done), modes = std::move(modes)]() mutable {
            // The callback may use `this`, as the one from availability() does, so an answer that
            // arrives after the object is gone is dropped and `done` is not called. The test sits
            // in the posted call because the object may go while that call is waiting.
            if (!life.expired()) {
                done(std::move(modes));
            }
        });
    });
}

void ApertiumTranslation::availability(const std::string& source, const std::string& target,
                                       std::function<void(Availability)> done) {
    listModes([this, source, target, done = std::move(done)](std::optional<std::vector<std::string>> modes) {
        // A failed listing also replaces the stored modes, leaving none. For "en" to "es", a
        // listed "eng-spa" gives installed; without it, the package table still has the pair and
        // gives supported. A pair found in neither is unsupported.
        modes_ = modes.value_or(std::vector<std::string>{});
        if (ApertiumPairs::installedMode(source, target, modes_)) {
            done(Availability::installed);
        } else if (ApertiumPairs::package(source, target)) {
            done(Availability::supported);
        } else {
            done(Availability::unsupported);
        }
    });
}

std::shared_ptr<OnDeviceTranslation::Session> ApertiumTranslation::makeDirectSession(
    const std::string& source, const std::string& target) {
    const std::optional<std::string> program = locate_();
    const std::optional<std::string> mode = ApertiumPairs::installedMode(source, target, modes_);
    // `modes_` is empty until availability() has answered, so a session asked for earlier is null,
    // as is one whose mode was not in the last listing.
    if (!program || !mode) {
        return nullptr;
    }
    return std::make_shared<ApertiumSession>(*program, *mode, source, target, scheduler_, queue_);
}

std::unique_ptr<OnDeviceTranslation::FallbackHost> ApertiumTranslation::makeFallbackHost(Point,
                                                                                         SessionHandler) {
    return nullptr;
}

std::optional<std::string> ApertiumTranslation::languagePackPackage(const std::string& source,
                                                                    const std::string& target) const {
    return ApertiumPairs::package(source, target);
}

void ApertiumTranslation::languagePacks(const std::string& target,
                                        std::function<void(std::vector<LanguagePack>)> done) {
    // Leaves `modes_` untouched, so listing packs does not change which sessions can be made. If
    // the listing fails, the packs are still given, all marked as not installed.
    listModes([target, done = std::move(done)](std::optional<std::vector<std::string>> modes) {
        done(ApertiumPairs::packsInto(target, modes.value_or(std::vector<std::string>{})));
    });
}

}  // namespace glimmet
