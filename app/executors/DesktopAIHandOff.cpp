/*
 * Brings a prompt into a desktop AI application: finds the program, starts it or raises its
 * window, pastes the text and, if wanted, presses Return. The work is a chain of short steps
 * joined by scheduled delays and callbacks, with the state of each hand-off in a Run that the
 * runs_ map keeps alive. Since focus can change during any wait, the steps that send keys first
 * check that the target is still in front. Each path ends in finish, which removes the Run and
 * calls the completion.
 */
#include "app/executors/DesktopAIHandOff.h"

#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/platform/ApplicationIdentity.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

// Identities are stored trimmed and in lower case, so whatever is compared with them must be
// lowered too. A blank one is left out, as it could match a program that reports an empty name.
// The well-known form is added beside the given one, so either is recognised.
void addHandOffIdentity(std::set<std::string>& identities, std::string_view identity) {
    const std::string lowered = unicode::toLower(unicode::trimWhitespaceAndNewlines(identity));
    if (lowered.empty()) {
        return;
    }
    identities.insert(lowered);
    identities.insert(unicode::toLower(ApplicationIdentity::wellKnown(lowered)));
}

// The entry's id, window class and executable are all collected, because a running window may be
// reported under any of them. Repeats do no harm: they later go into a set.
LaunchableApp launchableFromEntry(const DesktopEntry& entry) {
    LaunchableApp app;
    app.desktopID = entry.id;
    app.identities.push_back(entry.id);
    if (entry.startupWMClass) {
        app.identities.push_back(*entry.startupWMClass);
    }
    if (entry.executable) {
        app.identities.push_back(*entry.executable);
    }
    return app;
}

}  // namespace

// Scheduled steps and callbacks hold this only weakly, so taking it out of runs_ is what ends a
// hand-off: steps still waiting then find nothing to act on.
struct DesktopAIHandOff::Run {
    std::uint64_t id = 0;
    std::string prompt;
    std::string name;
    std::set<std::string> identities;
    // Empty until a process is known. It can change while waiting, when the window turns out to
    // belong to another process than the one started.
    std::optional<std::int32_t> pid;
    // Settled before any launch and not changed later; it selects the deadline and the settling
    // time.
    bool wasRunning = false;
    // True once an activation request was accepted, after which no more are sent.
    bool activated = false;
    // The process last asked to come forward once its window was seen, and when it was asked.
    std::optional<std::int32_t> askedPID;
    Scheduler::TimePoint askedAt;
    Scheduler::TimePoint deadline;
    bool sendNewChat = false;
    bool submit = false;
    bool protection = false;
    bool haptic = false;
    // Only a starting value, since the type needs one; handOff puts the request's language in its
    // place.
    ExecutorLanguage language{"zh-Hans"};
    CancellationToken cancellation;
    std::function<void(ActionExecutionResult)> completion;
    // Holds the handle of the next scheduled step. There is one at a time, because the steps
    // follow each other.
    std::unique_ptr<ScheduledCall> pending;
};

DesktopAIHandOff::DesktopAIHandOff(Ports ports) : ports_(ports) {}

DesktopAIHandOff::~DesktopAIHandOff() = default;

std::optional<LaunchableApp> DesktopAIHandOff::desktopApp(const AskAITargetConfig& target) {
    return findDesktopApp(ports_.catalogue, ports_.launcher, target);
}

