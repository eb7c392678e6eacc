#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/capture/AccessibilitySelectionWriter.h"
#include "app/capture/SyntheticKeyPoster.h"
#include "app/executors/ActionExecutor.h"
#include "app/executors/TransientPaste.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/SpellChecker.h"

namespace glimmet {

// Replaces a misspelt word in the program it was selected in with a correction: the one the
// button carries, else the first guess of the enrichment, else the first guess now, asked on the
// spelling queue (the checker may still have its dictionaries to load). Through accessibility,
// else pasted through the clipboard, which is then put back, where the capture found that the
// paste key pastes there (SelectionContext::takesClipboardKeys).
class SpellingExecutor final : public ActionExecutor {
  public:
    struct Ports {
        SpellChecker& spellChecker;
        // Where the checker is asked; its answer comes back through the scheduler.
        SerialQueue& spellingQueue;
        Scheduler& scheduler;
        TransientPaste& transientPaste;
        HapticPerformer& haptic;
        // Through accessibility, off the main thread.
        ReplaceFocusedSelection replaceSelection;
    };

    static constexpr std::size_t minimumWordLength = 2;
    static constexpr std::size_t maximumWordLength = 64;
    static constexpr std::size_t maximumSuggestions = 5;

    explicit SpellingExecutor(Ports ports);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::spelling}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // Up to five corrections when the text is one misspelt word of 2 to 64 characters with a
    // letter; nothing otherwise.
    static std::vector<std::string> suggestions(SpellChecker& spellChecker, std::string_view text);

  private:
    void replaceWith(const ActionExecutionRequest& request, std::optional<std::string> replacement,
                     Completion completion);
    void paste(const SelectionContext& context, const std::string& replacement, bool haptic,
               const std::string& message, Completion completion);

    Ports ports_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
