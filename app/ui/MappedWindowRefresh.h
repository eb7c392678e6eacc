#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class QWindow;

namespace glimmet {

// Has the compositor look at a floating window once more after each time it is mapped.
// xcompmgr judges a window's shadow by what it knew when the window manager first configured the
// window's frame, before the map, and may keep a rectangular one around a see-through window
// until the window's opacity property changes: that property is written again, to the same
// value, as soon as the window shows. Lives as a child of the window.
class MappedWindowRefresh final : public QObject {
    Q_OBJECT

  public:
    explicit MappedWindowRefresh(QWidget& window);
    ~MappedWindowRefresh() override;

    // How often the property was written again (tests).
    int refreshes() const { return refreshes_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void refresh();

    QWidget& window_;
    QPointer<QWindow> native_;
    bool awaitingExposure_ = false;
    int refreshes_ = 0;
};

}  // namespace glimmet
