#include "app/models/TerminalDrawerModel.h"

#include "app/executors/TerminalPrograms.h"

namespace glimmet::TerminalDrawerModel {

std::string statusText(TerminalApp app, const std::optional<std::string>& program, bool isChineseUI) {
    const TerminalApp runs = TerminalPrograms::effective(app);
    if (program) {
        if (runs == TerminalApp::terminal) {
            return isChineseUI ? "命令在系统终端 " + *program + " 中运行"
                               : "Commands run in " + *program + ", the desktop's terminal";
        }
        return isChineseUI ? "命令在 " + *program + " 中运行" : "Commands run in " + *program;
    }
    if (runs == TerminalApp::terminal) {
        return isChineseUI ? "未检测到系统终端，请安装一个终端（如 xterm）"
                           : "No desktop terminal found; install one (xterm, for example)";
    }
    const std::string name(displayName(app, isChineseUI));
    return isChineseUI ? "未检测到 " + name + "，请确认已安装" : name + " not detected";
}

std::string deliveryNote(TerminalApp app, bool isChineseUI) {
    switch (TerminalPrograms::effective(app)) {
        case TerminalApp::formerDefault:
        case TerminalApp::terminal:
            return isChineseUI
                       ? "终端即桌面的系统终端（x-terminal-emulator）：新建标签页时在新窗口中执行命令，"
                         "当前窗口时激活已打开的窗口并粘贴命令。"
                       : "Terminal is the desktop's terminal (x-terminal-emulator): New Tab runs the "
                         "command in a new window, Current Window pastes it into the open one.";
        case TerminalApp::kitty:
            return isChineseUI
                       ? "Kitty 通过远程控制（allow_remote_control）接收命令；未开启时改为激活窗口并粘贴。"
                       : "Kitty receives commands over its remote control (allow_remote_control); "
                         "without it, Glimmet pastes into its window.";
        case TerminalApp::ghostty:
        case TerminalApp::warp:
            return isChineseUI ? "Glimmet 激活 " + std::string(displayName(app, true)) +
                                     " 的窗口（未运行时先启动）并粘贴命令。"
                               : "Glimmet brings " + std::string(displayName(app, false)) +
                                     "'s window forward (starting it when needed) and pastes the command.";
    }
    return {};
}

}  // namespace glimmet::TerminalDrawerModel