// The configured path is tried first, then the identifier as a catalogue id, then its Linux
// identities in their given order. A path that leads to no application is no error; the search
// just goes on with the identifier.
std::optional<LaunchableApp> DesktopAIHandOff::findDesktopApp(ApplicationCatalogue& catalogue,
                                                              DesktopAppLauncher& launcher,
                                                              const AskAITargetConfig& target) {
    const std::string_view path = unicode::trimWhitespaceAndNewlines(target.appPath);
    if (!path.empty()) {
        std::string expanded(path);
        // With a home of "/home/u", "~/ai" becomes "/home/u/ai". "~other/ai" is not expanded, and
        // without a leading slash it is then passed over.
        if (path == "~" || path.starts_with("~/")) {
            expanded = launcher.homeDirectory() + std::string(path.substr(1));
        }
        // Only an absolute path names a file; anything else would depend on our working folder.
        if (expanded.starts_with("/")) {
            if (auto app = launcher.applicationAt(expanded)) {
                return app;
            }
        }
    }
    const std::string_view identifier = unicode::trimWhitespaceAndNewlines(target.bundleIdentifier);
    if (identifier.empty()) {
        return std::nullopt;
    }
    if (auto entry = catalogue.entry(unicode::toLower(identifier))) {
        return launchableFromEntry(*entry);
    }
    for (const std::string& identity : ApplicationIdentity::linuxIdentities(identifier)) {
        if (auto entry = catalogue.entry(identity)) {
            return launchableFromEntry(*entry);
        }
    }
    return std::nullopt;
}

// Fills a target with just the two fields the search reads, so the answer agrees with what a
// hand-off would find.
bool DesktopAIHandOff::isDesktopAppInstalled(std::string_view bundleIdentifier, std::string_view appPath) {
    AskAITargetConfig target;
    target.bundleIdentifier = std::string(bundleIdentifier);
    target.appPath = std::string(appPath);
    return desktopApp(target).has_value();
}

// Looks for the application among the owners of open windows and then at the one in front, which
// also serves when no window list is available. A process that has no window and is not in front
// counts as not running, so handOff will launch it.
std::optional<std::int32_t> DesktopAIHandOff::runningPID(const Run& run) {
    const auto matches = [&](const std::optional<RunningApplication>& app) {
        return app && app->bundleID && run.identities.contains(unicode::toLower(*app->bundleID));
    };
    if (const auto windows = ports_.workspace.windowList()) {
        for (const WindowDescription& window : *windows) {
            if (window.ownerPID > 0 && matches(ports_.workspace.runningApplication(window.ownerPID))) {
                return window.ownerPID;
            }
        }
    }
    const auto front = ports_.workspace.frontmostApplication();
    if (matches(front)) {
        return front->pid;
    }
    return std::nullopt;
}

// Passes on both the names and, when known, the process, so that the key sender can tell which
// program the keys are meant for.
KeyDestination DesktopAIHandOff::destinationOf(const Run& run) {
    KeyDestination destination;
    destination.identities.assign(run.identities.begin(), run.identities.end());
    if (run.pid && *run.pid > 0) {
        destination.pids.push_back(*run.pid);
    }
    return destination;
}

// Either sign is enough. The name covers a window whose process is not the one that was started,
// and the process id covers a program that reports no name or an unfamiliar one.
bool DesktopAIHandOff::isFrontmost(const Run& run) {
    const auto front = ports_.workspace.frontmostApplication();
    if (!front) {
        return false;
    }
    if (front->bundleID && run.identities.contains(unicode::toLower(*front->bundleID))) {
        return true;
    }
    return run.pid && *run.pid > 0 && front->pid == *run.pid;
}

