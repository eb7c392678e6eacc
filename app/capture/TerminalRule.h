#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/capture/SyntheticKeyPoster.h"
#include "app/platform/ApplicationCatalogue.h"

namespace glimmet {

// A terminal emulator reads Control+C as an interrupt, so it never gets a synthetic copy; its
// selection comes from PRIMARY. Known by its desktop entry's TerminalEmulator category or by name.
bool isTerminalApplication(ApplicationCatalogue& catalogue, const std::optional<std::string>& identity);

// Programs other than terminals where Control+C is no copy: Emacs (a prefix key), the Vim GUIs
// (cancel), remote desktops and virtual machine viewers (sent on to the other machine). By the
// identity the window states.
bool readsControlCOtherwise(const std::optional<std::string>& identity);

// xterm and the rxvt family bind no key to the clipboard (Ctrl+Shift+V does nothing there): they
// paste PRIMARY with Shift+Insert. Takes a program path or name, or an application identity.
bool pastesPrimaryWithShiftInsert(std::string_view programOrIdentity);

// How the application an identity names takes the synthetic keys.
SyntheticKeyProfile syntheticKeyProfileFor(ApplicationCatalogue& catalogue,
                                           const std::optional<std::string>& identity);

}  // namespace glimmet
