#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "app/capture/ClipboardManagerRule.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/platform/Clipboard.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// Pastes a text into the focused program through the clipboard and then puts the user's clipboard
// back: snapshot, transient write, paste keystroke, restore. The restore waits at least
// `minimumWait`, and beyond that until the target has fetched the text (an X11 target asks for
// it only when it handles the keystroke), at most `maximumWait`; it never overwrites content
// somebody else put there meanwhile. Main thread; the snapshot is read off it.
class TransientPaste {
  public:
    static constexpr std::chrono::milliseconds minimumWait{250};
    static constexpr std::chrono::milliseconds maximumWait{1000};
    static constexpr std::chrono::milliseconds pollInterval{10};

    // `notWritten`: the clipboard refused the text; no key was sent, so what it held before was
    // not pasted. `noKey`: the destination had lost the focus when the key was due (or the key
    // could not be typed); nothing was pasted and the clipboard was put back at once.
    // `managerRuns`: a clipboard manager would keep the text and the restore in its history; the
    // clipboard was not touched and no key was sent.
    enum class Outcome { restored, leftToOther, restoreFailed, notWritten, noKey, managerRuns };

    // `managers`: asked before each paste; none, for a selection no manager keeps (PRIMARY).
    TransientPaste(Clipboard& general, ClipboardSnapshotter& snapshotter, SyntheticKeyPoster& keys,
                   Scheduler& scheduler, ClipboardManagerRule* managers = nullptr);
    ~TransientPaste();
    TransientPaste(const TransientPaste&) = delete;
    TransientPaste& operator=(const TransientPaste&) = delete;

    // `completion` runs once, from a later turn of the main loop, when the clipboard is settled.
    // The key goes only to `to`, asked when it is due (see SyntheticKeyPoster).
    void paste(const std::string& text, const KeyDestination& to, const SyntheticKeyProfile& profile,
               bool shiftPaste, std::function<void(Outcome)> completion);

    std::size_t pendingCount() const { return pending_.size(); }

  private:
    struct Run;
    void write(const std::shared_ptr<Run>& run, const std::string& text, const KeyDestination& to,
               const SyntheticKeyProfile& profile, bool shiftPaste);
    void check(const std::shared_ptr<Run>& run);
    void finish(const std::shared_ptr<Run>& run, Outcome outcome);

    Clipboard& general_;
    ClipboardSnapshotter& snapshotter_;
    SyntheticKeyPoster& keys_;
    Scheduler& scheduler_;
    ClipboardManagerRule* managers_;
    std::uint64_t nextID_ = 1;
    std::map<std::uint64_t, std::unique_ptr<ScheduledCall>> pending_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The road a profile's paste key reads: PRIMARY for Shift+Insert, else the clipboard.
inline TransientPaste& transientPasteFor(const SyntheticKeyProfile& profile, TransientPaste& clipboard,
                                         TransientPaste& primary) {
    return profile.pastesPrimaryWithShiftInsert ? primary : clipboard;
}

}  // namespace glimmet
