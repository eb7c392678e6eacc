// The command palette: its toggle, the capture that opens it and what running one of its entries
// does.
#include <utility>

#include "app/coordinator/AppCoordinator.h"
#include "app/executors/HapticFeedback.h"
#include "app/executors/PlainTextWrite.h"
#include "app/localization/Localization.h"
#include "core/actions/TextStatistics.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/text/PointerLineBox.h"

namespace glimmet {
namespace {

using PaletteLogLevel = MemoryLogRing::LogLevel;
using PaletteLogCategory = MemoryLogRing::LogCategory;

std::string paletteUpperHex(std::string hex) {
    for (char& c : hex) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return hex;
}

bool paletteTextIsBlank(const std::optional<SelectionContext>& context) {
    return !context || unicode::trimWhitespaceAndNewlines(context->text).empty();
}

// The clipboard actions send keys to the application that just got its focus back.
bool paletteActionWaitsForFocus(ActionKind kind) {
    return kind == ActionKind::spelling || kind == ActionKind::cut || kind == ActionKind::copy ||
           kind == ActionKind::paste;
}

std::string paletteEntryKind(const PaletteItem::ExecutionPayload& payload) {
    if (const auto* action = payload.as<PaletteItem::ExecutionPayload::action>()) {
        return "action " + std::string(rawValue(action->descriptor.kind));
    }
    if (payload.is<PaletteItem::ExecutionPayload::textTransform>()) {
        return "text transform";
    }
    if (payload.is<PaletteItem::ExecutionPayload::copyValue>()) {
        return "copy value";
    }
    if (payload.is<PaletteItem::ExecutionPayload::showColor>()) {
        return "colour preview";
    }
    return "text statistics";
}

BubbleContent colorPeekContent(const DetectedColor& color, bool editable, bool chinese) {
    const std::string hex = paletteUpperHex(color.hex);
    BubbleContent content;
    content.kind = BubbleContentKind::colorSwatch;
    content.title = chinese ? "色值预览" : "Color Peek";
    content.subtitle = hex;
    content.engineTag = color.alpha() < 0.998 ? "RGBA" : "sRGB";
    content.sourceText = hex;
    content.bodyText = hex;
    content.detectedColor = color;
    content.canReplaceOriginal = editable;
    return content;
}

BubbleContent textStatsContent(const std::string& text, bool chinese) {
    const TextStatistics stats = TextTransformer::statistics(text);
    BubbleContent content;
    content.kind = BubbleContentKind::info;
    content.title = chinese ? "字数与文本统计" : "Word & Character Count";
    content.subtitle = stats.compactSummary(chinese);
    content.engineTag = "Stats";
    content.sourceText = text;
    content.bodyText = stats.detailedReport(chinese);
    return content;
}

}  // namespace

void AppCoordinator::triggerCommandPalette(std::uint32_t userTime) {
    // A second request closes the open palette and gives the focus back.
    if (isCommandPaletteVisible()) {
        dismissCommandPalette(true);
        return;
    }
    paletteRoad_.request(userTime);
    if (floatingPanel_) {
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    if (selectionCapture_) {
        log(PaletteLogLevel::info, PaletteLogCategory::engine, "Command palette requested");
        selectionCapture_->triggerPaletteCapture();
        return;
    }
    if (paletteRoad_.palette()) {
        // Nothing can read the selection: the palette offers what needs none.
        handlePaletteCapture(std::nullopt, std::nullopt);
        return;
    }
    log(PaletteLogLevel::info, PaletteLogCategory::engine,
        "Command palette requested; selection capture is not available");
}

void AppCoordinator::readyCommandPalette() {
    if (started_) {
        paletteRoad_.drawAheadAtPress(config_, isChineseUI());
    }
}

void AppCoordinator::dismissCommandPalette(bool restorePreviousApp) {
    if (QuickPalettePresenting* palette = paletteRoad_.palette()) {
        palette->dismiss(restorePreviousApp);
    }
}

void AppCoordinator::handlePaletteCapture(const std::optional<SelectionContext>& context,
                                          const std::optional<RunningApplication>& previousApp) {
    cancelCurrentExecution();
    // Their dismissal handlers clear the plan and, as the case may be, the selection.
    if (floatingPanel_) {
        floatingPanel_->dismiss(false);
    }
    if (resultBubble_) {
        resultBubble_->dismiss(false);
    }
    capsule_.setContext(context);
    paletteRoad_.trace().mark("captured");
    if (context) {
        runtimeMetrics_.recordTrigger(context->captureLatencyMs, context->captureChannel,
                                      services_.scheduler->wallNow());
        if (mainWindowVisible_ || popoverVisible_) {
            publishLiveMetrics();
        }
    }
    if (isCommandPaletteVisible()) {
        // Opened before this capture ended: the selection fills it in, what was typed stays.
        paletteRoad_.trace().cancel();
        paletteRoad_.palette()->fillInSelection(context);
        syncPanelVisibility();
        noteLogsChanged();
        return;
    }
    if (paletteRoad_.palette()) {
        const auto self = weakSelf();
        paletteRoad_.show(
            context, config_, isChineseUI(), previousApp, actionAvailability(),
            [self](const PaletteItem& item, ActionModifierState modifiers,
                   const std::optional<SelectionContext>& chosen) {
                if (AppCoordinator* coordinator = self()) {
                    coordinator->handlePaletteItem(item, modifiers, chosen);
                }
            },
            [self] {
                if (AppCoordinator* coordinator = self()) {
                    coordinator->handlePaletteDismissed();
                }
            });
        logTraceWhenDrawn(paletteRoad_.trace(), true);
    } else {
        paletteRoad_.trace().cancel();
        log(PaletteLogLevel::info, PaletteLogCategory::engine, "No command palette to show the capture in");
    }
    syncPanelVisibility();
    noteLogsChanged();
}

void AppCoordinator::handlePaletteDismissed() {
    const bool capsuleShowing = floatingPanel_ && floatingPanel_->isVisible();
    if (capsuleShowing || isBubbleShowing()) {
        return;
    }
    capsule_.forget();
}

void AppCoordinator::handlePaletteItem(const PaletteItem& item, ActionModifierState modifiers,
                                       const std::optional<SelectionContext>& context) {
    const bool chinese = isChineseUI();
    const auto tap = [this] {
        if (services_.haptic) {
            HapticFeedback::performIfEnabled(*services_.haptic, config_.hapticFeedbackEnabled);
        }
    };
    const PaletteItem::ExecutionPayload& payload = item.execution;
    // The kind only: an entry's id may carry a selected word.
    log(PaletteLogLevel::info, PaletteLogCategory::action, "Palette entry run: " + paletteEntryKind(payload));

    if (const auto* action = payload.as<PaletteItem::ExecutionPayload::action>()) {
        if (!context) {
            return;
        }
        capsule_.setContext(context);
        if (!paletteActionWaitsForFocus(action->descriptor.kind)) {
            performAction(action->descriptor, modifiers);
            return;
        }
        paletteRoad_.runWhenFocusBack([self = weakSelf(), descriptor = action->descriptor, modifiers] {
            if (AppCoordinator* coordinator = self()) {
                coordinator->performAction(descriptor, modifiers);
            }
        });
        return;
    }

    if (const auto* transform = payload.as<PaletteItem::ExecutionPayload::textTransform>()) {
        if (paletteTextIsBlank(context)) {
            return;
        }
        capsule_.setContext(context);
        const std::string raw(rawValue(transform->kind));
        performAction(ActionDescriptor("transform:" + raw, ActionKind::textTransform,
                                       std::string(title(transform->kind, chinese)), std::nullopt,
                                       std::nullopt, false, std::string(), std::nullopt, raw, false),
                      modifiers);
        return;
    }

    if (const auto* copy = payload.as<PaletteItem::ExecutionPayload::copyValue>()) {
        if (modifiers.contains(ActionModifierState::option) && copy->replaceValue && context &&
            context->isEditable) {
            if (selectionReplacer_) {
                selectionReplacer_->replaceOriginalSelection(*copy->replaceValue, *context);
            } else {
                log(PaletteLogLevel::warning, PaletteLogCategory::action,
                    "Replacing the selection is not available; the palette's value was not written");
            }
            return;
        }
        if (!services_.clipboard || !writePlainText(*services_.clipboard, copy->value)) {
            log(PaletteLogLevel::warning, PaletteLogCategory::clipboard, "Writing the clipboard failed");
            showWarningNotice(L("无法写入剪贴板", config_.language));
            return;
        }
        tap();
        showNotice((chinese ? "已复制 " : "Copied ") + copy->value);
        return;
    }

    if (const auto* color = payload.as<PaletteItem::ExecutionPayload::showColor>()) {
        SelectionContext shown;
        if (context) {
            shown = *context;
        } else {
            // No selection: one made of the colour, at the pointer.
            const ScreenPoint mouse = services_.mouseLocation ? services_.mouseLocation() : ScreenPoint{};
            shown.id = Uuid::random();
            shown.text = paletteUpperHex(color->color.hex);
            shown.mouseLocation = PointerLineBox::around(mouse.x, mouse.y);
            shown.captureChannel = SelectionCaptureChannel::accessibility;
            shown.captureLatencyMs = 0;
            shown.analysis = TextAnalysis::empty();
            shown.timestamp = services_.scheduler->wallNow();
        }
        capsule_.setContext(shown);
        BubbleContent content = colorPeekContent(color->color, shown.isEditable, chinese);
        tap();
        presentResultBubble(std::move(content), shown);
        return;
    }

    if (payload.is<PaletteItem::ExecutionPayload::textStats>()) {
        if (paletteTextIsBlank(context)) {
            return;
        }
        capsule_.setContext(context);
        BubbleContent content = textStatsContent(context->text, chinese);
        tap();
        presentResultBubble(std::move(content), *context);
    }
}

}  // namespace glimmet
