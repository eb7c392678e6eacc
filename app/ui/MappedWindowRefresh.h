#pragma once

#include <QObject>
#include <QPointer>
#include <functional>

class QWidget;
class QWindow;

namespace glimmet {

// Has the compositor see a floating window as it is. xcompmgr judges a window's shadow by what it
// knew when the window manager first configured the window's frame, before the map, and may keep
// a rectangular one around a see-through window until the window's opacity property changes:
// that property is written again, to the same value, as soon as the window shows (and the owner
// may do more then). A native window
// that was on screen before a compositor started keeps such a shadow whatever it is told, so the
// owner replaces it before its next showing. Lives as a child of the window.
class MappedWindowRefresh final : public QObject {
    Q_OBJECT

  public:
    // `afterRefresh`: called each time the property was written again.
    explicit MappedWindowRefresh(QWidget& window, std::function<void()> afterRefresh = {});
    ~MappedWindowRefresh() override;

    // How often the property was written again (tests).
    int refreshes() const { return refreshes_; }
    // A compositor came: the native window is to be replaced before the window next shows.
    void renewBeforeNextShowing() { renewDue_ = true; }
    // Called by the owner while the window is hidden, before it shows: replaces the native window
    // when that is due (the owner readies the new one as it did the first); true when it did.
    bool renewIfDue();
    int renewals() const { return renewals_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    QWidget& window_;
    const std::function<void()> afterRefresh_;
    QPointer<QWindow> native_;
    bool awaitingExposure_ = false;
    bool renewDue_ = false;
    int refreshes_ = 0;
    int renewals_ = 0;
};

}  // namespace glimmet
