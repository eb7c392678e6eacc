/*
 * Opens the links of a selection one at a time, or copies them all when Option is held. run()
 * gathers candidates, has resolveLinks() reduce them to distinct openable links, and either
 * settles the request at once or hands the links back. In the second case execute() moves them
 * into a shared Opening, and openNext() walks through it, each answer of the opener starting the
 * next link. The completion is called after the last answer, with a message built from the counts
 * kept in that Opening.
 */
#include "app/executors/OpenLinkExecutor.h"

#include <cctype>
#include <set>

#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Utf8.h"
#include "core/text/links/LinkExtraction.h"
#include "core/text/links/OpenableURL.h"

namespace glimmet {

namespace {

// Two written forms of a link that differ only in the letter case of scheme and host are one link.
std::string linkDeduplicationKey(std::string_view link) {
    std::string key(link);
    const std::size_t colon = key.find(':');
    if (colon == std::string::npos) {
        return key;
    }
    std::size_t end = colon;
    // Only a link with "//" after the scheme has a host to lower; for others, such as mailto, just
    // the scheme changes.
    if (key.compare(colon + 1, 2, "//") == 0) {
        const std::size_t authorityStart = colon + 3;
        std::size_t authorityEnd = key.find_first_of("/?#", authorityStart);
        authorityEnd = authorityEnd == std::string::npos ? key.size() : authorityEnd;
        // User information before the last '@' keeps its case, since it may be case-sensitive: in
        // User@HOST/Path only HOST is lowered. The search starts at the end of the authority, so
        // an '@' in the path or query is not taken for this one.
        const std::size_t at = key.rfind('@', authorityEnd == key.size() ? std::string::npos : authorityEnd);
        const std::size_t hostStart =
            at != std::string::npos && at >= authorityStart ? at + 1 : authorityStart;
        for (std::size_t i = hostStart; i < authorityEnd; ++i) {
            key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
        }
    }
    for (std::size_t i = 0; i < end; ++i) {
        key[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[i])));
    }
    return key;
}

}  // namespace

OpenLinkExecutor::OpenLinkExecutor(URLOpener& opener, Clipboard& clipboard, HapticPerformer& haptic)
    : opener_(opener), clipboard_(clipboard), haptic_(haptic) {}

// The progress of one request. Each pending callback holds it through a shared pointer, so the
// links, the counts and the completion outlive execute(), whose request is only borrowed.
struct OpenLinkExecutor::Opening {
    std::vector<std::string> links;
    std::size_t next = 0;
    std::size_t opened = 0;
    std::size_t found = 0;
    bool haptic = false;
    ExecutorLanguage language{"zh-Hans"};
    Completion completion;
};

void OpenLinkExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    auto outcome = run(request);
    if (auto* result = std::get_if<ActionExecutionResult>(&outcome)) {
        completion(std::move(*result));
        return;
    }
    auto opening = std::make_shared<Opening>();
    opening->links = std::get<std::vector<std::string>>(std::move(outcome));
    // Counted before the cut below, so that the final message can say how many there were: 40
    // links give found = 40 and 25 to open.
    opening->found = opening->links.size();
    if (opening->links.size() > maxLinks) {
        opening->links.resize(maxLinks);
    }
    opening->haptic = request.config.hapticFeedbackEnabled;
    opening->language = ExecutorLanguage(request.config);
    opening->completion = std::move(completion);
    openNext(opening);
}

void OpenLinkExecutor::openNext(const std::shared_ptr<Opening>& opening) {
    if (opening->next < opening->links.size()) {
        // next moves on before the call, because the opener may answer within open() and enter
        // openNext() again. The reference stays valid meanwhile, as the list is no longer changed
        // and the callback holds its owner.
        const std::string& link = opening->links[opening->next++];
        opener_.open(link, [this, opening](bool opened) {
            // A link that no handler took is not counted, but the next one is still tried.
            opening->opened += opened ? 1 : 0;
            openNext(opening);
        });
        return;
    }
    const std::size_t opened = opening->opened;
    const ExecutorLanguage& language = opening->language;
    // Reached once every link has been answered for. A single success is enough for a success
    // message and the haptic tick.
    if (opened == 0) {
        opening->completion(
            ActionExecutionResult::failure(language.pick("无法打开链接", "The link could not be opened")));
        return;
    }
    HapticFeedback::performIfEnabled(haptic_, opening->haptic);
    const std::string count = std::to_string(opened);
    if (opened == 1) {
        opening->completion(ActionExecutionResult::success(language.pick("已打开链接", "Opened the link")));
    } else if (opening->found <= maxLinks) {
        opening->completion(ActionExecutionResult::success(
            language.pick("已打开 " + count + " 个链接", "Opened " + count + " links")));
    } else {
        const std::string found = std::to_string(opening->found);
        opening->completion(ActionExecutionResult::success(
            language.pick("已打开前 " + count + " 个链接（共 " + found + " 个）",
                          "Opened the first " + count + " of " + found + " links")));
    }
}

std::vector<std::string> OpenLinkExecutor::resolveLinks(const std::vector<std::string>& candidates) {
    std::vector<std::string> links;
    std::set<std::string> seen;
    for (const std::string& candidate : candidates) {
        // Malformed UTF-8 is repaired first, so that trimming and matching work on valid text.
        const std::string valid = utf8::repaired(candidate);
        const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(valid);
        if (trimmed.empty()) {
            continue;
        }
        const std::optional<std::string> normalized = URLMatcher::normalizeOpenableURLString(trimmed);
        if (!normalized) {
            continue;
        }
        const std::optional<URLComponents> url = URLMatcher::resolveOpenableURL(*normalized);
        if (!url) {
            continue;
        }
        // The key comes from the normalized form, so links that differ only in the case of scheme
        // or host collapse into the first one met. The key itself is never opened or returned.
        if (!seen.insert(linkDeduplicationKey(*normalized)).second) {
            continue;
        }
        links.push_back(url->string());
    }
    return links;
}

std::variant<ActionExecutionResult, std::vector<std::string>> OpenLinkExecutor::run(
    const ActionExecutionRequest& request) {
    // Sources are tried in order: the links of the analysis, then a non-blank payload of the
    // action, and only then a fresh search of the text, which is limited to maxLinks.
    std::vector<std::string> candidates = request.context.analysis.urls;
    if (candidates.empty()) {
        const std::optional<std::string>& payload = request.action.payload;
        if (payload && !unicode::trimWhitespaceAndNewlines(utf8::repaired(*payload)).empty()) {
            candidates = {*payload};
        } else {
            candidates = URLMatcher::extractURLs(request.context.text, static_cast<std::int64_t>(maxLinks));
        }
    }
    const std::vector<std::string> links = resolveLinks(candidates);
    const ExecutorLanguage language(request.config);
    // Candidates may exist and still all be rejected, so the test is on the resolved links.
    if (links.empty()) {
        return ActionExecutionResult::failure(
            language.pick("未检测到可打开的链接", "There is no link in the selection to open"));
    }
    // Copying handles the whole list; the cut to maxLinks is made in execute() and applies to
    // opening only.
    if (request.modifiers.contains(ActionModifierState::option)) {
        std::string joined;
        for (const std::string& link : links) {
            joined += (joined.empty() ? "" : "\n") + link;
        }
        if (!writePlainText(clipboard_, joined)) {
            return ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
        }
        HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
        const std::string count = std::to_string(links.size());
        return ActionExecutionResult::success(language.pick(
            "已复制 " + count + " 个链接", "Copied " + count + (links.size() == 1 ? " link" : " links")));
    }
    return links;
}

}  // namespace glimmet
