#pragma once

class QColor;
class QPainter;
class QWidget;

namespace glimmet {

// The design's chevron of a menu box (a combo box that hides Qt's arrow): a bold 9-point
// "chevron.down" in `color`, 9 pixels in from the right edge of `box`, centred in its height.
// Drawn with `painter`, so its opacity applies.
void paintComboBoxChevron(QPainter& painter, const QWidget& box, const QColor& color);

}  // namespace glimmet
