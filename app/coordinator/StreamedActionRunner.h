#pragma once

#include <optional>
#include <string>

#include "app/coordinator/CoordinatorHooks.h"
#include "core/actions/ActionDescriptor.h"
#include "core/config/AskAITargetConfig.h"
#include "core/model/SettingsEnums.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// The runs the coordinator streams itself instead of handing them to an executor: translation,
// polish and ask-AI into the result bubble, and a polish written straight over the selection.
// At most one runs; starting one ends the previous run.
class StreamedActionRunner {
  public:
    virtual ~StreamedActionRunner() = default;

    // The coordinator hands over its hooks once, before the first run.
    virtual void attach(CoordinatorHooks) {}

    virtual void runInlineTranslation(const SelectionContext& context,
                                      const std::optional<std::string>& explicitTarget,
                                      const std::string& actionID, bool presentNewBubble) = 0;
    virtual void runInlinePolish(const SelectionContext& context, PolishStyle style,
                                 const std::string& actionID, bool presentNewBubble) = 0;
    virtual void runPolishAutoReplace(const ActionDescriptor& descriptor, const SelectionContext& context,
                                      PolishStyle style) = 0;
    virtual void runInlineAskAI(const SelectionContext& context, const AskAITargetConfig& target,
                                const std::string& actionID, bool presentNewBubble) = 0;
    // Ends the run in progress, if any: nothing of it reaches the bubble, the capsule or the log.
    virtual void cancel() = 0;
};

// Writes a result over the selection in the application it came from.
class SelectionReplacer {
  public:
    virtual ~SelectionReplacer() = default;

    virtual void attach(CoordinatorHooks) {}

    // Both by value: replacing closes the bubble and the palette, which own what the caller shows.
    virtual void replaceOriginalSelection(std::string text, SelectionContext context) = 0;
};

}  // namespace glimmet
