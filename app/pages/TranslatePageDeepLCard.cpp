/*
 * Builds the DeepL card once and supplies the builders for those of its parts that are redrawn.
 * The key field and its buttons are made directly in the card, so they outlive redraws, while the
 * heading, the switch row, the label and the status line are parts. Flipping the switch goes to
 * the model, and the new setting is read back from the configuration when the row is next built.
 */
#include <algorithm>

#include "app/executors/TranslateExecutor.h"
#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/ui/FilledLine.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"

// The DeepL card: its key and the free or paid plan.

namespace glimmet {

// Runs once, from the page's constructor. It sets deepLCard_, whose visibility refreshNow()
// controls, and the field and button pointers that syncFields() fills.
void TranslatePage::buildDeepLCard(QBoxLayout& column) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    QBoxLayout& stack = addTranslateCard(column, "translate.deepLCard", 14, deepLCard_);
    addPart(stack, [this] { return buildDeepLHeader(); });
    addPart(stack, [this] { return buildDeepLSwitch(); });
    addTo<FilledLine>(stack, colors.line);
    QBoxLayout* keys = addColumn(stack, 6);
    addPart(*keys, [this] { return buildKeyLabel("DeepL API Key", KeyAccount::deepLAPIKey); });
    // Added straight to the column and not through addPart(), since a rebuilt field would lose its
    // focus and cursor. The two buttons come back through the reference arguments.
    deepLKeyField_ = addKeyRow(*keys, KeyAccount::deepLAPIKey, deepLSave_, deepLClear_);
    addPart(*keys, [this] { return buildKeyStoreStatus(); });
}

std::unique_ptr<QWidget> TranslatePage::buildDeepLHeader() {
    auto header = std::make_unique<QWidget>();
    QBoxLayout& row = addCredentialsHeading(
        *header, KeyAccount::deepLAPIKey,
        text("DeepL API 端点与钥匙环凭据", "DeepL API Endpoint & Keyring Credentials"),
        text("DeepL API 端点与私有文件凭据", "DeepL API Endpoint & Private File Credentials"),
        "translate.deepLTitle");
    // The clear button's enabled state comes from the same query in syncFields(), so badge and
    // button agree after a refresh.
    const bool hasKey = model_->hasDeepLKey();
    auto* badge = addTo<GlimmetBadge>(row, hasKey ? text("已配置 Key", "Key Saved") : localized("未配置"),
                                      !hasKey, true);
    badge->setObjectName(QStringLiteral("translate.deepLBadge"));
    return header;
}

std::unique_ptr<QWidget> TranslatePage::buildDeepLSwitch() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    const QString freeHost = translateString(TranslateExecutor::deepLFreeHost);
    const QString paidHost = translateString(TranslateExecutor::deepLPaidHost);
    const QString suffix = translateString(TranslatePageModel::deepLFreeKeySuffix);
    auto widget = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 12);
    QBoxLayout* texts = addColumn(row, 2);
    addTo<SurfaceLabel>(*texts,
                        text("使用 DeepL Free API", "Use DeepL Free API") + QStringLiteral(" (") + freeHost +
                            QStringLiteral(")"),
                        13, QFont::Medium, colors.heading);
    // Both values go into one arg() call, which replaces the markers in a single pass, so a
    // percent sign in the host could not be taken for the second marker.
    const QString hint =
        isChinese()
            ? QStringLiteral("关闭后将请求 Pro 端点（%1）；Free 密钥通常以 %2 结尾").arg(paidHost, suffix)
            : QStringLiteral(
                  "Turn off to use the Pro endpoint (%1); Free keys typically "
                  "end with %2")
                  .arg(paidHost, suffix);
    addTo<SurfaceLabel>(*texts, hint, 11.5, QFont::Normal, theme.muted(), false, true);
    // The texts take the spare width, which keeps the switch at the right edge.
    row.setStretchFactor(texts, 1);
    row.addSpacing(12);
    auto* toggle = addTo<GlimmetSwitch>(row, surface_.config().translate.deepLUseFreeAPI);
    toggle->setObjectName(QStringLiteral("translate.deepLFree"));
    // Connected after the switch got its starting value, so building the row does not write the
    // setting back to the model.
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { model_->setDeepLUseFreeAPI(on); });
    return widget;
}

}  // namespace glimmet
