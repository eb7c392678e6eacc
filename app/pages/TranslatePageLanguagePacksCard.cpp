/*
 * Builds the card that shows which Apertium pairs are installed, grouped by the languages `packs_`
 * reports. The theme, the engine's availability and the pack lists are read once while the card is
 * built, and no pointer to a label is kept, so changed values show only in a newly built card. If
 * the engine gives a reason for being unavailable, the card ends after that reason. Otherwise each
 * language gets a waiting text, a no-pair text or one row per pack. The refresh button in the
 * heading only calls the model and touches no widget.
 */
#include <algorithm>

#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/ui/FilledLine.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

// The on-device engine's packs into the target and the secondary language, in place of an endpoint.
std::unique_ptr<QWidget> TranslatePage::buildLanguagePacksCard() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    const bool zh = isChinese();
    auto card = std::make_unique<GlimmetCard>(false, 16, 12);
    card->setObjectName(QStringLiteral("translate.languagePacks"));
    auto body = std::make_unique<QWidget>();
    QBoxLayout& column = translateFill(*body, QBoxLayout::TopToBottom, 12);
    QBoxLayout* heading = addRow(column, 8);
    addTo<SurfaceSymbol>(*heading, "square.and.arrow.down", 13, SymbolWeight::semibold, theme.teal());
    addTo<SurfaceLabel>(*heading, text("Apertium 语言包", "Apertium Language Pairs"), 13.5, QFont::DemiBold,
                        colors.heading);
    heading->addStretch(1);
    auto* again = addTo<GlimmetButton>(*heading, QString(), GlimmetButtonStyle::quiet, true);
    again->setObjectName(QStringLiteral("translate.refreshPacks"));
    again->setIcon(SymbolIcons::icon("arrow.clockwise", SymbolWeight::semibold, 11, theme.inkStrong()));
    again->setToolTip(text("重新检查已安装的语言包", "Check the installed pairs again"));
    connect(again, &QAbstractButton::clicked, this, [this] { packs_.refresh(true); });

    // The heading with its refresh button is already in place, so a new check can be asked for in
    // this state too. The body has to be handed to the card before returning here as well, or it
    // would be destroyed with the local pointer and the card would stay without content.
    if (const auto reason = surface_.onDeviceTranslationUnavailableReason()) {
        addTo<SurfaceLabel>(column, translateString(*reason), 12, QFont::Medium, colors.amber, false, true)
            ->setObjectName(QStringLiteral("translate.packsUnavailable"));
        card->setContent(std::move(body));
        return card;
    }
    addTo<SurfaceLabel>(column,
                        text("本机翻译由 Apertium 完成：每个语言对是一个软件包，安装后即可离线翻译。",
                             "Apertium translates on this machine: each language pair is a package, "
                             "and an installed pair works offline."),
                        11.5, QFont::Normal, theme.muted(), false, true);
    for (const LanguagePacksModel::Into& into : packs_.intos()) {
        addTo<FilledLine>(column, colors.line);
        addTo<SurfaceLabel>(column, translateString(LanguagePacksModel::intoTitle(into.target, zh)), 12.5,
                            QFont::DemiBold, colors.heading);
        // Unset packs and an empty list are different states: unset shows the waiting text, empty
        // shows the no-pair text below. This test must also come before the dereference that
        // follows.
        if (!into.packs) {
            addTo<SurfaceLabel>(column, text("正在检查…", "Checking…"), 12, QFont::Normal, theme.muted());
            continue;
        }
        // Emptiness is judged on what `shown` returns, as those are the rows that would be drawn.
        const std::vector<LanguagePacksModel::Pack> rows = LanguagePacksModel::shown(*into.packs);
        if (rows.empty()) {
            addTo<SurfaceLabel>(column, translateString(LanguagePacksModel::noPairText(into.target, zh)), 12,
                                QFont::Medium, colors.amber, false, true)
                ->setObjectName(QStringLiteral("translate.noPair.") + translateString(into.target));
            continue;
        }
        for (const LanguagePacksModel::Pack& pack : rows) {
            QBoxLayout* row = addRow(column, 8);
            // The dot, the wording, the weight and the text colour all hang on the one `installed`
            // flag, so they cannot disagree within a row.
            addTo<GlimmetStatusDot>(*row, pack.installed ? colors.green : colors.amber, 6);
            addTo<SurfaceLabel>(*row, translateString(LanguagePacksModel::pairTitle(pack, zh)), 12.5,
                                QFont::Medium, colors.heading);
            row->addStretch(1);
            auto* state = addTo<SurfaceLabel>(
                *row,
                translateString(pack.installed ? LanguagePacksModel::installedText(zh)
                                               : LanguagePacksModel::missingText(pack, zh)),
                11.5, pack.installed ? QFont::DemiBold : QFont::Medium,
                pack.installed ? theme.tealInk() : colors.amber);
            // A pack with source "eng" and target "spa" gets the name "translate.pack.eng-spa",
            // which keeps the rows apart.
            state->setObjectName(QStringLiteral("translate.pack.") +
                                 translateString(pack.source + "-" + pack.target));
            state->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
    }
    card->setContent(std::move(body));
    return card;
}

}  // namespace glimmet
