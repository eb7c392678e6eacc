#pragma once

#include <QColor>
#include <QComboBox>

namespace glimmet {

// The playground's style menu: a combo box that draws its own chevron in the given colour.
class PlaygroundStylePicker final : public QComboBox {
  public:
    explicit PlaygroundStylePicker(QWidget* parent = nullptr);
    void setChevronColor(const QColor& color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor chevron_;
};

}  // namespace glimmet