// Sets up the Run, starts or raises the application and enters the waiting loop. If the
// application is not found the completion is called straight away and no Run is made.
void DesktopAIHandOff::handOff(const std::string& prompt, const AskAITargetConfig& target,
                               const ActionExecutionRequest& request, const CancellationToken& cancellation,
                               std::function<void(ActionExecutionResult)> completion) {
    const auto app = desktopApp(target);
    const ExecutorLanguage language(request.config);
    const std::string name = target.displayName(language.isChinese());
    if (!app) {
        completion(ActionExecutionResult::failure(
            language.pick("未找到 " + name + "，请在「AI 助手」确认应用路径或切换其他 AI 目标",
                          name + " was not found: check its program on the AI Assistant page, or choose "
                                 "another AI target")));
        return;
    }
    auto run = std::make_shared<Run>();
    run->id = nextID_++;
    run->prompt = prompt;
    run->name = name;
    run->language = language;
    // All names of the application are gathered, along with its desktop id and the configured
    // identifier, because it is not known beforehand which one the workspace will report.
    for (const std::string& identity : app->identities) {
        addHandOffIdentity(run->identities, identity);
    }
    if (app->desktopID) {
        addHandOffIdentity(run->identities, *app->desktopID);
    }
    addHandOffIdentity(run->identities, target.bundleIdentifier);
    run->sendNewChat = target.sendNewChatShortcut;
    // Option reverses the target's setting for this one request: with automatic submitting on it
    // holds Return back, with it off it sends Return.
    run->submit = request.modifiers.contains(ActionModifierState::option) != target.autoSubmit;
    run->protection = request.config.clipboardProtectionEnabled;
    run->haptic = request.config.hapticFeedbackEnabled;
    run->cancellation = cancellation;
    run->completion = std::move(completion);
    // Must come before the first step: later steps hold the Run weakly, and the key rule's and the
    // protected paste's callbacks ignore a Run that is not in this map.
    runs_[run->id] = run;

    run->pid = runningPID(*run);
    run->wasRunning = run->pid.has_value();
    // A running application is only brought forward: starting it again could open a second
    // instance.
    if (!run->wasRunning) {
        const auto launched = ports_.launcher.launch(*app);
        if (launched.error) {
            finish(run, ActionExecutionResult::failure(language.pick("无法启动 " + run->name + "：",
                                                                     run->name + " could not be started: ") +
                                                       *launched.error));
            return;
        }
        // A launch can succeed without a usable process id; the id is then left empty and found
        // later from the windows.
        if (launched.pid > 0) {
            run->pid = launched.pid;
        }
    }
    if (run->pid) {
        // The zero duration asks without waiting here; whether the window came forward is found
        // out by polling.
        run->activated = ports_.workspace.activate(*run->pid, std::chrono::milliseconds(0));
        run->askedAt = ports_.scheduler.now();
        // For a fresh launch askedPID stays empty, so the first window that shows up can be asked
        // at once instead of after the retry interval.
        if (run->wasRunning) {
            run->askedPID = run->pid;
        }
    }
    // The clock is read after the launch, so the time the launch call took does not shorten the
    // wait.
    run->deadline =
        ports_.scheduler.now() + (run->wasRunning ? activationDeadlineRunning : ports_.launchedDeadline);
    waitForFront(run);
}

// One round of polling, which schedules itself again until the application is in front, the
// deadline passes or the request is cancelled.
void DesktopAIHandOff::waitForFront(const std::shared_ptr<Run>& run) {
    const auto settle = run->wasRunning ? settleRunning : settleLaunched;
    // The last look at the deadline counts: an application that came forward just before it still
    // goes on to the next step.
    if (ports_.scheduler.now() >= run->deadline) {
        if (isFrontmost(*run)) {
            later(run, settle, &DesktopAIHandOff::afterSettle);
        } else {
            failNotInFront(run);
        }
        return;
    }
    // Tested before cancellation. A cancelled request whose application is already in front goes
    // on to afterSettle, which reports it as called off.
    if (isFrontmost(*run)) {
        later(run, settle, &DesktopAIHandOff::afterSettle);
        return;
    }
    if (run->cancellation.isCancelled()) {
        failNotInFront(run);
        return;
    }
    if (!run->activated) {
        // A freshly started application shows its window some time after the launch.
        // The request is asked again when the window shows up, otherwise only now and then: a
        // window manager that is slow to raise it should not get a request every poll.
        const auto pid = runningPID(*run);
        // A process not asked before is asked at once, the same one again only after the retry
        // interval. Without a process there is nothing to ask, and the round only waits.
        if (pid &&
            (run->askedPID != pid || ports_.scheduler.now() - run->askedAt >= activationRetryInterval)) {
            run->pid = pid;
            run->askedPID = pid;
            run->askedAt = ports_.scheduler.now();
            run->activated = ports_.workspace.activate(*pid, std::chrono::milliseconds(0));
        }
    }
    later(run, frontmostPollInterval, &DesktopAIHandOff::waitForFront);
}

// The settling time has given the new front window a moment to place its focus, which the key rule
// is about to read.
void DesktopAIHandOff::afterSettle(const std::shared_ptr<Run>& run) {
    if (run->cancellation.isCancelled()) {
        failCalledOff(run);
        return;
    }
    askKeyRule(run);
}

