#include "app/executors/ClipboardExecutor.h"

#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/actions/AppCompatMatrix.h"
#include "core/actions/AppRulePolicy.h"

namespace glimmet {

ClipboardExecutor::ClipboardExecutor(Ports ports) : ports_(std::move(ports)) {}

ClipboardExecutor::~ClipboardExecutor() = default;

void ClipboardExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    switch (request.action.kind) {
        case ActionKind::copy:
            copy(request, std::move(completion));
            return;
        case ActionKind::cut:
            cut(request, std::move(completion));
            return;
        case ActionKind::paste:
            paste(request, std::move(completion));
            return;
        default:
            completion(ActionExecutionResult::failure("不支持的剪贴板操作"));
    }
}

bool ClipboardExecutor::isSourceAppFrontmost(const SelectionContext& context) {
    const std::optional<RunningApplication> front = ports_.workspace.frontmostApplication();
    if (!front || front->pid == ports_.workspace.selfPID()) {
        return false;
    }
    if (context.sourcePID) {
        return *context.sourcePID == front->pid;
    }
    if (!front->bundleID || *front->bundleID == AppRulePolicy::selfBundleIdentifier) {
        return false;
    }
    if (context.sourceBundleID && !context.sourceBundleID->empty()) {
        return *context.sourceBundleID == *front->bundleID;
    }
    return true;
}

SyntheticKeyProfile ClipboardExecutor::profileFor(const SelectionContext& context) const {
    return ports_.keyProfile ? ports_.keyProfile(context) : SyntheticKeyProfile{};
}

ActionExecutionResult ClipboardExecutor::succeed(const ActionExecutionRequest& request, std::string message) {
    HapticFeedback::performIfEnabled(ports_.haptic, request.config.hapticFeedbackEnabled);
    return ActionExecutionResult::success(std::move(message));
}

void ClipboardExecutor::copy(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    const bool plain = request.modifiers.contains(ActionModifierState::shift);
    if (plain || AppCompatMatrix::prefersDirectClipboardCopy(context.sourceBundleID) ||
        !isSourceAppFrontmost(context)) {
        if (context.text.empty()) {
            completion(ActionExecutionResult::failure("没有可复制的文本"));
            return;
        }
        if (!writePlainText(ports_.general, context.text)) {
            completion(ActionExecutionResult::failure(clipboardWriteFailedMessage));
            return;
        }
        completion(succeed(request, plain ? "已复制纯文本" : "已复制"));
        return;
    }
    const std::int64_t before = ports_.general.changeCount();
    ports_.keys.postCopy(profileFor(context));
    waitForChange(before, [this, request, completion = std::move(completion)](bool changed) {
        if (!changed) {
            if (request.context.text.empty()) {
                completion(ActionExecutionResult::failure("复制失败：未能读取选中内容"));
                return;
            }
            if (!writePlainText(ports_.general, request.context.text)) {
                completion(ActionExecutionResult::failure(clipboardWriteFailedMessage));
                return;
            }
        }
        completion(succeed(request, "已复制"));
    });
}

void ClipboardExecutor::cut(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    if (!request.modifiers.contains(ActionModifierState::shift)) {
        ports_.keys.postCut(profileFor(context));
        completion(succeed(request, "已剪切"));
        return;
    }
    if (ports_.replaceSelection && !context.text.empty()) {
        // The selection goes only once its text is safe on the clipboard.
        if (!writePlainText(ports_.general, context.text)) {
            completion(ActionExecutionResult::failure(std::string(clipboardWriteFailedMessage) + "，未剪切"));
            return;
        }
        if (ports_.replaceSelection("", context.sourcePID, context.sourceBundleID)) {
            completion(succeed(request, "已剪切纯文本"));
            return;
        }
    }
    const std::int64_t before = ports_.general.changeCount();
    ports_.keys.postCut(profileFor(context));
    waitForChange(before, [this, request, completion = std::move(completion)](bool changed) {
        std::string keep = request.context.text;
        if (changed) {
            if (auto copied = PasteboardSnapshotter::readPlainText(ports_.general);
                copied && !copied->empty()) {
                keep = std::move(*copied);
            }
        }
        if (!keep.empty() && !writePlainText(ports_.general, std::move(keep))) {
            completion(ActionExecutionResult::failure(clipboardWriteFailedMessage));
            return;
        }
        completion(succeed(request, "已剪切纯文本"));
    });
}

void ClipboardExecutor::paste(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    const SyntheticKeyProfile profile = profileFor(context);
    const bool plainText = request.modifiers.contains(ActionModifierState::shift);
    if (!plainText && !profile.pastesPrimaryWithShiftInsert) {
        ports_.keys.postPaste(profile);
        completion(succeed(request, "已粘贴"));
        return;
    }
    const std::optional<std::string> text = PasteboardSnapshotter::readPlainText(ports_.general);
    if (!text || text->empty()) {
        completion(ActionExecutionResult::failure("剪贴板中没有可粘贴的纯文本"));
        return;
    }
    if (!plainText) {
        // No key pastes the clipboard there: its text goes in through PRIMARY and Shift+Insert.
        ports_.primaryPaste.paste(
            *text, profile, false,
            [this, request, completion = std::move(completion)](TransientPaste::Outcome outcome) {
                completion(outcome == TransientPaste::Outcome::notWritten
                               ? ActionExecutionResult::failure(clipboardWriteFailedMessage)
                               : succeed(request, "已粘贴"));
            });
        return;
    }
    if (ports_.replaceSelection &&
        ports_.replaceSelection(*text, context.sourcePID, context.sourceBundleID)) {
        completion(succeed(request, "已粘贴纯文本"));
        return;
    }
    transientPasteFor(profile, ports_.transientPaste, ports_.primaryPaste)
        .paste(*text, profile, false,
               [this, request, completion = std::move(completion)](TransientPaste::Outcome outcome) {
                   completion(outcome == TransientPaste::Outcome::notWritten
                                  ? ActionExecutionResult::failure(clipboardWriteFailedMessage)
                                  : succeed(request, "已粘贴纯文本"));
               });
}

void ClipboardExecutor::waitForChange(std::int64_t before, std::function<void(bool)> answer) {
    const int polls = std::max<int>(1, static_cast<int>(changeWait / changePoll));
    poll(nextWaitID_++, before, polls, std::move(answer));
}

void ClipboardExecutor::poll(std::uint64_t id, std::int64_t before, int pollsLeft,
                             std::function<void(bool)> answer) {
    const bool changed = ports_.general.changeCount() != before;
    if (changed || pollsLeft == 0) {
        waits_.erase(id);
        answer(changed);
        return;
    }
    waits_[id] =
        ports_.scheduler.schedule(changePoll, [this, id, before, pollsLeft, answer = std::move(answer)] {
            poll(id, before, pollsLeft - 1, answer);
        });
}

}  // namespace glimmet
