/*
 * Provides the pieces for entering and describing a stored key, each told by a KeyAccount which
 * key it serves. addKeyRow() makes lasting widgets and wires them to that account's editor model:
 * typing edits the draft, Return or the save button stores it, the clear button removes the key.
 * The build functions are for parts that are redrawn, and read the storage place, the last status
 * and the address check from the model each time. Text and enabled state of the lasting widgets
 * are kept up to date by syncFields().
 */
#include <QLineEdit>
#include <algorithm>

#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

// The key rows both endpoint cards share: the heading that names where a key is kept, the field
// with its save and clear buttons, and the key store's status.

namespace glimmet {

// Call this once per account, outside any builder. The field is returned and the buttons are set
// through the references, so the caller can keep all three in the page's members. Object names
// derive from the prefix, for example translate.deepLKey, translate.deepLKey.save and
// translate.deepLKey.clear.
QLineEdit* TranslatePage::addKeyRow(QBoxLayout& column, KeyAccount account, GlimmetButton*& save,
                                    GlimmetButton*& clear) {
    const QString prefix = account == KeyAccount::deepLAPIKey ? QStringLiteral("translate.deepLKey")
                                                              : QStringLiteral("translate.openAIKey");
    QBoxLayout* row = addRow(column, 8);
    auto* field = addTo<QLineEdit>(*row);
    field->setObjectName(prefix);
    field->setEchoMode(QLineEdit::Password);
    row->setStretchFactor(field, 1);
    save = addTo<GlimmetButton>(*row, translateString(model_->key(account).saveButtonTitle()),
                                GlimmetButtonStyle::primary, true);
    save->setObjectName(prefix + QStringLiteral(".save"));
    clear = addTo<GlimmetButton>(*row, text("清除 Key", "Clear Key"), GlimmetButtonStyle::quiet, true);
    clear->setObjectName(prefix + QStringLiteral(".clear"));
    clear->setDestructive(true);
    // The handlers hold this reference, not a copy, so the model must keep the editor at the same
    // address for as long as the row can send signals.
    APIKeyEditorModel& key = model_->key(account);
    // textEdited fires for the user's typing but not for setText(), so syncFields() can write a
    // draft into the field without it coming back as an edit.
    connect(field, &QLineEdit::textEdited, this,
            [&key](const QString& typed) { key.edit(typed.toStdString()); });
    connect(field, &QLineEdit::returnPressed, this, [&key] { key.saveDraft(); });
    connect(save, &QAbstractButton::clicked, this, [&key] { key.saveDraft(); });
    connect(clear, &QAbstractButton::clicked, this, [&key] { key.clear(); });
    return field;
}

// The key symbol and the card title, which names where the key is kept; the caller adds the tags
// after the stretch.
QBoxLayout& TranslatePage::addCredentialsHeading(QWidget& header, KeyAccount account,
                                                 const QString& keyringTitle, const QString& fileTitle,
                                                 const char* objectName) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QBoxLayout& row = translateFill(header, QBoxLayout::LeftToRight, 8);
    addTo<SurfaceSymbol>(row, "key.horizontal.fill", 13, SymbolWeight::semibold, theme.teal());
    // Depends on whether the keyring can be used, not on whether a key is saved, so the title
    // names a store even while there is no key.
    auto* title = addTo<SurfaceLabel>(row, model_->key(account).keyringUsable() ? keyringTitle : fileTitle,
                                      13.5, QFont::DemiBold, TranslateColors(theme).heading);
    title->setObjectName(QString::fromLatin1(objectName));
    row.addStretch(1);
    row.addSpacing(8);
    return row;
}

// The label goes through localized(), so pass a translation key and not finished text. The object
// name of the note is the same for every account; a search by name has to start from the card it
// belongs to.
std::unique_ptr<QWidget> TranslatePage::buildKeyLabel(const char* label, KeyAccount account) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto widget = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 6);
    addTo<SurfaceLabel>(row, localized(label), 12, QFont::Medium, colors.heading);
    addTo<SurfaceSymbol>(row, "lock.shield.fill", 11, SymbolWeight::regular, theme.teal());
    auto* note = addTo<SurfaceLabel>(row, QString::fromStdString(model_->key(account).storageNote()), 11,
                                     QFont::Normal, theme.muted(), false, true);
    note->setObjectName(QStringLiteral("translate.keyNote"));
    row.setStretchFactor(note, 1);
    return widget;
}

std::unique_ptr<QWidget> TranslatePage::buildKeyStoreStatus() {
    const KeyStatusLine& status = model_->keyStatusLine();
    const auto& message = status.message;
    if (!message) {
        // A builder has to return a widget, so having nothing to say gives an empty one; the part
        // stays in the layout and fills in once a message arrives.
        return std::make_unique<QWidget>();
    }
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    // One flag picks symbol, symbol colour and text colour together, so they cannot disagree.
    const bool error = status.isError;
    auto widget = std::make_unique<QWidget>();
    widget->setObjectName(QStringLiteral("translate.keychainStatus"));
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 6);
    row.setContentsMargins(0, 2, 0, 0);
    addTo<SurfaceSymbol>(row, error ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", 11.5,
                         SymbolWeight::regular, error ? colors.red : colors.green);
    auto* label = addTo<SurfaceLabel>(row, QString::fromStdString(*message), 11.5, QFont::Normal,
                                      error ? colors.red : theme.tealInk(), false, true);
    label->setObjectName(QStringLiteral("translate.keychainStatusText"));
    row.setStretchFactor(label, 1);
    return widget;
}

// Draws the warning and its button only while the model reports the mismatch. Confirming does not
// remove the row here: the row goes when a later redraw finds the check false and returns the
// empty widget.
std::unique_ptr<QWidget> TranslatePage::buildKeyHeldElsewhere() {
    if (!model_->openAIKeyHeldForOtherAddress()) {
        return std::make_unique<QWidget>();
    }
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto widget = std::make_unique<QWidget>();
    widget->setObjectName(QStringLiteral("translate.keyHeldRow"));
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 8);
    row.setContentsMargins(0, 2, 0, 0);
    auto* label = addTo<SurfaceLabel>(row, QString::fromStdString(model_->openAIKeyHeldLine()), 11.5,
                                      QFont::Normal, colors.red, false, true);
    label->setObjectName(QStringLiteral("translate.keyHeld"));
    row.setStretchFactor(label, 1);
    auto* confirm = addTo<GlimmetButton>(row, QString::fromStdString(model_->confirmKeyAddressTitle()),
                                         GlimmetButtonStyle::quiet, true);
    confirm->setObjectName(QStringLiteral("translate.confirmKeyAddress"));
    connect(confirm, &QAbstractButton::clicked, this, [this] { model_->confirmOpenAIKeyAddress(); });
    return widget;
}

}  // namespace glimmet
