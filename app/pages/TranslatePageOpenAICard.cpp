/*
 * Builds the card for editing an OpenAI-compatible endpoint and its key. The address, model and
 * key fields are created once and kept in members, while the header, presets, labels and hints are
 * given to `addPart` as callbacks that read the theme and the model when they run. Typing, the
 * Enter key and preset clicks all go to one endpoint model. The header and the hint ask that same
 * model whether the draft address is local, so they follow the draft rather than a copy held here.
 */
#include <QLineEdit>
#include <algorithm>

#include "app/localization/Localization.h"
#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/ui/FilledLine.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

// The card of an OpenAI-compatible endpoint: address, model, presets and key.

namespace glimmet {

// `addTranslateCard` stores the new card in `openAICard_` and returns the stack to fill. The order
// of the calls below is the order of the parts on screen.
void TranslatePage::buildOpenAICard(QBoxLayout& column) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    QBoxLayout& stack = addTranslateCard(column, "translate.openAICard", 14, openAICard_);
    addPart(stack, [this] { return buildOpenAIHeader(); });
    addPart(stack, [this] { return buildPresets(); });

    QBoxLayout* fields = addRow(stack, 12);
    fields->setAlignment(Qt::AlignTop);
    const auto addField = [&](const QString& label, const QString& name) {
        QBoxLayout* fieldColumn = addColumn(*fields, 5);
        // The label text is captured by value because the callback may run after `addField` has
        // returned. It also makes its own colours, since the ones outside belong to the theme in
        // force when the card was built.
        addPart(*fieldColumn, [this, label] {
            const TranslateColors c(glimmetTheme(*this));
            return std::make_unique<SurfaceLabel>(label, 12, QFont::Medium, c.heading);
        });
        auto* field = addTo<QLineEdit>(*fieldColumn);
        field->setObjectName(name);
        return std::pair{fieldColumn, field};
    };
    auto [baseColumn, baseField] = addField(localized("接口地址（Base URL）"), "translate.baseURL");
    // Only the address column stretches. The model field has a fixed width of 210, so extra room
    // goes to the address.
    fields->setStretchFactor(baseColumn, 1);
    baseURLField_ = baseField;
    auto [modelColumn, modelField] = addField(localized("模型名称"), "translate.model");
    modelField_ = modelField;
    modelField_->setFixedWidth(210);
    // The handlers below keep a reference to this model, so it must stay at the same place for as
    // long as the fields are connected.
    EndpointEditorModel& endpoint = model_->openAIEndpoint();
    // `textEdited` fires for the user's typing but not for `setText`, so filling a field from code
    // does not come back to the model as an edit.
    connect(baseURLField_, &QLineEdit::textEdited, this,
            [&endpoint](const QString& typed) { endpoint.editBaseURL(typed.toStdString()); });
    connect(modelField_, &QLineEdit::textEdited, this,
            [&endpoint](const QString& typed) { endpoint.editModel(typed.toStdString()); });
    // Enter submits only the field it was pressed in; the other field's draft is not part of that
    // call.
    connect(baseURLField_, &QLineEdit::returnPressed, this,
            [&endpoint] { endpoint.submit(EndpointField::baseURL); });
    connect(modelField_, &QLineEdit::returnPressed, this,
            [&endpoint] { endpoint.submit(EndpointField::model); });

    addTo<FilledLine>(stack, colors.line);
    QBoxLayout* keys = addColumn(stack, 6);
    addPart(*keys, [this] { return buildKeyLabel("API Key", KeyAccount::openAIAPIKey); });
    openAIKeyField_ = addKeyRow(*keys, KeyAccount::openAIAPIKey, openAISave_, openAIClear_);
    addPart(*keys, [this] { return buildOpenAIHint(); });
    addPart(*keys, [this] { return buildKeyStoreStatus(); });
    addPart(*keys, [this] { return buildKeyHeldElsewhere(); });
}

