#pragma once

#include "app/executors/ActionExecutor.h"
#include "app/executors/URLHandOff.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/URLOpener.h"
#include "core/config/SearchEngineConfig.h"

namespace glimmet {

// Fills a search engine's URL template with the selection and opens it in the browser.
class SearchExecutor final : public ActionExecutor {
  public:
    SearchExecutor(URLOpener& opener, HapticPerformer& haptic);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::search}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    ResultOrHandOff run(const ActionExecutionRequest& request);

    // The engine the button names (enabled or not), else the active one.
    static SearchEngineConfig resolveSearchEngine(const ActionExecutionRequest& request);

  private:
    URLOpener& opener_;
    HapticPerformer& haptic_;
};

}  // namespace glimmet
