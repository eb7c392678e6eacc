#pragma once

#include <string>

#include "app/executors/ActionExecutor.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"

namespace glimmet {

// The capsule's local tools: arithmetic, colour swatch, QR code and text transforms. Works from
// the selection's analysis and computes only what is missing; never touches the network.
class InlineUtilityExecutor final : public ActionExecutor {
  public:
    // The longest QR payload, in user-perceived characters, that still scans reliably.
    static constexpr std::size_t maxQRCharacters = 1000;

    InlineUtilityExecutor(Clipboard& clipboard, HapticPerformer& haptic, std::string homeDirectory = {});

    std::vector<ActionKind> supportedKinds() const override;
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    ActionExecutionResult run(const ActionExecutionRequest& request);

  private:
    ActionExecutionResult math(const ActionExecutionRequest& request, const std::string& text);
    ActionExecutionResult colorPreview(const ActionExecutionRequest& request, const std::string& text);
    ActionExecutionResult qrCode(const ActionExecutionRequest& request, const std::string& text);
    ActionExecutionResult textTransform(const ActionExecutionRequest& request, const std::string& text);

    Clipboard& clipboard_;
    HapticPerformer& haptic_;
    const std::string homeDirectory_;
};

}  // namespace glimmet
