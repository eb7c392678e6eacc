#include "app/models/TerminalDrawerModel.h"

namespace glimmet::TerminalDrawerModel {

std::string statusText(TerminalApp app, bool installed, bool isChineseUI) {
    const std::string name(displayName(app));
    if (installed) {
        return isChineseUI ? "已检测到 " + name : name + " installed";
    }
    return isChineseUI ? "未检测到 " + name + "，请确认已安装" : name + " not detected";
}

std::string deliveryNote(TerminalApp app, bool isChineseUI) {
    switch (app) {
        case TerminalApp::iTerm2:
            return isChineseUI ? "iTerm2 仅适用于 macOS，在 Linux 上无法使用，请选择其他终端。"
                               : "iTerm2 exists only on macOS; choose another terminal on Linux.";
        case TerminalApp::terminal:
            return isChineseUI
                       ? "Terminal 即系统默认终端（x-terminal-emulator）：新建标签页时在新窗口中执行命令，"
                         "当前窗口时激活已打开的窗口并粘贴命令。"
                       : "Terminal is the system terminal (x-terminal-emulator): New Tab runs the command "
                         "in a new window, Current Window pastes it into the open one.";
        case TerminalApp::kitty:
            return isChineseUI
                       ? "Kitty 通过远程控制（allow_remote_control）接收命令；未开启时改为激活窗口并粘贴。"
                       : "Kitty receives commands over its remote control (allow_remote_control); "
                         "without it, Glimmet pastes into its window.";
        case TerminalApp::ghostty:
        case TerminalApp::warp:
            return isChineseUI ? "Glimmet 激活 " + std::string(displayName(app)) +
                                     " 的窗口（未运行时先启动）并粘贴命令。"
                               : "Glimmet brings " + std::string(displayName(app)) +
                                     "'s window forward (starting it when needed) and pastes the command.";
    }
    return {};
}

}  // namespace glimmet::TerminalDrawerModel