void DesktopAIHandOff::askKeyRule(const std::shared_ptr<Run>& run) {
    // The rule judges the program the keys would reach: the one in front now.
    const auto front = ports_.workspace.frontmostApplication();
    // The front application is compared again because it may have changed during the settling
    // time.
    if (!front || !isFrontmost(*run)) {
        failNotInFront(run);
        return;
    }
    std::weak_ptr<Run> weak = run;
    std::weak_ptr<int> alive = alive_;
    // The verdict may arrive when the hand-off is over or this object is gone. The alive token is
    // tested ahead of runs_, as the map may be read only while the object exists.
    ports_.keyTargets.read(*front, run->cancellation, [this, weak, alive](KeyVerdict verdict) {
        const auto kept = weak.lock();
        if (alive.expired() || !kept || !runs_.contains(kept->id)) {
            return;
        }
        afterKeyRule(kept, verdict);
    });
}

// Cancellation is looked at again, since the verdict can take a while. Only a positive verdict
// leads on to any keystroke.
void DesktopAIHandOff::afterKeyRule(const std::shared_ptr<Run>& run, KeyVerdict verdict) {
    if (run->cancellation.isCancelled()) {
        failCalledOff(run);
        return;
    }
    if (!verdict.takesKeys) {
        // Nothing shows that Ctrl+V pastes there (a terminal, an editor with keys of its own, a
        // remote viewer, a focus that is no text field, a program off the accessibility bus).
        std::string message = run->language.key("未向 %1 输入任何内容：无法确认 Ctrl+V 会粘贴到它的当前焦点");
        // The translated sentence holds %1 where the name belongs; a translation without it is
        // shown as it is.
        if (const auto at = message.find("%1"); at != std::string::npos) {
            message.replace(at, 2, run->name);
        }
        // Said beside the button as well, as the capsule's own refused paste is.
        finish(run, ActionExecutionResult::failure(message).withNotice());
        return;
    }
    if (!run->sendNewChat) {
        preparePaste(run);
        return;
    }
    newChat(run);
}

// Opens a fresh conversation before the paste, for targets set up that way. A key that could not
// be posted is treated like a lost front.
void DesktopAIHandOff::newChat(const std::shared_ptr<Run>& run) {
    if (!isFrontmost(*run)) {
        failNotInFront(run);
        return;
    }
    if (!ports_.keys.postKey(destinationOf(*run), newChatKeyCode, commandModifier)) {
        failNotInFront(run);
        return;
    }
    // The application needs time to open the new chat; an immediate paste could still go into the
    // old one.
    later(run, newChatWait, &DesktopAIHandOff::afterNewChat);
}

void DesktopAIHandOff::afterNewChat(const std::shared_ptr<Run>& run) {
    if (run->cancellation.isCancelled()) {
        failCalledOff(run);
        return;
    }
    preparePaste(run);
}

// Without protection the prompt is written to the clipboard now and stays there. A refused write
// ends the hand-off before any paste key is sent.
void DesktopAIHandOff::preparePaste(const std::shared_ptr<Run>& run) {
    // With clipboard protection the text goes on the clipboard with the keystroke, so that a
    // paste that is called off leaves the user's clipboard untouched.
    // The paste key would otherwise insert whatever the clipboard held before.
    if (!run->protection && !writePlainText(ports_.general, run->prompt)) {
        finish(run, ActionExecutionResult::failure(clipboardWriteFailedMessage(run->language)));
        return;
    }
    // The pause lies between the clipboard write and the keystroke that reads it.
    later(run, beforePaste, &DesktopAIHandOff::paste);
}

