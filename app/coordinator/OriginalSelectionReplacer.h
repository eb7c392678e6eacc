#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/AccessibilitySelectionWriter.h"
#include "app/coordinator/FocusReturn.h"
#include "app/coordinator/StreamedActionRunner.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// Writes a result over the selection in the program it came from: focus back to that program,
// then the accessibility write, else a paste through the clipboard that puts the user's clipboard
// back. When another program is in front at the moment of the paste, or the capture found nothing
// that says the paste key pastes in the source (SelectionContext::takesClipboardKeys), nothing is
// pasted (the keystroke would land elsewhere, a terminal would run it): the text stays on the
// clipboard and the user is told; so too while a clipboard manager runs, which would keep the
// paste and the restore in its history. A blank text replaces nothing: the selection is never
// deleted for nothing.
// Main thread.
class OriginalSelectionReplacer final : public SelectionReplacer {
  public:
    // How a paste through the clipboard ended.
    enum class PasteAnswer {
        pasted,
        // The clipboard refused the text, so no key was sent.
        clipboardRefused,
        // Another program came to the front before the key: none was sent, the clipboard put back.
        notInFront,
        // A clipboard manager would keep the text: the clipboard was not touched, no key sent.
        clipboardManagerRuns,
    };

    struct Ports {
        std::shared_ptr<Scheduler> scheduler;
        FocusReturn::Workspace workspace;
        // Writes the text over the focused selection of that program, off the main thread.
        ReplaceFocusedSelection writeThroughAccessibility;
        // Pastes into the selection's program and restores the clipboard once the target fetched
        // it.
        std::function<void(const std::string& text, const SelectionContext& context,
                           std::function<void(PasteAnswer)> done)>
            pasteAndRestore;
        // Leaves the text on the clipboard for the user.
        // True when the clipboard took the text.
        std::function<bool(const std::string& text)> copyToClipboard;
    };

    static constexpr Scheduler::Duration panelCloseDelay = std::chrono::milliseconds(15);

    explicit OriginalSelectionReplacer(Ports ports);
    ~OriginalSelectionReplacer() override;
    OriginalSelectionReplacer(const OriginalSelectionReplacer&) = delete;
    OriginalSelectionReplacer& operator=(const OriginalSelectionReplacer&) = delete;

    void attach(CoordinatorHooks hooks) override { hooks_ = std::move(hooks); }
    void replaceOriginalSelection(std::string text, SelectionContext context) override;

    std::size_t pendingCount() const { return pending_.size(); }

  private:
    struct Job {
        std::uint64_t id = 0;
        std::string text;
        SelectionContext context;
        std::string appName;
    };
    void write(const Job& job);
    void paste(const Job& job);
    bool anotherProgramInFront(const Job& job) const;
    void leaveOnClipboard(const Job& job, std::string_view notice, const std::string& why);
    void log(MemoryLogRing::LogLevel level, std::string message) const;

    Ports ports_;
    CoordinatorHooks hooks_;
    std::uint64_t nextJobID_ = 1;
    std::map<std::uint64_t, std::unique_ptr<ScheduledCall>> pending_;
    const std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
