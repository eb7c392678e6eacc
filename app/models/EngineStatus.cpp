/*
 * Turns the trigger mode, the Accessibility trust and the session kind into a worded, coloured
 * status for three surfaces. Each function is a ladder where the first matching rule wins, so the
 * order of the checks is the behaviour. Nothing is kept between calls.
 */
#include "app/models/EngineStatus.h"

namespace glimmet {

EngineStatus sidebarEngineStatus(TriggerMode mode, bool accessibilityTrusted, const SurfaceTexts& texts,
                                 bool blockedBySession) {
    if (mode == TriggerMode::paused) {
        return {texts.key("已暂停"), SurfaceColor::subtle, SurfaceColor::inkStrong};
    }
    // Must come before the plain trust check, which matches this case too and would ask for a
    // grant instead. Once trust is given, `blockedBySession` has no effect.
    if (!accessibilityTrusted && blockedBySession) {
        return {texts.pair("需 X11 会话", "Needs X11"), SurfaceColor::warning, SurfaceColor::inkStrong};
    }
    if (!accessibilityTrusted) {
        return {texts.pair("待授权", "Needs Auth"), SurfaceColor::warning, SurfaceColor::inkStrong};
    }
    return {texts.key("引擎运行中"), SurfaceColor::tealBright, SurfaceColor::inkStrong};
}

EngineStatus popoverEngineStatus(TriggerMode mode, bool autoPopupEnabled, bool accessibilityTrusted,
                                 const SurfaceTexts& texts, bool blockedBySession) {
    if (mode == TriggerMode::paused) {
        return {texts.key("已暂停"), SurfaceColor::warning, SurfaceColor::warning};
    }
    if (!accessibilityTrusted && blockedBySession) {
        return {texts.pair("需 X11 会话", "Needs X11"), SurfaceColor::warning, SurfaceColor::warning};
    }
    if (!accessibilityTrusted) {
        return {texts.pair("需辅助功能权限", "Needs Access"), SurfaceColor::warning, SurfaceColor::warning};
    }
    // Reached only with trust and outside paused. Auto mode with the popup switched off falls
    // through and reads the same as hotkey-only mode.
    if (mode == TriggerMode::auto_ && autoPopupEnabled) {
        return {texts.key("划词就绪"), SurfaceColor::tealBright, SurfaceColor::teal};
    }
    return {texts.key("仅快捷键"), SurfaceColor::tealBright, SurfaceColor::teal};
}

EngineStatus overviewEngineStatus(TriggerMode mode, bool accessibilityTrusted, const std::string& hotkeyLabel,
                                  const SurfaceTexts& texts, bool blockedBySession) {
    switch (mode) {
        case TriggerMode::auto_:
            if (accessibilityTrusted) {
                return {texts.key("监听运行中"), SurfaceColor::tealBright, SurfaceColor::tealInk};
            }
            if (blockedBySession) {
                return {texts.pair("需要 X11 会话", "X11 Session Required"), SurfaceColor::warning,
                        SurfaceColor::warning};
            }
            return {texts.key("等待授予辅助功能权限"), SurfaceColor::warning, SurfaceColor::warning};
        case TriggerMode::hotkeyOnly:
            // Trust is not consulted here: without Accessibility the standby text and the hotkey
            // still show, unlike in the popover, where missing trust comes first.
            return {texts.key("待命") + " · " + hotkeyLabel, SurfaceColor::teal, SurfaceColor::tealInk};
        case TriggerMode::paused:
            break;
    }
    return {texts.key("已暂停"), SurfaceColor::subtle, SurfaceColor::muted};
}

}  // namespace glimmet
