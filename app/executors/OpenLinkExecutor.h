#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/executors/ActionExecutor.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/URLOpener.h"

namespace glimmet {

// Opens each distinct link of the selection with the desktop's handler (the first 25), or with
// Option copies them, one per line.
class OpenLinkExecutor final : public ActionExecutor {
  public:
    static constexpr std::size_t maxLinks = 25;

    OpenLinkExecutor(URLOpener& opener, Clipboard& clipboard, HapticPerformer& haptic);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::openLink}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // The result at once (nothing to open, or Option), or the links to open in turn.
    std::variant<ActionExecutionResult, std::vector<std::string>> run(const ActionExecutionRequest& request);

    // The openable form of each candidate, other written forms of a link already seen dropped.
    static std::vector<std::string> resolveLinks(const std::vector<std::string>& candidates);

  private:
    struct Opening;
    // Opens the links one after another, in their order, and counts those a handler took.
    void openNext(const std::shared_ptr<Opening>& opening);

    URLOpener& opener_;
    Clipboard& clipboard_;
    HapticPerformer& haptic_;
};

}  // namespace glimmet
