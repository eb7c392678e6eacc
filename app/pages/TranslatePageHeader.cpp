/*
 * Builds the title row at the top of the page: title and description on the left, the configured
 * target language as a tag on the right. It is redrawn as a part, so a changed language or target
 * shows after the next refresh.
 */
#include <algorithm>

#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/SurfaceWidgets.h"

// The page's title and the line under it.

namespace glimmet {

std::unique_ptr<QWidget> TranslatePage::buildHeader() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto header = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*header, QBoxLayout::LeftToRight, 16);
    // The column's side margins are 28 less the shadow room; adding the room back here puts the
    // title at 28.
    row.setContentsMargins(GlimmetCard::shadowRoom, 0, GlimmetCard::shadowRoom, 0);
    QBoxLayout* titles = addColumn(row, 3);
    auto* title = addTo<SurfaceLabel>(*titles, localized("即时翻译"), 22, QFont::Bold, colors.heading);
    title->setObjectName(QStringLiteral("translate.title"));
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(font);
    addTo<SurfaceLabel>(
        *titles,
        localized("划词即在选区下方展开轻量译文气泡，零打断阅读，支持本地 Apple Translation 与自带 LLM "
                  "Key。"),
        12, QFont::Normal, theme.muted(), false, true);
    row.setStretchFactor(titles, 1);
    row.addSpacing(12);
    QBoxLayout* tagColumn = addColumn(row, 0);
    tagColumn->setContentsMargins(0, 2, 0, 0);
    auto* tag = addTo<GlimmetMonoTag>(
        *tagColumn,
        text("目标语言：", "Target: ") + QString::fromStdString(surface_.config().translate.targetLanguage),
        false);
    tag->setObjectName(QStringLiteral("translate.targetTag"));
    // The stretch below the tag keeps it level with the title when the description makes the row
    // taller.
    tagColumn->addStretch(1);
    return header;
}

}  // namespace glimmet
