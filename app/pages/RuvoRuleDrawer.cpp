/*
 * Lays out a mostly static panel in one column: a header with icon tile, title, installation badge
 * and explanation, then a row showing the URL scheme, then a divider and the address section. The
 * language and the installed flag are read once while building, so the texts stay as they were at
 * construction. The drawer keeps neither the model nor the config; both are passed on to the
 * address section.
 */
#include "app/pages/RuvoRuleDrawer.h"

#include "app/pages/DrawerRows.h"
#include "app/pages/PallidoAddressSection.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

// Both variants are decoded as UTF-8, which the Chinese literals need to come out intact.
QString ecosystemText(bool zh, const char* chinese, const char* english) {
    return QString::fromUtf8(zh ? chinese : english);
}

}  // namespace

RuvoRuleDrawer::RuvoRuleDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme,
                               bool isRuvoInstalled) {
    setObjectName(QStringLiteral("drawer.ruvoRule"));
    const bool zh = model.isChineseUI();
    QBoxLayout& column = DrawerRows::column(*this);

    QBoxLayout* header = addRow(column, 10);
    auto* tile = addTo<SurfacePlate>(*header, theme.tint(), QColor(Qt::transparent), 8);
    tile->setFixedSize(32, 32);
    auto* boat =
        addTo<SurfaceSymbol>(tile->layout(), "sailboat.fill", 14, SymbolWeight::semibold, theme.tealInk());
    tile->layout().setAlignment(boat, Qt::AlignCenter);
    // The explanation can make the text column taller than the 32-pixel tile, so the tile is
    // pinned to the top beside the title.
    header->setAlignment(tile, Qt::AlignTop);
    QBoxLayout* texts = addColumn(*header, 4);
    QBoxLayout* title = addRow(*texts, 8);
    addTo<SurfaceLabel>(*title, ecosystemText(zh, "Ruvo 分流规则深度联动", "Ruvo Routing Rule Integration"),
                        12.5, QFont::DemiBold, theme.inkStrong());
    addTo<GlimmetBadge>(*title,
                        isRuvoInstalled ? ecosystemText(zh, "已检测到 Ruvo", "Ruvo Installed")
                                        : ecosystemText(zh, "需安装 Ruvo", "Requires Ruvo"),
                        !isRuvoInstalled, true)
        ->setObjectName(QStringLiteral("ruvoBadge"));
    title->addStretch(1);
    addTo<SurfaceLabel>(
        *texts,
        ecosystemText(zh,
                      "当选中文本识别出域名或 IP 时，悬浮胶囊自动浮现「Ruvo」按钮，点击通过原生 URL "
                      "Scheme 一键发送至 Ruvo 添加分流规则。",
                      "When selected text contains a domain or IP address, Glimmet surfaces a Ruvo "
                      "button that sends the target directly to Ruvo via URL scheme."),
        11.5, QFont::Normal, theme.muted(), false, true);
    // Gives the text column the spare width of the header, leaving the tile at its fixed size.
    header->setStretchFactor(texts, 1);

    QBoxLayout* scheme = addRow(column, 8);
    addTo<SurfaceLabel>(*scheme, ecosystemText(zh, "调用协议", "URL Scheme"), 11, QFont::DemiBold,
                        theme.subtle());
    // Display text only: this literal is not read from the config, and editing it changes what the
    // drawer shows, not what is sent.
    addTo<GlimmetMonoTag>(*scheme, QStringLiteral("ruvo://rule/add?host=***&policy=PROXY"), false);
    scheme->addStretch(1);

    DrawerRows::divider(column, theme);
    addTo<PallidoAddressSection>(column, model, config, theme, true);
}

}  // namespace glimmet
