#pragma once

#include <QColor>
#include <QComboBox>

namespace glimmet {

// The default-target menu: a combo box with the design's chevron.
class AskAITargetPicker final : public QComboBox {
  public:
    using QComboBox::QComboBox;
    void setChevronColor(QColor color);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QColor chevron_;
};

}  // namespace glimmet
