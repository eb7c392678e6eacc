#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>

#include "app/platform/CompositorWatch.h"
#include "app/platform/linux/X11Connection.h"

namespace glimmet {

// A compositing manager on X11 is the owner of the selection _NET_WM_CM_S<screen>. The owner is
// read once and then followed through XFixes owner events on a display connection of its own, so a
// compositor started or stopped while the program runs is noticed. Without an X display, or
// without XFixes, the first answer stands.
class X11CompositorWatch final : public CompositorWatch {
  public:
    X11CompositorWatch();
    ~X11CompositorWatch() override;
    X11CompositorWatch(const X11CompositorWatch&) = delete;
    X11CompositorWatch& operator=(const X11CompositorWatch&) = delete;

    bool isCompositing() const override { return compositing_; }
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }

  private:
    void readEvents();
    bool ownerPresent() const;

    X11Connection connection_;
    unsigned long selection_ = 0;
    int xfixesEventBase_ = 0;
    bool compositing_ = false;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> onChange_;
};

}  // namespace glimmet
