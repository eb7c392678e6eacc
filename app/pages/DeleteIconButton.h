#pragma once

#include <QAbstractButton>
#include <functional>

namespace glimmet {

// A small square trash button with a tooltip; no confirmation.
class DeleteIconButton final : public QAbstractButton {
  public:
    DeleteIconButton(const QString& helpText, std::function<void()> action, QWidget* parent = nullptr);
    bool isHovered() const { return hovered_; }
    QSize sizeHint() const override { return {24, 24}; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    bool hovered_ = false;
};

}  // namespace glimmet
