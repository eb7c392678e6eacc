#pragma once

#include <string>

#include "app/executors/ExecutorLanguage.h"
#include "app/platform/Clipboard.h"

namespace glimmet {

// What an executor answers when the clipboard refused its text: never "copied".
inline std::string clipboardWriteFailedMessage(const ExecutorLanguage& language) {
    return language.pick("无法写入剪贴板", "The clipboard did not take the text");
}

// The executors' clipboard write: the content replaced by one item holding the text as UTF-8.
// False when the system refused it.
[[nodiscard]] inline bool writePlainText(Clipboard& pasteboard, std::string text) {
    return pasteboard.write({ClipboardItem{{"text/plain;charset=utf-8", std::move(text)}}});
}

}  // namespace glimmet
