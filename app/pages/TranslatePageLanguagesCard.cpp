/*
 * Builds the card with two language menus and the switch for the inline bubble. One local helper
 * lays out the label and help text and returns the row, and a second one puts a menu into that
 * row, so both languages share the same code. The current values come from the surface's
 * configuration while the card is built. Later choices go the other way, from the control's signal
 * to a setter of the page model.
 */
#include <QComboBox>
#include <algorithm>

#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/pages/TranslatePageWidgets.h"
#include "app/ui/FilledLine.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

// The languages card: the target and the secondary language, and the inline bubble.

namespace glimmet {

std::unique_ptr<QWidget> TranslatePage::buildLanguagesCard() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto card = std::make_unique<GlimmetCard>(false, 16, 12);
    auto body = std::make_unique<QWidget>();
    QBoxLayout& column = translateFill(*body, QBoxLayout::TopToBottom, 14);
    QBoxLayout* heading = addRow(column, 8);
    addTo<SurfaceSymbol>(*heading, "globe", 13, SymbolWeight::semibold, theme.teal());
    addTo<SurfaceLabel>(*heading, localized("语言与行为"), 13.5, QFont::DemiBold, colors.heading);
    heading->addStretch(1);

    // The text column takes all spare width, so a control added to the returned row afterwards
    // ends up at the right edge. The caller must add that control itself.
    const auto addRowWith = [&](const QString& label, const QString& help) {
        QBoxLayout* row = addRow(column, 12);
        QBoxLayout* texts = addColumn(*row, 2);
        addTo<SurfaceLabel>(*texts, label, 13, QFont::Medium, colors.heading);
        addTo<SurfaceLabel>(*texts, help, 11.5, QFont::Normal, theme.muted(), false, true);
        row->setStretchFactor(texts, 1);
        row->addSpacing(12);
        return row;
    };
    // The setter is a pointer to a member function, which lets one handler serve both languages.
    // Each item shows name and code but carries the bare code as its data: an option named English
    // with code en reads "English (en)" and passes "en" to the setter.
    const auto addMenu = [&](QBoxLayout* row, const std::string& stored, const QString& name,
                             void (TranslatePageModel::*setter)(const std::string&)) {
        auto* menu = addTo<TranslateLanguageMenu>(*row, theme.muted());
        menu->setObjectName(name);
        menu->setFixedWidth(210);
        menu->setFont(glimmetSystemFont(12.5));
        // The style sheet removes the native arrow because the menu paints its own, centred 14 px
        // from the right edge and 8 px wide, so it fits in the 22 px drop-down strip. Colours are
        // written with their alpha part, which the plain colour name would drop.
        menu->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                           " padding: 4px 10px; }"
                           "QComboBox::drop-down { border: none; width: 22px; }"
                           "QComboBox::down-arrow { image: none; }"
                           "QComboBox QAbstractItemView { background: %4; color: %2; border: 1px solid %3;"
                           " selection-background-color: %5; selection-color: %6; }")
                .arg(theme.surfaceSubtle().name(QColor::HexArgb), theme.ink().name(QColor::HexArgb),
                     colors.fieldBorder.name(QColor::HexArgb), theme.surface().name(QColor::HexArgb),
                     theme.tint().name(QColor::HexArgb), theme.tealInk().name(QColor::HexArgb)));
        menu->setAccessibleName(name);
        for (const auto& option : TranslatePageModel::languageOptions(stored)) {
            menu->addItem(QString::fromStdString(option.name + " (" + option.code + ")"),
                          QString::fromStdString(option.code));
        }
        // The selection is found by code, not by the visible text. A code without an item gives
        // index -1, which leaves the menu with nothing selected.
        menu->setCurrentIndex(menu->findData(QString::fromStdString(stored)));
        // `activated` reports user choices only, so setting the index above does not write the
        // stored value back. Picking the current item again does call the setter. The captures are
        // copies because the handler outlives this helper's arguments.
        connect(menu, &QComboBox::activated, this, [this, menu, setter](int index) {
            (model_.get()->*setter)(menu->itemData(index).toString().toStdString());
        });
    };
    const TranslateConfig& translate = surface_.config().translate;
    QBoxLayout* target = addRowWith(
        localized("目标语言"),
        text("划选非目标语言文本时默认翻译至此语言", "Default translation target for foreign selections"));
    addMenu(target, translate.targetLanguage, QStringLiteral("translate.targetLanguage"),
            &TranslatePageModel::setTargetLanguage);
    addTo<FilledLine>(column, colors.line);
    QBoxLayout* secondary = addRowWith(
        localized("备用语言"), text("划选中文内容时自动互译的目标语言（默认 English）",
                                    "Target language when selected text is Chinese (default English)"));
    addMenu(secondary, translate.secondaryLanguage, QStringLiteral("translate.secondaryLanguage"),
            &TranslatePageModel::setSecondaryLanguage);
    addTo<FilledLine>(column, colors.line);
    QBoxLayout* bubble =
        addRowWith(text("优先在选区下方展开就地译文气泡", "Show inline translation bubble below selection"),
                   text("关闭后点击翻译将直接把译文复制到剪贴板，不弹出译文气泡",
                        "When off, translating copies the result directly to the clipboard"));
    // The switch gets its stored state in the constructor, before the signal is connected, so
    // building the card does not save the setting again.
    auto* toggle = addTo<GlimmetSwitch>(*bubble, translate.showInlineBubble);
    toggle->setObjectName(QStringLiteral("translate.inlineBubble"));
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { model_->setShowInlineBubble(on); });
    card->setContent(std::move(body));
    return card;
}

}  // namespace glimmet
