#pragma once

#include <QObject>
#include <functional>

class QWidget;
class QWindow;

namespace glimmet {

// Tells once when a widget next draws itself: on the loop's turn after that paint, by which time
// the toolkit has sent the window's frame to the display.
class NextFrameNotifier final : public QObject {
  public:
    explicit NextFrameNotifier(QWidget& watched);
    ~NextFrameNotifier() override;
    NextFrameNotifier(const NextFrameNotifier&) = delete;
    NextFrameNotifier& operator=(const NextFrameNotifier&) = delete;

    // Replaces a handler that has not run yet; an empty one stops waiting.
    void arm(std::function<void()> handler);
    // Tells once when the widget's native window is next exposed (mapped on the display); the
    // same rules.
    void armExposed(std::function<void()> handler);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& watched_;
    std::function<void()> handler_;
    bool waitingForPaint_ = false;
    QWindow* exposedWindow_ = nullptr;
    std::function<void()> exposedHandler_;
};

}  // namespace glimmet
