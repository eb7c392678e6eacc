#pragma once

#include <QDialog>
#include <QString>

namespace glimmet {

class GlimmetButton;

// A question or a message in the program's own look, over its parent's window: the title (it
// wraps, never cut, and the window is wide enough for it in the title bar too), the message and
// one or two buttons, the confirming one trailing and red when it destroys something. The confirm
// button accepts, the other one, Escape and the window's close button reject; Return presses the
// button that has the focus, which is the cancelling one when there are two. A message taller than
// the screen's free height scrolls, and the buttons stay on screen.
class GlimmetAlert final : public QDialog {
  public:
    struct Texts {
        QString title;
        QString message;
        QString confirm;
        // Empty: only the confirm button, as for a message.
        QString cancel;
    };

    static constexpr int minimumWidth = 420;
    static constexpr int maximumWidth = 560;
    // Left free above and below the window on its screen (a title bar, the window's frame).
    static constexpr int screenMargin = 96;
    // A message area is never smaller than this, even on a tiny screen.
    static constexpr int minimumMessageHeight = 120;

    GlimmetAlert(const Texts& texts, bool destructive, QWidget* parent = nullptr);
    ~GlimmetAlert() override;

    GlimmetButton& confirmButton() const { return *confirm_; }
    // Null when the alert has only one button.
    GlimmetButton* cancelButton() const { return cancel_; }

  protected:
    void keyPressEvent(QKeyEvent* event) override;

  private:
    GlimmetButton* confirm_ = nullptr;
    GlimmetButton* cancel_ = nullptr;
};

}  // namespace glimmet
