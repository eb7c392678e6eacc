#pragma once

#include <functional>
#include <string>

#include "core/text/SelectionRect.h"

namespace glimmet {

// One key press as the palette's window sees it, before its search field does.
struct PaletteKeyPress {
    enum class Key { downArrow, upArrow, escape, p, n, returnKey, keypadEnter, other };

    Key key = Key::other;
    // The key's text without modifiers ("5" for Ctrl+5).
    std::string characters;
    bool shift = false;
    bool alt = false;
    bool ctrl = false;
    bool super = false;
    // An input method is composing in the search field: the field gets the key.
    bool composing = false;
};

// The window that carries the palette, as its controller drives it: it takes the keyboard, floats
// above other windows, frames in bottom-left coordinates (y up).
class PalettePanelWindow {
  public:
    // Returns whether the key was consumed; an unconsumed key reaches the search field.
    using KeyHandler = std::function<bool(const PaletteKeyPress&)>;

    virtual ~PalettePanelWindow() = default;

    virtual bool isVisible() const = 0;
    virtual SelectionRect frame() const = 0;
    virtual void setFrame(const SelectionRect& frame) = 0;
    virtual void setAlpha(double alpha) = 0;
    // Shows the window above the others and asks the window manager to give it the keyboard.
    virtual void makeKeyAndOrderFront() = 0;
    virtual void orderOut() = 0;
    // Key presses meant for the window; an empty handler lets every key through.
    virtual void setKeyHandler(KeyHandler handler) = 0;
    // Called when the window loses the keyboard to another window.
    virtual void setResignKeyHandler(std::function<void()> handler) = 0;
    // The keyboard focus is still the window's: a key grab (a global hotkey held down) took the
    // keyboard without moving the focus. Asked only once the window lost the keyboard.
    virtual bool keepsKeyboardFocus() { return false; }
};

}  // namespace glimmet
