/*
 * Builds a search address from the selected text and hands it to the URL opener. The work is split
 * in two: one step decides, without opening anything, between an immediate failure and a hand-off
 * that carries the address with its success and failure results, and the other carries that
 * decision out and completes the request.
 */
#include "app/executors/SearchExecutor.h"

#include "app/executors/ExecutorLanguage.h"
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
    // An id that matches no configured engine is not an error: the search falls through to the
    // active engine.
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
    const ExecutorLanguage language(request.config);
    // Trimming serves this test alone; the template receives the text with its outer blanks, so "
    // cats " is passed on as it stands.
    if (unicode::trimWhitespaceAndNewlines(text).empty()) {
        return ActionExecutionResult::failure(
            language.pick("没有可搜索的文本", "There is no text to search for"));
    }
    const SearchEngineConfig engine = resolveSearchEngine(request);
    const std::string name = engine.displayName(language.isChinese());
    const std::optional<std::string> url = SearchTemplate::render(engine.urlTemplate, text);
    // The template comes from the configuration and may not render, so the failure names the
    // engine whose template needs attention.
    if (!url) {
        return ActionExecutionResult::failure(language.pick(
            "搜索引擎模板无效（" + name + "）", "The search template of " + name + " is not valid"));
    }
    return URLHandOff{
        *url,
        ActionExecutionResult::success(language.pick("已使用 " + name + " 搜索", "Searched with " + name)),
        ActionExecutionResult::failure(
            language.pick("无法打开浏览器执行搜索", "The browser could not be opened for the search")),
        HapticFeedback::later(haptic_, request.config.hapticFeedbackEnabled)};
}

}  // namespace glimmet
