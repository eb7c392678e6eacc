/*
 * Carries out copy, cut and paste either by posting the source program's own key or by moving
 * plain text through the clipboard and an accessibility write. Shift, mayTypeKeys and the captured
 * text decide the route, and a route that cannot run ends in a failure message. Slow steps answer
 * through callbacks, so the request is copied into them and the completion travels along the
 * chain. Callbacks given to the clipboard reader and the selection writer watch alive_ and stop
 * once the executor is gone. A wait compares change counts, so the count must be read before the
 * key is posted.
 */
#include "app/executors/ClipboardExecutor.h"

#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/executors/SelectionKeyDestination.h"
#include "core/actions/AppCompatMatrix.h"

namespace glimmet {

// Apart from replaceSelection, the ports are references, so the objects behind them must outlive
// the executor. replaceSelection may be empty; cut and paste test it before calling.
ClipboardExecutor::ClipboardExecutor(Ports ports) : ports_(std::move(ports)) {}

// Destruction releases alive_, whose other holders have only weak references. A read or selection
// write that answers later finds it expired and returns without touching the executor or calling
// the completion.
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
            // Kinds outside supportedKinds still get an answer, so a caller waiting on the
            // completion is not left hanging.
            completion(fail(request, "不支持的剪贴板操作", "This clipboard action is not supported"));
    }
}

// Reads the frontmost application afresh on each call, so two calls within one action can differ.
// The destination comes from keyDestinationOf, the same function that addresses the posted keys,
// which keeps the check and the key on one target.
bool ClipboardExecutor::isSourceAppFrontmost(const SelectionContext& context) {
    return SyntheticKeyRule::reaches(keyDestinationOf(context), ports_.workspace.frontmostApplication(),
                                     std::nullopt, ports_.workspace.selfPID());
}

bool ClipboardExecutor::mayTypeKeys(const SelectionContext& context) {
    return context.takesClipboardKeys && isSourceAppFrontmost(context);
}

// Successful results are built here, which ties the haptic to success; fail and writeRefused give
// none.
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

// Without Shift the result carries a notice, because the user asked for an ordinary cut or copy
// and got less.
ActionExecutionResult ClipboardExecutor::succeedInPlainText(const ActionExecutionRequest& request,
                                                            std::string_view chinese,
                                                            std::string_view english) {
    auto result = succeed(request, chinese, english);
    // Asked for with Shift, plain text is what the user wanted; otherwise they are told.
    return request.modifiers.contains(ActionModifierState::shift) ? result : std::move(result).withNotice();
}

