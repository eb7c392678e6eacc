#pragma once

#include <QList>
#include <QVariant>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/AccessibilityPort.h"
#include "app/platform/linux/AtspiFocusTracking.h"
#include "app/platform/linux/AtspiTransport.h"

namespace glimmet {

// The element at a point of an application: its focused element where that covers the point (one
// exchange), else the deepest element along a walk down from its showing windows.
class AtspiHitTesting {
  public:
    // `devicePixelRatio`: points are given in logical pixels, AT-SPI takes device pixels.
    AtspiHitTesting(AtspiTransport& bus, AtspiFocusTracking& focus, double devicePixelRatio);

    std::optional<AtSpiElement> elementAt(const AtSpiElement& application, double x, double y,
                                          AtSpiTimeout timeout);
    // Where the application's focused element covers the point, its state, extents and child at the
    // point go out with the calls its attributes need and, where its parent is known from before,
    // the parent's role: one exchange, and one more for the words and their bounds. Every answer
    // is of now; the parent known from before counts only where the element still names it.
    std::optional<AccessibilityPort::ElementAndAttributes> describeElementAt(
        const AtSpiElement& application, double x, double y, const std::vector<std::string>& names,
        AtSpiTimeout timeout);

  private:
    // What the focused element's state, extents and child at the point (device pixels) said: the
    // element there, or none where it does not hold the focus or does not cover the point.
    std::optional<AtSpiElement> focusedAnswer(const AtSpiElement& focused,
                                              const std::optional<QList<QVariant>>& states,
                                              const std::optional<QList<QVariant>>& extents,
                                              const std::optional<QList<QVariant>>& inside, int px, int py,
                                              AtSpiTimeout timeout);
    // The walk down from the application's showing windows to the element at the point.
    std::optional<AtSpiElement> walkToPoint(const AtSpiElement& application, int px, int py,
                                            AtSpiTimeout timeout);
    // The application's focused element, or the element under the point inside it, when the
    // focused element is showing, focused and covers the point (device pixels): what the press of
    // a gesture in a text most often left. None where it is not known or does not cover the point.
    std::optional<AtSpiElement> focusedElementAt(const AtSpiElement& application, int px, int py,
                                                 AtSpiTimeout timeout);
    // The child of `of` at the point (device pixels), one level down.
    std::optional<AtSpiElement> childAtPoint(const AtSpiElement& of, int px, int py, AtSpiTimeout timeout);
    // The deepest element at the point at or below `found`.
    AtSpiElement deepestAtPoint(AtSpiElement found, int px, int py, AtSpiTimeout timeout);

    AtspiTransport& bus_;
    AtspiFocusTracking& focus_;
    const double devicePixelRatio_;
};

}  // namespace glimmet