void DesktopAIHandOff::paste(const std::shared_ptr<Run>& run) {
    // The application may have lost the front since it was found there; the text must not land
    // in another program.
    if (!isFrontmost(*run)) {
        failNotInFront(run);
        return;
    }
    if (!run->protection) {
        if (!ports_.keys.postPaste(destinationOf(*run), SyntheticKeyProfile{}, false)) {
            failNotInFront(run);
            return;
        }
        afterPaste(run);
        return;
    }
    // The outcome comes later, so the callback checks that the hand-off still exists. The weak
    // pointer is tested first, which keeps runs_ untouched once the Run is gone.
    std::weak_ptr<Run> weak = run;
    ports_.transientPaste.paste(
        run->prompt, destinationOf(*run), SyntheticKeyProfile{}, false,
        [this, weak](TransientPaste::Outcome outcome) {
            const auto alive = weak.lock();
            if (!alive || !runs_.contains(alive->id)) {
                return;
            }
            if (outcome == TransientPaste::Outcome::noKey) {
                // It lost the front while the clipboard was read.
                failNotInFront(alive);
                return;
            }
            if (outcome == TransientPaste::Outcome::notWritten) {
                finish(alive, ActionExecutionResult::failure(clipboardWriteFailedMessage(alive->language)));
                return;
            }
            if (outcome == TransientPaste::Outcome::managerRuns) {
                finish(alive, ActionExecutionResult::failure(clipboardManagerRunsMessage(alive->language)));
                return;
            }
            afterPaste(alive);
        });
}

void DesktopAIHandOff::afterPaste(const std::shared_ptr<Run>& run) {
    if (!run->submit) {
        succeed(run, false);
        return;
    }
    // Return waits a little, so that the application can take in the pasted text before it is told
    // to send it.
    later(run, beforeReturn, &DesktopAIHandOff::submit);
}

// The front is checked once more, because a Return in another program could confirm something
// there.
void DesktopAIHandOff::submit(const std::shared_ptr<Run>& run) {
    if (!isFrontmost(*run)) {
        failNotInFront(run);
        return;
    }
    if (!ports_.keys.postKey(destinationOf(*run), returnKeyCode, 0)) {
        failNotInFront(run);
        return;
    }
    succeed(run, true);
}

// Haptic feedback is given here and nowhere else in the chain, so failures stay without it. The
// flag only chooses between the two messages.
void DesktopAIHandOff::succeed(const std::shared_ptr<Run>& run, bool submitted) {
    HapticFeedback::performIfEnabled(ports_.haptic, run->haptic);
    const ExecutorLanguage& language = run->language;
    finish(run, ActionExecutionResult::success(
                    submitted ? language.pick("已唤醒 " + run->name + " 并发送", "Sent to " + run->name)
                              : language.pick("已唤醒 " + run->name + " 并带入文本",
                                              "Brought the text to " + run->name),
                    true));
}

void DesktopAIHandOff::failNotInFront(const std::shared_ptr<Run>& run) {
    finish(run, ActionExecutionResult::failure(
                    run->language.pick("无法激活 " + run->name + " 窗口",
                                       "The window of " + run->name + " could not be brought forward")));
}

void DesktopAIHandOff::failCalledOff(const std::shared_ptr<Run>& run) {
    finish(run, ActionExecutionResult::failure(run->language.pick(
                    "已取消发送到 " + run->name, "Sending to " + run->name + " was called off")));
}

// Schedules the next step and keeps its handle in the Run. Capturing the Run weakly avoids a
// cycle, as it owns the handle whose call would otherwise own it, and makes the step do nothing
// once the hand-off is finished.
void DesktopAIHandOff::later(const std::shared_ptr<Run>& run, std::chrono::milliseconds delay,
                             void (DesktopAIHandOff::*step)(const std::shared_ptr<Run>&)) {
    std::weak_ptr<Run> weak = run;
    run->pending = ports_.scheduler.schedule(delay, [this, weak, step] {
        if (const auto alive = weak.lock()) {
            (this->*step)(alive);
        }
    });
}

void DesktopAIHandOff::finish(const std::shared_ptr<Run>& run, ActionExecutionResult result) {
    // The scheduler lets a call's handle go while the call runs.
    auto keep = run;
    // The Run leaves the map before the completion is called, so a completion that starts another
    // hand-off no longer meets this one. The copy above keeps it alive until the end of this
    // method.
    runs_.erase(run->id);
    if (keep->completion) {
        // Moving the function out first means that it is not called a second time through this
        // Run.
        auto completion = std::move(keep->completion);
        completion(std::move(result));
    }
}

}  // namespace glimmet
