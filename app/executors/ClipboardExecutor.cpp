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
            completion(fail(request, "不支持的剪贴板操作", "This clipboard action is not supported"));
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

ActionExecutionResult ClipboardExecutor::succeed(const ActionExecutionRequest& request,
                                                 std::string_view chinese, std::string_view english) {
    HapticFeedback::performIfEnabled(ports_.haptic, request.config.hapticFeedbackEnabled);
    return ActionExecutionResult::success(ExecutorLanguage(request.config).pick(chinese, english));
}

ActionExecutionResult ClipboardExecutor::fail(const ActionExecutionRequest& request, std::string_view chinese,
                                              std::string_view english) {
    return ActionExecutionResult::failure(ExecutorLanguage(request.config).pick(chinese, english));
}

ActionExecutionResult ClipboardExecutor::writeRefused(const ActionExecutionRequest& request) {
    return ActionExecutionResult::failure(clipboardWriteFailedMessage(ExecutorLanguage(request.config)));
}

void ClipboardExecutor::copy(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    const bool plain = request.modifiers.contains(ActionModifierState::shift);
    if (plain || AppCompatMatrix::prefersDirectClipboardCopy(context.sourceBundleID) ||
        !isSourceAppFrontmost(context)) {
        if (context.text.empty()) {
            completion(fail(request, "没有可复制的文本", "There is no text to copy"));
            return;
        }
        if (!writePlainText(ports_.general, context.text)) {
            completion(writeRefused(request));
            return;
        }
        completion(plain ? succeed(request, "已复制纯文本", "Copied as plain text")
                         : succeed(request, "已复制", "Copied"));
        return;
    }
    const std::int64_t before = ports_.general.changeCount();
    ports_.keys.postCopy(profileFor(context));
    waitForChange(before, [this, request, completion = std::move(completion)](bool changed) {
        if (!changed) {
            if (request.context.text.empty()) {
                completion(fail(request, "复制失败：未能读取选中内容",
                                "Copy failed: the selection could not be read"));
                return;
            }
            if (!writePlainText(ports_.general, request.context.text)) {
                completion(writeRefused(request));
                return;
            }
        }
        completion(succeed(request, "已复制", "Copied"));
    });
}

void ClipboardExecutor::cut(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    if (!request.modifiers.contains(ActionModifierState::shift)) {
        ports_.keys.postCut(profileFor(context));
        completion(succeed(request, "已剪切", "Cut"));
        return;
    }
    if (!ports_.replaceSelection || context.text.empty()) {
        cutWithKeys(request, std::move(completion));
        return;
    }
    // The selection goes only once its text is safe on the clipboard.
    if (!writePlainText(ports_.general, context.text)) {
        completion(fail(request, "无法写入剪贴板，未剪切",
                        "The clipboard did not take the text, so nothing was cut"));
        return;
    }
    ports_.replaceSelection("", context.sourcePID, context.sourceBundleID,
                            [this, alive = std::weak_ptr<int>(alive_), request,
                             completion = std::move(completion)](bool written) mutable {
                                if (alive.expired()) {
                                    return;
                                }
                                if (!written) {
                                    cutWithKeys(request, std::move(completion));
                                    return;
                                }
                                completion(succeed(request, "已剪切纯文本", "Cut as plain text"));
                            });
}

void ClipboardExecutor::cutWithKeys(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    const std::int64_t before = ports_.general.changeCount();
    ports_.keys.postCut(profileFor(context));
    waitForChange(before, [this, request, completion = std::move(completion)](bool changed) mutable {
        const auto keepPlain = [this, request,
                                completion = std::move(completion)](std::optional<std::string> copied) {
            std::string keep = copied && !copied->empty() ? std::move(*copied) : request.context.text;
            if (!keep.empty() && !writePlainText(ports_.general, std::move(keep))) {
                completion(writeRefused(request));
                return;
            }
            completion(succeed(request, "已剪切纯文本", "Cut as plain text"));
        };
        if (!changed) {
            keepPlain(std::nullopt);
            return;
        }
        ports_.snapshotter.readPlainText(ports_.general, [alive = std::weak_ptr<int>(alive_),
                                                          keepPlain](std::optional<std::string> copied) {
            if (!alive.expired()) {
                keepPlain(std::move(copied));
            }
        });
    });
}

void ClipboardExecutor::paste(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    const SyntheticKeyProfile profile = profileFor(context);
    const bool plainText = request.modifiers.contains(ActionModifierState::shift);
    if (!plainText && !profile.pastesPrimaryWithShiftInsert) {
        ports_.keys.postPaste(profile);
        completion(succeed(request, "已粘贴", "Pasted"));
        return;
    }
    // The clipboard's owner answers off the main thread.
    ports_.snapshotter.readPlainText(
        ports_.general, [this, alive = std::weak_ptr<int>(alive_), request, profile, plainText,
                         completion = std::move(completion)](std::optional<std::string> text) mutable {
            if (!alive.expired()) {
                pasteText(request, profile, plainText, std::move(text), std::move(completion));
            }
        });
}

void ClipboardExecutor::pasteText(const ActionExecutionRequest& request, const SyntheticKeyProfile& profile,
                                  bool plainText, std::optional<std::string> text, Completion completion) {
    const SelectionContext& context = request.context;
    if (!text || text->empty()) {
        completion(fail(request, "剪贴板中没有可粘贴的纯文本", "The clipboard holds no plain text to paste"));
        return;
    }
    if (!plainText) {
        // No key pastes the clipboard there: its text goes in through PRIMARY and Shift+Insert.
        ports_.primaryPaste.paste(
            *text, profile, false,
            [this, request, completion = std::move(completion)](TransientPaste::Outcome outcome) {
                completion(outcome == TransientPaste::Outcome::notWritten
                               ? writeRefused(request)
                               : succeed(request, "已粘贴", "Pasted"));
            });
        return;
    }
    const auto pasteThroughClipboard = [this, request, profile](const std::string& text, Completion done) {
        transientPasteFor(profile, ports_.transientPaste, ports_.primaryPaste)
            .paste(text, profile, false,
                   [this, request, done = std::move(done)](TransientPaste::Outcome outcome) {
                       done(outcome == TransientPaste::Outcome::notWritten
                                ? writeRefused(request)
                                : succeed(request, "已粘贴纯文本", "Pasted as plain text"));
                   });
    };
    if (!ports_.replaceSelection) {
        pasteThroughClipboard(*text, std::move(completion));
        return;
    }
    ports_.replaceSelection(
        *text, context.sourcePID, context.sourceBundleID,
        [this, alive = std::weak_ptr<int>(alive_), request, text = *text, pasteThroughClipboard,
         completion = std::move(completion)](bool written) mutable {
            if (alive.expired()) {
                return;
            }
            if (written) {
                completion(succeed(request, "已粘贴纯文本", "Pasted as plain text"));
                return;
            }
            pasteThroughClipboard(text, std::move(completion));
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
