/*
 * Builds one clickable row for an offered update: title above version tag, then an action pill at
 * the far end. Everything is set once in the constructor from the given state, so a changed state
 * needs a new banner. Without a title the row hides itself and gets no children.
 */
#include "app/ui/MenuBarUpdateBanner.h"

#include "app/models/UpdateIndicatorTexts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"

namespace glimmet {

MenuBarUpdateBanner::MenuBarUpdateBanner(const UpdateState& state, const SurfaceTexts& texts,
                                         const GlimmetTheme& theme, std::function<void()> onOpenUpdate,
                                         QWidget* parent)
    : SurfaceRowButton(
          9,
          [theme](bool hovered) {
              // The theme is captured by copy, so this look stays valid once the constructor's
              // reference has ended. Hovering swaps only the fill; the border is the same in both
              // states.
              QColor fill = theme.tint();
              if (hovered) {
                  fill = theme.isDark() ? withOpacity(QColor(45, 196, 182), 0.16)
                                        : withOpacity(QColor(38, 184, 171), 0.14);
              }
              return Look{fill, withOpacity(theme.tealBright(), 0.45)};
          },
          std::move(onOpenUpdate), parent) {
    setObjectName(QStringLiteral("menuBarUpdateBanner"));
    const auto title = menuBarBannerTitle(state, texts);
    offered_ = title.has_value();
    setVisible(offered_);
    if (!offered_) {
        return;
    }
    QBoxLayout& row = layout();
    row.setContentsMargins(10, 7, 10, 7);
    row.setSpacing(8);
    addTo<GlimmetStatusDot>(row, theme.tealBright(), 6);
    QBoxLayout* texts2 = addColumn(row, 1);
    const QColor heading = theme.isDark() ? QColor(Qt::white) : QColor(18, 55, 71);
    addTo<SurfaceLabel>(*texts2, QString::fromStdString(*title), 11.5, QFont::DemiBold, heading)
        ->setObjectName(QStringLiteral("bannerTitle"));
    // The version tag here and the action label below are dereferenced unchecked: both must hold a
    // value whenever there is a title.
    addTo<SurfaceLabel>(*texts2,
                        QStringLiteral("Glimmet ") + QString::fromStdString(*offeredVersionTag(state)), 10,
                        QFont::Medium, theme.tealInk(), true);
    row.addStretch(1);
    auto* pill = addTo<SurfacePlate>(row, theme.teal(), QColor(Qt::transparent), 9, 0);
    pill->layout().setContentsMargins(8, 3, 8, 3);
    addTo<SurfaceLabel>(pill->layout(), QString::fromStdString(*menuBarBannerActionLabel(state, texts)), 10.5,
                        QFont::DemiBold, theme.isDark() ? QColor(11, 30, 36) : QColor(Qt::white))
        ->setObjectName(QStringLiteral("bannerAction"));
    // Sends mouse events over the labels and the pill to the row itself. This has to come last,
    // because a child added later would miss the attribute.
    for (QWidget* child : findChildren<QWidget*>()) {
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

}  // namespace glimmet
