#pragma once

#include <QFont>

namespace glimmet {

// The system font at a size in points as the design states them (one point per device-independent
// pixel), whatever the screen's logical DPI.
QFont glimmetSystemFont(double points, QFont::Weight weight = QFont::Normal);
// The system's fixed-width font at the same scale.
QFont glimmetMonospacedFont(double points, QFont::Weight weight = QFont::Normal);

}  // namespace glimmet
