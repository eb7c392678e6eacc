#pragma once

#include <functional>

namespace glimmet {

// Whether a compositing manager draws the screen. Only then do the see-through pixels of a window
// show what lies below it; without one they come out black, so a floating panel is cut to its
// body instead. A compositor may come or go at any time. Lives on the main thread.
class CompositorWatch {
  public:
    virtual ~CompositorWatch() = default;

    virtual bool isCompositing() const = 0;

    // Called on the main thread after a compositor came or went; replaces the previous function.
    virtual void setOnChange(std::function<void()> onChange) = 0;
};

}  // namespace glimmet