void ClipboardExecutor::copy(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    const bool plain = request.modifiers.contains(ActionModifierState::shift);
    // One reason is enough to skip the key: Shift, a source that cannot take it now, or a program
    // for which AppCompatMatrix prefers a direct copy. This route can write only the text captured
    // with the selection, hence the empty check first.
    if (plain || !mayTypeKeys(context) ||
        AppCompatMatrix::prefersDirectClipboardCopy(context.sourceBundleID)) {
        if (context.text.empty()) {
            completion(fail(request, "没有可复制的文本", "There is no text to copy"));
            return;
        }
        if (!writePlainText(ports_.general, context.text)) {
            completion(writeRefused(request));
            return;
        }
        if (!plain && !context.takesClipboardKeys) {
            // The program's own copy, with its formatting, needs a key nothing says it takes.
            completion(succeedInPlainText(request, "已复制纯文本", "Copied as plain text"));
            return;
        }
        completion(plain ? succeed(request, "已复制纯文本", "Copied as plain text")
                         : succeed(request, "已复制", "Copied"));
        return;
    }
    // Read before the key goes out. A program that copies at once would otherwise have moved the
    // count already, and the wait would see no change. If this reads 41, any later reading other
    // than 41 ends the wait as changed.
    const std::int64_t before = ports_.general.changeCount();
    ports_.keys.postCopy(keyDestinationOf(context), SyntheticKeyProfile{});
    waitForChange(before, [this, request, completion = std::move(completion)](bool changed) {
        // An unmoved count means the key brought nothing to the clipboard, so the captured text is
        // written in its place. An empty capture leaves nothing to fall back on.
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
    const bool plain = request.modifiers.contains(ActionModifierState::shift);
    const bool keys = mayTypeKeys(context);
    if (!plain && keys) {
        ports_.keys.postCut(keyDestinationOf(context), SyntheticKeyProfile{});
        completion(succeed(request, "已剪切", "Cut"));
        return;
    }
    if (!keys && !context.isEditable) {
        // Neither a key nor an accessibility write may take the text away: the clipboard is left
        // as it was (a terminal's selection, a page's).
        completion(fail(request, "此处无法剪切", "Nothing can be cut here").withNotice());
        return;
    }
    // Without a key the text must come from the capture. With one, an empty capture is no
    // obstacle, since the program itself puts the text on the clipboard.
    if (!keys && context.text.empty()) {
        completion(fail(request, "没有可剪切的文本", "There is no text to cut").withNotice());
        return;
    }
    // With no accessibility writer, or no captured text to save before deleting, only the key is
    // left. cutWithKeys refuses when it may not type, and the clipboard then stays untouched.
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
    // Replacing the selection with an empty string is what deletes it.
    ports_.replaceSelection(
        "", context.sourcePID, context.sourceBundleID,
        [this, alive = std::weak_ptr<int>(alive_), request, keys,
         completion = std::move(completion)](bool written) mutable {
            if (alive.expired()) {
                return;
            }
            if (written) {
                completion(succeedInPlainText(request, "已剪切纯文本", "Cut as plain text"));
                return;
            }
            if (!keys) {
                // No key may delete it: the text stays, and is on the clipboard.
                completion(fail(request, "此处无法剪切，已复制纯文本",
                                "Nothing can be cut here; the text was copied as plain text")
                               .withNotice());
                return;
            }
            // The plain text is already on the clipboard here. cutWithKeys takes a new change
            // count, so this earlier write is not mistaken for the program's own cut.
            cutWithKeys(request, std::move(completion));
        });
}

// Lets the program cut with its own key, then overwrites what it put on the clipboard with plain
// text. It asks mayTypeKeys again because an accessibility attempt may have run since cut asked,
// and another program may have come to the front.
void ClipboardExecutor::cutWithKeys(const ActionExecutionRequest& request, Completion completion) {
    const SelectionContext& context = request.context;
    if (!mayTypeKeys(context)) {
        completion(fail(request, "此处无法剪切", "Nothing can be cut here").withNotice());
        return;
    }
    const std::int64_t before = ports_.general.changeCount();
    ports_.keys.postCut(keyDestinationOf(context), SyntheticKeyProfile{});
    waitForChange(before, [this, request, completion = std::move(completion)](bool changed) mutable {
        // Text read back after the cut wins over the captured text. If the capture held "abc" and
        // the clipboard gives "abcd", "abcd" is kept; an absent or empty reading falls back to
        // "abc". The closure is copied into the reader's callback, so it captures by value.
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
    // Asked once and handed on to pasteText, where it decides whether the clipboard route may be
    // tried if the accessibility write fails.
    const bool keys = mayTypeKeys(context);
    if (!request.modifiers.contains(ActionModifierState::shift) && keys) {
        ports_.keys.postPaste(keyDestinationOf(context), SyntheticKeyProfile{});
        completion(succeed(request, "已粘贴", "Pasted"));
        return;
    }
    if (!keys && !context.isEditable) {
        completion(fail(request, "此处无法粘贴", "Nothing can be pasted here").withNotice());
        return;
    }
    // The clipboard's owner answers off the main thread.
    ports_.snapshotter.readPlainText(
        ports_.general, [this, alive = std::weak_ptr<int>(alive_), request, keys,
                         completion = std::move(completion)](std::optional<std::string> text) mutable {
            if (!alive.expired()) {
                pasteText(request, keys, std::move(text), std::move(completion));
            }
        });
}

void ClipboardExecutor::pasteText(const ActionExecutionRequest& request, bool keys,
                                  std::optional<std::string> text, Completion completion) {
    const SelectionContext& context = request.context;
    if (!text || text->empty()) {
        completion(fail(request, "剪贴板中没有可粘贴的纯文本", "The clipboard holds no plain text to paste"));
        return;
    }
    // Captures by value because it is also stored in the selection writer's callback, which may
    // run after pasteText has returned.
    const auto pasteThroughClipboard = [this, request, keys](const std::string& text, Completion done) {
        if (!keys) {
            done(fail(request, "此处无法粘贴", "Nothing can be pasted here").withNotice());
            return;
        }
        // The read and the write above took their time: the key asks again who is in front.
        ports_.transientPaste.paste(
            text, keyDestinationOf(request.context), SyntheticKeyProfile{}, false,
            [this, request, done = std::move(done)](TransientPaste::Outcome outcome) {
                // noKey and managerRuns each get their own message with a notice, and notWritten
                // reports the refused clipboard write. Any other outcome counts as pasted.
                if (outcome == TransientPaste::Outcome::noKey) {
                    done(ActionExecutionResult::failure(
                             anotherProgramInFrontMessage(ExecutorLanguage(request.config)))
                             .withNotice());
                    return;
                }
                if (outcome == TransientPaste::Outcome::managerRuns) {
                    done(ActionExecutionResult::failure(
                             clipboardManagerRunsMessage(ExecutorLanguage(request.config)))
                             .withNotice());
                    return;
                }
                done(outcome == TransientPaste::Outcome::notWritten
                         ? writeRefused(request)
                         : succeed(request, "已粘贴纯文本", "Pasted as plain text"));
            });
    };
    if (!ports_.replaceSelection) {
        pasteThroughClipboard(*text, std::move(completion));
        return;
    }
    // The text is copied, not moved, into the callback: the call itself needs it as an argument,
    // and the fallback needs it again if the write fails.
    ports_.replaceSelection(
        *text, context.sourcePID, context.sourceBundleID,
        [this, alive = std::weak_ptr<int>(alive_), request, text = *text, pasteThroughClipboard,
         completion = std::move(completion)](bool written) mutable {
            if (alive.expired()) {
                return;
            }
            if (written) {
                completion(succeedInPlainText(request, "已粘贴纯文本", "Pasted as plain text"));
                return;
            }
            pasteThroughClipboard(text, std::move(completion));
        });
}

void ClipboardExecutor::waitForChange(std::int64_t before, std::function<void(bool)> answer) {
    // 120 ms over 10 ms gives 12 scheduled polls after the immediate first check, so up to 13
    // readings. The lower bound of 1 keeps one delayed check even if changeWait were set shorter
    // than changePoll.
    const int polls = std::max<int>(1, static_cast<int>(changeWait / changePoll));
    // Each wait gets its own id, so overlapping waits do not replace each other's handle in
    // waits_.
    poll(nextWaitID_++, before, polls, std::move(answer));
}

void ClipboardExecutor::poll(std::uint64_t id, std::int64_t before, int pollsLeft,
                             std::function<void(bool)> answer) {
    const bool changed = ports_.general.changeCount() != before;
    if (changed || pollsLeft == 0) {
        // This may run inside the very call whose handle is erased. answer is a by-value
        // parameter, copied out of that call's closure, so it is still valid on the next line.
        // Erasing first also leaves no finished entry behind if the answer starts another wait.
        waits_.erase(id);
        answer(changed);
        return;
    }
    // Storing under the same id replaces the handle of the poll that just ran, so a wait holds one
    // entry at a time.
    waits_[id] =
        ports_.scheduler.schedule(changePoll, [this, id, before, pollsLeft, answer = std::move(answer)] {
            poll(id, before, pollsLeft - 1, answer);
        });
}

}  // namespace glimmet
