/*
 * Draws the tag of an offered version in a small capsule. The constructor takes the text from the
 * state once; an empty text hides the widget, gives it no size and leaves it unpainted. The theme
 * is looked up at each paint, so the colours follow it.
 */
#include "app/ui/SidebarSettingsUpdateDot.h"

#include <QPainter>
#include <cmath>

#include "app/models/UpdateIndicatorTexts.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {

SidebarSettingsUpdateDot::SidebarSettingsUpdateDot(const UpdateState& state, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sidebarUpdateDot"));
    if (const auto tag = offeredVersionTag(state)) {
        text_ = QString::fromStdString(*tag);
    }
    setVisible(!text_.isEmpty());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SidebarSettingsUpdateDot::sizeHint() const {
    if (text_.isEmpty()) {
        return {0, 0};
    }
    // This must be the font paintEvent() sets, or the size will not suit the text. The added 10
    // leaves 5 on each side of the centred tag: an advance of 31.2 gives 41.2, rounded up to 42.
    const QFontMetricsF metrics(glimmetMonospacedFont(9.5, QFont::DemiBold));
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(text_) + 10)),
            static_cast<int>(std::ceil(metrics.height() + 3))};
}

void SidebarSettingsUpdateDot::paintEvent(QPaintEvent*) {
    if (text_.isEmpty()) {
        return;
    }
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsulePath(QRectF(rect())), theme.tint());
    painter.setFont(glimmetMonospacedFont(9.5, QFont::DemiBold));
    painter.setPen(theme.tealInk());
    painter.drawText(rect(), Qt::AlignCenter, text_);
}

}  // namespace glimmet
