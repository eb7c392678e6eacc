#include "app/capture/KeyTargetReader.h"

#include <utility>

#include "core/actions/AppCompatMatrix.h"

namespace glimmet {

namespace {

FocusDescription focusOf(const AtSpiReadResult& read) {
    return read.isFocusText        ? FocusDescription::text
           : read.isFocusTerminal  ? FocusDescription::terminal
           : read.isFocusDescribed ? FocusDescription::other
                                   : FocusDescription::unknown;
}

// What the queue found, before the main thread adds the desktop entry.
struct BusAndProcess {
    AtSpiReadResult read;
    std::optional<std::string> identity;
    std::optional<ProcessFacts> facts;
};

}  // namespace

KeyTargetReader::KeyTargetReader(CaptureEnvironment& environment, SerialQueue& queue, Scheduler& scheduler)
    : environment_(environment), queue_(queue), scheduler_(scheduler) {}

KeyVerdict KeyTargetReader::judge(const std::optional<std::string>& identity,
                                  const std::optional<ProcessFacts>& facts, bool terminalEntry,
                                  const AtSpiReadResult& read) {
    KeyTarget target;
    target.identity = identity;
    if (facts) {
        target.programNames = facts->programNames;
        target.toolkits = facts->toolkits;
    }
    target.terminalEntry = terminalEntry;
    target.focus = focusOf(read);
    // A key goes where the keyboard focus is: to the program read only while it holds it.
    return {SyntheticKeyRule::kindOf(target),
            SyntheticKeyRule::keysMeanCopyAndPaste(target) && read.isTargetKeyboardFocused};
}

void KeyTargetReader::read(const RunningApplication& app, const CancellationToken& cancellation,
                           std::function<void(KeyVerdict)> answer) {
    queue_.async([&environment = environment_, &scheduler = scheduler_, app, cancellation,
                  answer = std::move(answer)]() mutable {
        std::optional<BusAndProcess> found;
        if (!cancellation.isCancelled()) {
            // The read a hotkey's capture makes of the program in front: its focused element.
            AtSpiReadRequest request;
            request.targetPID = app.pid;
            request.targetBundleID = app.bundleID;
            request.targetAppName = app.localizedName;
            request.enableManualAX = AppCompatMatrix::shouldEnableManualAccessibility(app.bundleID);
            BusAndProcess gathered;
            gathered.read = environment.readSelection(request);
            // Only the description of the focus is wanted: the words read go no further.
            gathered.read.text.reset();
            gathered.identity = gathered.read.bundleID ? gathered.read.bundleID : app.bundleID;
            const auto pid = gathered.read.pid ? *gathered.read.pid : app.pid;
            gathered.facts = environment.processFacts(pid);
            found = std::move(gathered);
        }
        scheduler.post([&environment, found = std::move(found), answer = std::move(answer)] {
            if (!found) {
                answer(KeyVerdict{});
                return;
            }
            const auto& gathered = *found;
            answer(judge(gathered.identity, gathered.facts, environment.hasTerminalEntry(gathered.identity),
                         gathered.read));
        });
    });
}

}  // namespace glimmet
