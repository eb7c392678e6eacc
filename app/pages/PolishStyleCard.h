#pragma once

#include <QAbstractButton>
#include <string>

#include "core/model/SettingsEnums.h"

namespace glimmet {

// One card of the default polish style grid: the style's symbol and name, a dot on the selected
// card, and its one-line description in at most two lines. The whole card is the hit area; a
// click does not flip the selection, the settings do.
class PolishStyleCard final : public QAbstractButton {
  public:
    explicit PolishStyleCard(PolishStyle style, QWidget* parent = nullptr);

    PolishStyle style() const { return style_; }
    void setTexts(const QString& name, const QString& summary);
    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    QString summary() const { return summary_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

  private:
    PolishStyle style_;
    QString summary_;
};

}  // namespace glimmet