std::unique_ptr<QWidget> TranslatePage::buildOpenAIHeader() {
    auto header = std::make_unique<QWidget>();
    QBoxLayout& row = addCredentialsHeading(
        *header, KeyAccount::openAIAPIKey,
        text("OpenAI 兼容接口与钥匙环凭据", "OpenAI-Compatible Endpoint & Keyring Credentials"),
        text("OpenAI 兼容接口与私有文件凭据", "OpenAI-Compatible Endpoint & Private File Credentials"),
        "translate.openAITitle");
    const bool local = model_->openAIEndpoint().draftIsLocalOrLAN();
    if (local) {
        auto* tag = addTo<GlimmetMonoTag>(row, text("局域网直连 · 绕过代理", "LAN Direct · No Proxy"), false);
        tag->setObjectName(QStringLiteral("translate.lanTag"));
    }
    const bool hasKey = model_->hasOpenAIKey();
    // A saved key wins over a local address, and a local address wins over the missing key. With
    // no key and a local draft the badge reads "Key Optional" and its flag is false; the flag is
    // true only when there is no key and the address is not local either.
    const QString badgeText = hasKey  ? text("已配置 Key", "Key Saved")
                              : local ? text("Key 可选", "Key Optional")
                                      : localized("未配置");
    auto* badge = addTo<GlimmetBadge>(row, badgeText, !hasKey && !local, true);
    badge->setObjectName(QStringLiteral("translate.openAIBadge"));
    return header;
}

std::unique_ptr<QWidget> TranslatePage::buildPresets() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto presets = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*presets, QBoxLayout::LeftToRight, 6);
    addTo<SurfaceLabel>(row, text("快捷预设：", "Presets:"), 11.5, QFont::Medium, theme.muted());
    EndpointEditorModel& endpoint = model_->openAIEndpoint();
    for (const EndpointPreset& preset : endpoint.binding().presets) {
        const bool selected = endpoint.isPresetSelected(preset);
        // The look is called after this function has returned, so it holds copies of the theme and
        // colours. It ignores its argument: fill and border depend only on whether the preset was
        // selected when the chip was built.
        auto look = [selected, theme, colors](bool) {
            return SurfaceRowButton::Look{selected ? theme.tint() : theme.surfaceSubtle(),
                                          selected ? colorWithAlpha(theme.tealBright(), 0.6) : colors.line};
        };
        // The preset is copied into the click handler, so the chip does not depend on the loop's
        // reference into the binding's list.
        auto* chip =
            addTo<SurfaceRowButton>(row, 10, look, [&endpoint, preset] { endpoint.applyPreset(preset); });
        chip->setObjectName(QStringLiteral("translate.preset.") + translateString(preset.title));
        chip->setCheckable(true);
        // The checked state starts out equal to `selected`, but the colours do not follow it
        // afterwards. A click alone leaves the drawing as it is until the row is built again.
        chip->setChecked(selected);
        chip->layout().setContentsMargins(9, 3, 9, 3);
        addTo<SurfaceLabel>(chip->layout(), translateString(preset.title), 11,
                            selected ? QFont::DemiBold : QFont::Medium,
                            selected ? theme.tealInk() : theme.muted(), true);
    }
    row.addStretch(1);
    return presets;
}

// The wording is the same for each address; a local draft only changes the symbol, the weight and
// the colours, so that the hint stands out when it applies.
std::unique_ptr<QWidget> TranslatePage::buildOpenAIHint() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const bool local = model_->openAIEndpoint().draftIsLocalOrLAN();
    auto widget = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 6);
    row.setContentsMargins(0, 2, 0, 0);
    addTo<SurfaceSymbol>(row, local ? "bolt.horizontal.fill" : "network", 10.5, SymbolWeight::semibold,
                         local ? theme.teal() : theme.subtle());
    auto* hint = addTo<SurfaceLabel>(
        row,
        text("局域网或本地模型接口可留空 API Key，直连模式自动绕过系统代理",
             "API Key can be left blank for LAN or local model endpoints; direct mode "
             "automatically bypasses system proxies."),
        11, local ? QFont::Medium : QFont::Normal, local ? theme.tealInk() : theme.subtle(), false, true);
    // The hint wraps, so it is given the row's remaining width.
    row.setStretchFactor(hint, 1);
    return widget;
}

}  // namespace glimmet
