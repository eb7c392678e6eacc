/*
 * Lays out the quick polish settings in one column: a style menu, three switches and a footer with
 * the model's name. The config supplies the values shown at construction, while the menu and the
 * switches write back through setters on the model. Nothing here follows a later config change, so
 * new values need a new drawer. The callbacks hold the model by reference, so it must outlive the
 * drawer.
 */
#include "app/pages/PolishDrawer.h"

#include "app/models/ActionsPageTexts.h"
#include "app/models/PolishDrawerModel.h"
#include "app/pages/DrawerMenuPicker.h"
#include "app/pages/DrawerRows.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

PolishDrawer::PolishDrawer(ActionDrawersModel& model, const AppConfig& config, const GlimmetTheme& theme) {
    setObjectName(QStringLiteral("drawer.polish"));
    const bool zh = model.isChineseUI();
    // No callback captures this reference, so the config has to live only as long as the
    // constructor runs.
    const PolishConfig& polish = config.ai.polish;
    QBoxLayout& column = DrawerRows::column(*this);

    QBoxLayout* styleRow = DrawerRows::settingRow(
        column, theme, QString::fromUtf8(zh ? "默认润色风格" : "Default Polish Style"),
        QString::fromUtf8(zh ? "点击胶囊中的「润色」按钮时默认应用的改写风格"
                             : "Default rewriting style applied when clicking Polish in the capsule"));
    // Each entry pairs a translated name with the style's raw value. The raw value does not depend
    // on the language, and the current style is passed to the picker in the same form.
    std::vector<DrawerMenuPicker::Entry> styles;
    for (const PolishStyle style : allCases<PolishStyle>()) {
        styles.push_back(
            {DrawerRows::text(std::string(displayName(style, zh))), std::string(rawValue(style))});
    }
    addTo<DrawerMenuPicker>(*styleRow, theme, std::move(styles), std::string(rawValue(polish.defaultStyle)),
                            150, 200,
                            [&model](const std::string& tag) {
                                // A tag that matches no style yields nothing here, and the setting
                                // is then left as it was.
                                if (const auto style = fromRawValue<PolishStyle>(tag)) {
                                    model.setPolishStyle(*style);
                                }
                            })
        ->setObjectName(QStringLiteral("polishStylePicker"));

    DrawerRows::divider(column, theme);
    const auto bubble = PolishDrawerModel::inlineBubbleTexts(zh);
    DrawerRows::switchRow(column, theme, DrawerRows::text(bubble.title), DrawerRows::text(bubble.description),
                          polish.showInlineBubble,
                          [&model](bool value) { model.setPolishShowInlineBubble(value); })
        ->setObjectName(QStringLiteral("polishInlineBubble"));
    const auto replace = PolishDrawerModel::autoReplaceTexts(zh);
    DrawerRows::switchRow(column, theme, DrawerRows::text(replace.title),
                          DrawerRows::text(replace.description), polish.autoReplaceEditable,
                          [&model](bool value) { model.setPolishAutoReplaceEditable(value); })
        ->setObjectName(QStringLiteral("polishAutoReplace"));
    // These texts are built from the configured minimum count. The switch passes on only whether
    // the limit applies; the count cannot be edited here.
    const auto longText = PolishDrawerModel::longTextTexts(polish.minCharacterCount, zh);
    DrawerRows::switchRow(column, theme, DrawerRows::text(longText.title),
                          DrawerRows::text(longText.description), polish.onlyShowForLongText,
                          [&model](bool value) { model.setPolishOnlyShowForLongText(value); })
        ->setObjectName(QStringLiteral("polishLongText"));

    DrawerRows::divider(column, theme);
    QBoxLayout* footer = addRow(column, 8);
    addTo<SurfaceSymbol>(*footer, "wand.and.stars", 11, SymbolWeight::medium, theme.teal());
    auto* modelLine = addTo<SurfaceLabel>(
        *footer,
        DrawerRows::text(PolishDrawerModel::modelLine(ActionsPageTexts::effectiveModelName(config), zh)), 11,
        QFont::Normal, theme.subtle(), true);
    modelLine->setObjectName(QStringLiteral("polishModel"));
    // The stretch sits between the model's name and the link, which pushes the link to the far end
    // of the row.
    footer->addStretch(1);
    auto* link = addTo<GlimmetButton>(
        *footer, QString::fromUtf8(zh ? "前往配置润色 API 模型 →" : "Configure Polish API Model →"),
        GlimmetButtonStyle::quiet, true);
    link->setObjectName(QStringLiteral("openPolishSettings"));
    connect(link, &QAbstractButton::clicked, this, [&model] { model.openAIPage(); });
}

}  // namespace glimmet
