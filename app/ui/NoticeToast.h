#pragma once

#include <QWidget>
#include <functional>

#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

// The passing notice over the foot of a page: a check mark (a warning sign for a notice of
// something that failed or needs the person), the text (two lines at most, five for a warning) and
// a close button, on an opaque card in the window's scheme (which may change while it shows).
class NoticeToast final : public QWidget {
  public:
    static constexpr int maximumWidth = 560;
    static constexpr int noticeLines = 2;
    static constexpr int warningLines = 5;

    NoticeToast(const QString& text, const QString& closeLabel, std::function<void()> onClose,
                QWidget* parent = nullptr, bool warning = false);
    QString text() const { return text_; }
    QAbstractButton* closeButton() const { return close_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void applyTheme();

    QHBoxLayout layout_;
    QString text_;
    bool warning_;
    bool themedDark_ = false;
    QLabel* mark_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* closeMark_ = nullptr;
    QAbstractButton* close_ = nullptr;
};

}  // namespace glimmet
