#pragma once

#include <string>

#include "app/executors/ExecutorLanguage.h"
#include "app/platform/Clipboard.h"

namespace glimmet {

// What an executor answers when the clipboard refused its text: never "copied".
inline std::string clipboardWriteFailedMessage(const ExecutorLanguage& language) {
    return language.pick("无法写入剪贴板", "The clipboard did not take the text");
}

// What an executor answers when the program it pasted into lost the front before the key: no key
// was typed, nothing pasted.
inline std::string anotherProgramInFrontMessage(const ExecutorLanguage& language) {
    return language.key("另一个程序已来到前台，未粘贴任何内容");
}

// What an executor answers when a paste through the clipboard was left out because a clipboard
// manager would keep the text: nothing was written, no key typed.
inline std::string clipboardManagerRunsMessage(const ExecutorLanguage& language) {
    return language.key("剪贴板管理器正在运行，未通过剪贴板粘贴");
}

// The executors' clipboard write: the content replaced by one item holding the text as UTF-8.
// False when the system refused it.
[[nodiscard]] inline bool writePlainText(Clipboard& pasteboard, std::string text) {
    return pasteboard.write({ClipboardItem{{"text/plain;charset=utf-8", std::move(text)}}});
}

}  // namespace glimmet
