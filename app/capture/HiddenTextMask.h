#pragma once

#include <string>
#include <string_view>

#include "app/capture/ClipboardSelectionText.h"

namespace glimmet::HiddenTextMask {

// PRIMARY holds as many mask characters as `text` has characters: `text` is a hidden field's.
bool masksText(const ClipboardSelectionText& primary, const std::string& text);
// `text` is one of the characters toolkits draw a hidden text with, repeated: what GTK puts into
// PRIMARY for a selection in a password entry.
bool isMaskOnly(std::string_view text);

}  // namespace glimmet::HiddenTextMask
