#pragma once

#include <QWidget>

namespace glimmet {

// One line of text that shortens itself with an ellipsis when it gets less room than it needs,
// so a long name or template never widens its row.
class ElidedLabel final : public QWidget {
  public:
    ElidedLabel(QString text, QFont font, QColor color, Qt::TextElideMode mode = Qt::ElideRight,
                QWidget* parent = nullptr);

    QString text() const { return text_; }
    void setText(const QString& text);
    void setColor(const QColor& color);
    // The text as drawn at the current width.
    QString shownText() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    QColor color_;
    Qt::TextElideMode mode_;
};

}  // namespace glimmet
