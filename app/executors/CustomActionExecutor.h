#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "app/executors/ActionExecutor.h"
#include "app/executors/URLHandOff.h"
#include "app/platform/Clipboard.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/ProcessRunner.h"
#include "app/platform/URLOpener.h"

namespace glimmet {

// The user's own actions (URL schemes and shell scripts, whose output is shown, copied, written
// over the selection or dropped) and the hand-offs to Ruvo and Pallido.
class CustomActionExecutor final : public ActionExecutor {
  public:
    using Environment = std::map<std::string, std::string>;

    // Where scripts run: the shell (zsh where installed, else bash) and the program's
    // environment they start from.
    struct ScriptHost {
        std::string shellPath;
        std::function<Environment()> processEnvironment;

        static ScriptHost current();
    };

    // One argument or environment entry of a child holds at most this many bytes (with its NUL).
    static constexpr std::size_t maxArgumentBytes = 128 * 1024;
    static constexpr std::chrono::seconds shellTimeout{15};

    CustomActionExecutor(ProcessRunner& runner, URLOpener& opener, Clipboard& clipboard,
                         HapticPerformer& haptic, ScriptHost host = ScriptHost::current());

    std::vector<ActionKind> supportedKinds() const override {
        return {ActionKind::custom, ActionKind::ruvoRule, ActionKind::pallidoSearch};
    }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // The scripts' environment: the given one with PATH completed, LANG defaulted and the
    // GLIMMET_ variables describing the selection.
    static Environment scriptEnvironment(Environment base, const SelectionContext& context, bool includeText);
    // Standard error as one short line for a message; absent when blank.
    static std::optional<std::string> outputSummary(std::string_view output);
    static bool containsASCIILetter(std::string_view text);

  private:
    void executeCustomAction(const ActionExecutionRequest& request, Completion completion);
    ResultOrHandOff runURLSchemeAction(const CustomActionConfig& action,
                                       const ActionExecutionRequest& request);
    void runShellAction(const CustomActionConfig& action, const ActionExecutionRequest& request,
                        Completion completion);
    ActionExecutionResult mapShellResult(const ProcessRunResult& result, const CustomActionConfig& action,
                                         const ActionExecutionRequest& request);
    ActionExecutionResult deliverOutput(std::string_view output, const CustomActionConfig& action,
                                        const ActionExecutionRequest& request, const std::string& engineTag,
                                        const std::string& subtitle, const std::string& fallbackMessage);
    ResultOrHandOff sendRuvoRule(const ActionExecutionRequest& request);
    ResultOrHandOff searchPallido(const ActionExecutionRequest& request);

    ProcessRunner& runner_;
    URLOpener& opener_;
    Clipboard& clipboard_;
    HapticPerformer& haptic_;
    const ScriptHost host_;
};

}  // namespace glimmet
