#include "app/executors/SearchExecutor.h"

#include "app/executors/HapticFeedback.h"
#include "core/actions/SearchTemplate.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"

namespace glimmet {

SearchExecutor::SearchExecutor(URLOpener& opener, HapticPerformer& haptic)
    : opener_(opener), haptic_(haptic) {}

void SearchExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    completeHandOff(opener_, run(request), std::move(completion));
}

SearchEngineConfig SearchExecutor::resolveSearchEngine(const ActionExecutionRequest& request) {
    const std::optional<std::string>& payload = request.action.payload;
    if (payload && !payload->empty()) {
        for (const SearchEngineConfig& engine : request.config.searchEngines) {
            if (engine.id == *payload) {
                return engine;
            }
        }
    }
    return request.config.activeSearchEngine();
}

ResultOrHandOff SearchExecutor::run(const ActionExecutionRequest& request) {
    // Invalid bytes become U+FFFD so the query is always well-formed UTF-8 before encoding.
    const std::string text = utf8::repaired(request.context.text);
    if (unicode::trimWhitespaceAndNewlines(text).empty()) {
        return ActionExecutionResult::failure("没有可搜索的文本");
    }
    const SearchEngineConfig engine = resolveSearchEngine(request);
    const std::optional<std::string> url = SearchTemplate::render(engine.urlTemplate, text);
    if (!url) {
        return ActionExecutionResult::failure("搜索引擎模板无效（" + engine.displayName(true) + "）");
    }
    return URLHandOff{*url, ActionExecutionResult::success("已使用 " + engine.displayName(true) + " 搜索"),
                      ActionExecutionResult::failure("无法打开浏览器执行搜索"),
                      HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
}

}  // namespace glimmet
