/*
 * Lays out a card for an offered update: a symbol tile, a heading with its version tag and
 * summary, and a button for the next step. The constructor reads the surface's update state once
 * and fixes the texts and the button's action from it, while paintEvent() draws the ground and
 * outline behind the children. When nothing is offered the widget hides, has no children and draws
 * nothing.
 */
#include "app/ui/OverviewUpdateBanner.h"

#include <QPainter>

#include "app/models/UpdateIndicatorTexts.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {

OverviewUpdateBanner::OverviewUpdateBanner(ControlSurface& surface, const SurfaceTexts& texts,
                                           const GlimmetTheme& theme, QWidget* parent)
    : QWidget(parent), layout_(this) {
    setObjectName(QStringLiteral("overviewUpdateBanner"));
    const UpdateState& state = surface.updateState();
    const auto title = overviewBannerTitle(state, texts);
    const auto action = overviewBannerAction(state);
    // Both are needed: the title heads the card, the action decides the button's text and its
    // click. With either missing the constructor stops below and button() stays null.
    offered_ = title.has_value() && action.has_value();
    setVisible(offered_);
    if (!offered_) {
        return;
    }
    layout_.setContentsMargins(14, 14, 14, 14);
    layout_.setSpacing(12);
    auto* tile = addTo<SurfacePlate>(layout_, theme.tint(), QColor(Qt::transparent), 9, 0);
    tile->setFixedSize(36, 36);
    addTo<SurfaceSymbol>(tile->layout(), "arrow.down.circle.fill", 16, SymbolWeight::semibold, theme.teal(),
                         36);
    QBoxLayout* column = addColumn(layout_, 2);
    QBoxLayout* heading = addRow(*column, 8);
    const QColor headingColor = theme.isDark() ? QColor(Qt::white) : QColor(18, 55, 71);
    addTo<SurfaceLabel>(*heading, QString::fromStdString(*title), 13.5, QFont::DemiBold, headingColor)
        ->setObjectName(QStringLiteral("bannerTitle"));
    // The version tag and the update info below are dereferenced unchecked, so the state must hold
    // both whenever a title and an action exist.
    addTo<GlimmetMonoTag>(*heading, QString::fromStdString(*offeredVersionTag(state)));
    heading->addStretch(1);
    addTo<SurfaceLabel>(*column,
                        QString::fromStdString(overviewBannerSummary(*state.availableUpdateInfo(), texts)),
                        11.5, QFont::Normal, theme.muted())
        ->setObjectName(QStringLiteral("bannerSummary"));
    layout_.addSpacing(8);
    layout_.addStretch(1);
    button_ = addTo<GlimmetButton>(layout_, QString::fromStdString(overviewBannerButtonTitle(*action, texts)),
                                   GlimmetButtonStyle::primary);
    button_->setObjectName(QStringLiteral("bannerButton"));
    // The click handler runs after these locals are gone, so it keeps a pointer to the surface and
    // a copy of the action. The surface must outlive the banner; the connection itself ends with
    // the banner.
    ControlSurface* target = &surface;
    const UpdateBannerAction chosen = *action;
    connect(button_, &QAbstractButton::clicked, this, [target, chosen] {
        switch (chosen) {
            case UpdateBannerAction::installAndRelaunch:
                target->installAndRelaunch();
                break;
            case UpdateBannerAction::revealDownload:
                target->revealDownloadedInstaller();
                break;
            case UpdateBannerAction::openUpdateSettings:
                target->selectPage(MainPage::settings);
                break;
        }
    });
}

void OverviewUpdateBanner::paintEvent(QPaintEvent*) {
    if (!offered_) {
        return;
    }
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()), 14);
    painter.fillPath(shape, theme.surface());
    strokeInside(painter, shape, theme.line(), 1);
    // Drawn second on purpose: the teal is translucent, so the plain line beneath still shows
    // through it.
    strokeInside(painter, shape, withOpacity(theme.tealBright(), 0.45), 1.2);
}

}  // namespace glimmet
