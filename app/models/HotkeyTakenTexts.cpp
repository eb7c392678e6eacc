/*
 * Builds the Chinese and English wording for a hotkey held by another program, naming the key by
 * its Linux label in both the short label and the full sentence.
 */
#include "app/models/HotkeyTakenTexts.h"

#include "core/config/HotkeyKeyNames.h"

namespace glimmet::HotkeyTakenTexts {

std::string label(const HotkeyConfig& hotkey, bool taken, const SurfaceTexts& texts) {
    const std::string name = hotkeyLinuxLabel(hotkey);
    return taken ? name + texts.pair("（已被占用）", " (taken)") : name;
}

// `palette` picks which of the two hotkeys the sentence is about. Whether the key is really taken
// is not checked here, so the caller asks only when it is.
std::string explanation(const HotkeyConfig& hotkey, bool palette, const SurfaceTexts& texts) {
    const std::string name = hotkeyLinuxLabel(hotkey);
    return palette
               ? texts.pair("命令面板快捷键 " + name + " 已被其他程序占用，按下它不会打开命令面板。",
                            "The command palette hotkey " + name +
                                " is taken by another program, so pressing it does not open the palette.")
               : texts.pair("唤出快捷键 " + name +
                                " 已被其他程序占用（常见于窗口管理器的窗口菜单），按下它不会唤出 Glimmet。",
                            "The trigger hotkey " + name +
                                " is taken by another program (often the window manager's window menu), so "
                                "pressing it does not reach Glimmet.");
}

std::string recordAnother(const SurfaceTexts& texts) {
    return texts.pair("录制新快捷键", "Record Another");
}

}  // namespace glimmet::HotkeyTakenTexts
