#pragma once

#include <QWidget>

namespace glimmet {

// A short code or key in the monospaced font on an accent-tinted (or, muted, quiet) plate.
class GlimmetMonoTag final : public QWidget {
  public:
    explicit GlimmetMonoTag(QString text, bool muted = false, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const { return text_; }
    void setMuted(bool muted);
    bool isMuted() const { return muted_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QString text_;
    bool muted_;
};

}  // namespace glimmet
