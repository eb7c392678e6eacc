/*
 * Edits one address as a draft that lives in the model, not in the widget. Typing writes the draft
 * and then runs showDraftState(), which derives the two buttons and the status row from the draft,
 * the saved address and whether the action is enabled. Save and Clear only call the model. The
 * saved address, the enabled flag, the language and the theme are copies taken at construction, so
 * a later change to them shows only in a newly built section.
 */
#include "app/pages/PallidoAddressSection.h"

#include "app/models/PallidoAddressModel.h"
#include "app/pages/DrawerFieldContainer.h"
#include "app/pages/DrawerRows.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/SurfaceWidgets.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {

PallidoAddressSection::PallidoAddressSection(ActionDrawersModel& model, const AppConfig& config,
                                             const GlimmetTheme& theme, bool isOptional)
    : model_(model),
      theme_(theme),
      zh_(model.isChineseUI()),
      saved_(config.ecosystem.pallidoBaseURL),
      actionEnabled_(config.isActionEnabled(ActionKind::pallidoSearch)) {
    setObjectName(QStringLiteral("pallidoSection"));
    QBoxLayout& column = DrawerRows::column(*this, 8);
    QBoxLayout* texts = addColumn(column, 2);
    addTo<SurfaceLabel>(*texts, DrawerRows::text(PallidoAddressModel::sectionTitle(isOptional, zh_)), 12.5,
                        QFont::DemiBold, theme.inkStrong())
        ->setObjectName(QStringLiteral("pallidoTitle"));
    addTo<SurfaceLabel>(*texts, DrawerRows::text(PallidoAddressModel::sectionDescription(zh_)), 11,
                        QFont::Normal, theme.muted(), false, true);

    QBoxLayout* fieldRow = addRow(column, 8);
    // The field starts from the draft, not from saved_, so unsaved typing that the model still
    // holds reappears when the section is built again.
    auto field = makeDrawerLineEdit(theme, DrawerRows::text(model_.pallidoURLDraft()),
                                    DrawerRows::text(std::string(PallidoAddressModel::exampleAddress)), true);
    field->setObjectName(QStringLiteral("pallidoField"));
    // textEdited fires for the user's typing and not for setText(). The draft is stored first
    // because showDraftState() reads it back from the model.
    connect(field.get(), &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setPallidoURLDraft(text.toStdString());
        showDraftState();
    });
    // Return saves also while the button is off: an invalid address then does nothing.
    connect(field.get(), &QLineEdit::returnPressed, this, [this] { model_.savePallidoBaseURL(); });
    // The field is moved away here, so its name and connections have to be set before this line.
    addTo<DrawerFieldContainer>(*fieldRow, theme, std::nullopt, std::move(field));
    save_ = addTo<GlimmetButton>(*fieldRow, QString::fromUtf8(zh_ ? "保存地址" : "Save URL"),
                                 GlimmetButtonStyle::primary, true);
    save_->setObjectName(QStringLiteral("savePallido"));
    connect(save_, &QAbstractButton::clicked, this, [this] { model_.savePallidoBaseURL(); });
    clear_ = addTo<GlimmetButton>(*fieldRow, QString::fromUtf8(zh_ ? "清空" : "Clear"),
                                  GlimmetButtonStyle::quiet, true);
    clear_->setObjectName(QStringLiteral("clearPallido"));
    connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearPallidoBaseURL(); });

    statusRow_ = addTo<QWidget>(column);
    statusRow_->setObjectName(QStringLiteral("pallidoStatus"));
    QHBoxLayout& status = *std::make_unique<QHBoxLayout>(statusRow_).release();
    status.setContentsMargins(0, 0, 0, 0);
    status.setSpacing(6);
    statusSymbol_ = addTo<QLabel>(status);
    statusSymbol_->setFixedSize(12, 12);
    statusText_ = addTo<SurfaceLabel>(status, QString(), 11, QFont::Normal, theme.muted(), false, true);
    statusText_->setObjectName(QStringLiteral("pallidoStatusText"));
    statusTag_ = addTo<GlimmetMonoTag>(status, QString());
    statusTag_->setObjectName(QStringLiteral("pallidoTag"));
    status.addStretch(1);
    // This needs both buttons and all the status widgets, so it can run only after the last of
    // them exists.
    showDraftState();
}

void PallidoAddressSection::showDraftState() {
    const std::string& draft = model_.pallidoURLDraft();
    save_->setEnabled(PallidoAddressModel::isDraftValid(draft) &&
                      PallidoAddressModel::hasUnsavedDraft(draft, saved_));
    // Clear is offered for a saved address or for a draft with more than whitespace in it. With
    // nothing saved and a draft of two spaces it stays hidden.
    clear_->setVisible(!saved_.empty() || !unicode::trimWhitespaceAndNewlines(draft).empty());
    const auto row = PallidoAddressModel::statusRow(draft, saved_, actionEnabled_, zh_);
    statusRow_->setVisible(row.has_value());
    // Without a row the parent widget is hidden, so the old symbol, text and tag below it can stay
    // as they are.
    if (!row) {
        return;
    }
    // A warning symbol with muted text is the default. The saved status changes the symbol alone,
    // the invalid status changes both.
    QColor symbolColor = theme_.warning();
    QColor textColor = theme_.muted();
    if (row->status == PallidoAddressModel::Status::saved) {
        symbolColor = theme_.success();
    } else if (row->status == PallidoAddressModel::Status::invalid) {
        symbolColor = theme_.danger();
        textColor = theme_.danger();
    }
    statusSymbol_->setPixmap(
        SymbolIcons::pixmap(row->symbol, SymbolWeight::regular, 11, symbolColor, devicePixelRatioF()));
    statusText_->setText(DrawerRows::text(row->text));
    statusText_->setColor(textColor);
    // Text that shares the row with a tag stays on one line; text on its own may wrap.
    statusText_->setWordWrap(!row->tag.has_value());
    // The status is also kept as a number on the label, where it can be read without depending on
    // the translated text.
    statusText_->setProperty("status", static_cast<int>(row->status));
    statusTag_->setVisible(row->tag.has_value());
    if (row->tag) {
        statusTag_->setText(DrawerRows::text(*row->tag));
        statusTag_->setMuted(row->tagMuted);
    }
}

}  // namespace glimmet
