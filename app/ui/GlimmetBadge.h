#pragma once

#include <QWidget>

namespace glimmet {

// A small capsule label: accent-tinted, or quiet when muted, with an optional status dot.
class GlimmetBadge final : public QWidget {
    Q_OBJECT

  public:
    explicit GlimmetBadge(QString text, bool muted = false, bool showDot = false, QWidget* parent = nullptr);

    void setText(const QString& text);
    void setMuted(bool muted);
    QString text() const { return text_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    bool muted_;
    bool showDot_;
};

}  // namespace glimmet
