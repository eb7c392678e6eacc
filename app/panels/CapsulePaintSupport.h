#pragma once

#include <QFont>
#include <Qt>
#include <string_view>

#include "core/actions/ActionModifierState.h"

class QPainter;
class QRectF;
class QColor;

namespace glimmet {

// The system font at a size in points of the capsule's tables (logical pixels).
QFont capsuleFont(double points, QFont::Weight weight);

// Ctrl is command, Alt is option, Super is control.
ActionModifierState actionModifierState(Qt::KeyboardModifiers modifiers);

// The capsule shape (ends fully round) filled with `brush`.
void fillCapsuleShape(QPainter& painter, const QRectF& rect, const QBrush& brush);

// A small spinning indicator at `phase` (0 to 1) of its turn.
void paintCapsuleSpinner(QPainter& painter, const QRectF& rect, double phase, bool darkAppearance);

}  // namespace glimmet
