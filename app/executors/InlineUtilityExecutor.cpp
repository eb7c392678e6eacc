/*
 * Answers arithmetic, color, QR code and text transform actions on the spot, so the completion
 * runs before execute returns. run repairs the selected text and passes it to the method for the
 * action's kind, which reuses what the request's analysis already found where it can. The outcome
 * is a replaced selection, a copy, a bubble or a failure. The modifiers choose among these, and
 * their order of testing matters. A copy gives its haptic only after the clipboard write has
 * succeeded, and replacing the selection gives none here.
 */
#include "app/executors/InlineUtilityExecutor.h"

#include <algorithm>
#include <cctype>

#include "app/executors/ExecutorLanguage.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "core/actions/TextStatistics.h"
#include "core/actions/TextTransformer.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"
#include "core/support/Utf8.h"
#include "core/text/MathEvaluator.h"
#include "core/text/TextContextDetector.h"

namespace glimmet {

namespace {

// toupper is undefined for negative values, which a plain char may hold, hence the unsigned char
// parameter. The string is taken by value, so the caller's color keeps its own spelling.
std::string upperHex(std::string hex) {
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return hex;
}

}  // namespace

// The clipboard and the haptic performer are kept as references and have to outlive the executor.
InlineUtilityExecutor::InlineUtilityExecutor(Clipboard& clipboard, HapticPerformer& haptic,
                                             std::string homeDirectory)
    : clipboard_(clipboard), haptic_(haptic), homeDirectory_(std::move(homeDirectory)) {}

// This list and the switch in run belong together: a kind added only here would be routed to this
// executor and end in the default failure.
std::vector<ActionKind> InlineUtilityExecutor::supportedKinds() const {
    return {ActionKind::math, ActionKind::colorPreview, ActionKind::qrCode, ActionKind::textTransform};
}

void InlineUtilityExecutor::execute(const ActionExecutionRequest& request, Completion completion) {
    completion(run(request));
}

ActionExecutionResult InlineUtilityExecutor::run(const ActionExecutionRequest& request) {
    // Selected text may be any bytes; the text tools expect well-formed UTF-8.
    const std::string text = utf8::repaired(request.context.text);
    switch (request.action.kind) {
        case ActionKind::math:
            return math(request, text);
        case ActionKind::colorPreview:
            return colorPreview(request, text);
        case ActionKind::qrCode:
            return qrCode(request, text);
        case ActionKind::textTransform:
            return textTransform(request, text);
        default:
            return ActionExecutionResult::failure(
                ExecutorLanguage(request.config)
                    .pick("不支持的内置工具动作", "This built-in tool is not supported"));
    }
}

ActionExecutionResult InlineUtilityExecutor::math(const ActionExecutionRequest& request,
                                                  const std::string& text) {
    // A result from the analysis is preferred, so the action gives the value already detected; the
    // text is evaluated only when there is none.
    const std::optional<MathEvaluation> evaluation = request.context.analysis.mathResult
                                                         ? request.context.analysis.mathResult
                                                         : MathEvaluator::evaluate(text);
    const ExecutorLanguage language(request.config);
    if (!evaluation) {
        return ActionExecutionResult::failure(
            language.pick("未检测到可计算的数学表达式", "There is no arithmetic in the selection"));
    }
    // A reference into `evaluation`, which lives until the method returns.
    const std::string& result = evaluation->formattedResult;
    // Option is tested before Shift, so with both held in an editable field the selection is
    // replaced. In a read-only field Option has no effect, and the action goes on to copy.
    if (request.modifiers.contains(ActionModifierState::option) && request.context.isEditable) {
        return ActionExecutionResult::replaceSelection(
            result, language.pick("已替换为计算结果 ", "Replaced with the result ") + result);
    }
    if (request.modifiers.contains(ActionModifierState::shift)) {
        // Shift copies the expression with its result, such as "12*3 = 36", where the default
        // below copies "36" alone.
        if (!writePlainText(clipboard_, evaluation->expression + " = " + evaluation->formattedResult)) {
            return ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
        }
        HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
        return ActionExecutionResult::success(language.pick("已复制完整等式", "Copied the whole equation"));
    }
    if (!writePlainText(clipboard_, evaluation->formattedResult)) {
        return ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
    }
    HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
    return ActionExecutionResult::success(language.pick("已复制结果：", "Copied the result: ") + result);
}

ActionExecutionResult InlineUtilityExecutor::colorPreview(const ActionExecutionRequest& request,
                                                          const std::string& text) {
    std::optional<DetectedColor> color = request.context.analysis.detectedColor;
    if (!color) {
        // Runs only when the request carries no color, and takes just the color from the new
        // analysis.
        color = TextContextDetector::analyzeWithoutFiles(text, homeDirectory_).detectedColor;
    }
    const ExecutorLanguage language(request.config);
    if (!color) {
        return ActionExecutionResult::failure(
            language.pick("未检测到有效的色值代码", "There is no color code in the selection"));
    }
    const std::string hex = upperHex(color->hex);
    // Option only copies here, so unlike in math it does not depend on the field being editable.
    if (request.modifiers.contains(ActionModifierState::option)) {
        if (!writePlainText(clipboard_, hex)) {
            return ActionExecutionResult::failure(clipboardWriteFailedMessage(language));
        }
        HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
        return ActionExecutionResult::success(language.pick("已复制色值 ", "Copied the color ") + hex);
    }
    const bool chinese = ExecutorLanguage(request.config).isChinese();
    BubbleContent content;
    content.kind = BubbleContentKind::colorSwatch;
    content.title = chinese ? "色值预览" : "Color Peek";
    content.subtitle = hex;
    // The limit lies just under 1 so that rounding does not label an opaque color as translucent:
    // 254/255 is about 0.996 and gives "RGBA", while 1.0 gives "sRGB".
    content.engineTag = color->alpha() < 0.998 ? "RGBA" : "sRGB";
    content.sourceText = text;
    content.bodyText = hex;
    content.detectedColor = color;
    content.canReplaceOriginal = request.context.isEditable;
    HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
    return ActionExecutionResult::showBubble(std::move(content));
}

// Chooses the payload first and checks it afterwards, so the empty and length tests apply to
// whatever was chosen, a detected link as much as the whole text.
ActionExecutionResult InlineUtilityExecutor::qrCode(const ActionExecutionRequest& request,
                                                    const std::string& text) {
    const TextAnalysis& analysis = request.context.analysis;
    std::string payload;
    // When the selection is nothing but one link, the link as detected is used, not the text as
    // selected.
    if (analysis.urls.size() == 1 && analysis.isPureURLOrPath) {
        payload = analysis.urls.front();
    } else {
        payload = std::string(unicode::trimWhitespaceAndNewlines(text));
        // Text over the limit is not refused at once if it holds a link: 1,200 characters with an
        // address in them yield a code of the first address.
        if (!analysis.urls.empty() &&
            unicode::graphemeCountUpTo(payload, maxQRCharacters) > maxQRCharacters) {
            payload = analysis.urls.front();
        }
    }
    // The links come from the request's analysis and not from the repaired `text`, so the payload
    // is repaired again.
    payload = utf8::repaired(payload);
    const ExecutorLanguage language(request.config);
    if (payload.empty()) {
        return ActionExecutionResult::failure(
            language.pick("没有可生成二维码的内容", "There is nothing to make a QR code of"));
    }
    // The count is used twice: for the limit, where the maximum itself still passes, and for the
    // subtitle, which is reached only with a count within the limit.
    const std::size_t characters = unicode::graphemeCountUpTo(payload, maxQRCharacters);
    if (characters > maxQRCharacters) {
        return ActionExecutionResult::failure(
            language.pick("文本超过 1,000 字符，无法生成清晰二维码",
                          "The text is over 1,000 characters: too long for a "
                          "readable QR code"));
    }
    const bool chinese = ExecutorLanguage(request.config).isChinese();
    BubbleContent content;
    content.kind = BubbleContentKind::qrCode;
    content.title = chinese ? "离线二维码" : "QR Code";
    if (!analysis.urls.empty()) {
        content.subtitle = chinese ? "扫码直达链接" : "Scan to open link";
    } else {
        content.subtitle = std::to_string(characters) + (chinese ? " 字符" : " chars");
    }
    content.engineTag = "libqrencode";
    content.sourceText = payload;
    content.bodyText = payload;
    content.qrPayload = payload;
    HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
    return ActionExecutionResult::showBubble(std::move(content));
}

// Without a named transform this gives a preview with statistics; with one it replaces, copies or
// shows the result. Blank text is refused, but other text goes on untrimmed, so its outer spaces
// reach the transform.
ActionExecutionResult InlineUtilityExecutor::textTransform(const ActionExecutionRequest& request,
                                                           const std::string& text) {
    if (unicode::trimWhitespaceAndNewlines(text).empty()) {
        return ActionExecutionResult::failure(
            ExecutorLanguage(request.config).pick("没有可转换的文本", "There is no text to transform"));
    }
    const bool chinese = ExecutorLanguage(request.config).isChinese();
    std::optional<TextTransformKind> requested;
    if (request.action.payload) {
        // A payload that matches no transform leaves `requested` empty and is treated like a
        // missing one, not as an error.
        requested = fromRawValue<TextTransformKind>(*request.action.payload);
    }

    BubbleContent content;
    content.kind = BubbleContentKind::textTransform;
    content.title = chinese ? "文本转换与统计" : "Transform & Stats";
    content.engineTag = chinese ? "本机" : "Local";
    content.sourceText = text;
    content.canReplaceOriginal = request.context.isEditable;

    // Modifiers are not looked at in this branch, so the selection and the clipboard stay
    // unchanged until a transform is named.
    if (!requested) {
        const TextStatistics statistics = TextTransformer::statistics(text);
        const std::vector<TextTransformKind> suggestions = TextTransformer::suggestedTransforms(text);
        content.subtitle = statistics.compactSummary(chinese);
        if (!suggestions.empty()) {
            content.selectedTransform = suggestions.front();
            // The first suggestion is applied for the preview; if it gives no result, the text is
            // shown unchanged with that suggestion still selected.
            content.bodyText = TextTransformer::apply(suggestions.front(), text).value_or(text);
        } else {
            content.bodyText = text;
        }
        HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
        return ActionExecutionResult::showBubble(std::move(content));
    }

    const std::optional<std::string> result = TextTransformer::apply(*requested, text);
    // Only a missing result is a failure. An empty string is a valid result and goes on like any
    // other.
    if (!result) {
        return ActionExecutionResult::failure(
            chinese ? "当前文本不适用「" + std::string(title(*requested, true)) + "」"
                    : "\"" + std::string(title(*requested, false)) + "\" does not apply to this text");
    }
    // The same precedence as in math: Option in an editable field wins over Shift. In a read-only
    // field Option alone leads to the bubble, and Option with Shift copies.
    if (request.modifiers.contains(ActionModifierState::option) && request.context.isEditable) {
        return ActionExecutionResult::replaceSelection(
            *result, chinese ? "已应用「" + std::string(title(*requested, true)) + "」并替换原文"
                             : "Applied " + std::string(title(*requested, false)));
    }
    if (request.modifiers.contains(ActionModifierState::shift)) {
        if (!writePlainText(clipboard_, *result)) {
            return ActionExecutionResult::failure(
                clipboardWriteFailedMessage(ExecutorLanguage(request.config)));
        }
        HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
        return ActionExecutionResult::success(chinese ? "已复制转换结果" : "Copied transformed text");
    }
    // Reached when nothing was replaced or copied. The chosen transform goes along with its
    // result, and sourceText still holds the text before the change.
    content.subtitle = std::string(title(*requested, chinese));
    content.selectedTransform = requested;
    content.bodyText = *result;
    HapticFeedback::performIfEnabled(haptic_, request.config.hapticFeedbackEnabled);
    return ActionExecutionResult::showBubble(std::move(content));
}

}  // namespace glimmet
