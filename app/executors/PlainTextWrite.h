#pragma once

#include <string>

#include "app/platform/Pasteboard.h"

namespace glimmet {

// The executors' clipboard write: the content replaced by one item holding the text as UTF-8.
inline bool writePlainText(Pasteboard& pasteboard, std::string text) {
    return pasteboard.write({PasteboardItem{{"text/plain;charset=utf-8", std::move(text)}}});
}

}  // namespace glimmet
