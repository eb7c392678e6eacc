/*
 * Stacks the address section, a divider and a footer note in one column. The drawer keeps no state
 * of its own: the section works on the model directly, and the note's language is read once, so a
 * change of language needs a new drawer.
 */
#include "app/pages/PallidoSearchDrawer.h"

#include "app/pages/DrawerRows.h"
#include "app/pages/PallidoAddressSection.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

PallidoSearchDrawer::PallidoSearchDrawer(ActionDrawersModel& model, const AppConfig& config,
                                         const GlimmetTheme& theme) {
    setObjectName(QStringLiteral("drawer.pallidoSearch"));
    const bool zh = model.isChineseUI();
    QBoxLayout& column = DrawerRows::column(*this);
    // The last argument says that the address is not optional here, which affects the section's
    // title.
    addTo<PallidoAddressSection>(column, model, config, theme, false);
    DrawerRows::divider(column, theme);
    QBoxLayout* footer = addRow(column, 8);
    addTo<SurfaceSymbol>(*footer, "sailboat", 11.5, SymbolWeight::semibold, theme.tealInk());
    auto* note = addTo<SurfaceLabel>(
        *footer,
        QString::fromUtf8(
            zh ? "Harbisle 生态协同：配合 Ruvo 客户端支持 ruvo://rule/add 一键添加域名/IP 分流规则。"
               : "Harbisle Ecosystem: Pair with Ruvo to send domains/IPs via ruvo://rule/add."),
        11, QFont::Normal, theme.muted(), false, true);
    footer->setStretchFactor(note, 1);
}

}  // namespace glimmet
