#pragma once

#include <QPainterPath>
#include <QRegion>

namespace glimmet {

// The pixels a painter fills for `body`, as a window mask: without a compositor a window is cut to
// its body instead of showing black where it is transparent.
QRegion paintedRegion(const QPainterPath& body);

}  // namespace glimmet
