/*
 * Shows and edits the AI endpoint settings: the widgets are built once, and afterwards their
 * contents are rewritten from the model. Clicks, typing and slider moves go to the model or its
 * endpoint editor, and the model's changed signal brings the result back through refresh. Either
 * the inherited panel or the section's own endpoint fields are on show, as the reuse setting
 * decides. refresh starts with restyle, so theme colours are in place before the looks that depend
 * on state. The switch and the sliders are placed with their signals blocked, so showing a value
 * is not taken as an edit.
 */
#include "app/pages/AIModelSection.h"

#include <QEvent>
#include <QGridLayout>
#include <QMenu>
#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/models/AITuningValues.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

// Status colours that stay the same in light and dark themes: red for errors, green for success
// and amber for an inherited endpoint that is not ready.
const QColor aiErrorRed(229, 72, 77);
const QColor aiSuccessGreen(38, 184, 171);
const QColor aiAmber(245, 158, 11);

QString aiModelSectionText(const std::string& text) {
    // fromStdString decodes UTF-8, so the models must supply their texts in that encoding.
    return QString::fromStdString(text);
}

// The symbol's frame is two points larger than the symbol.
void setAISectionSymbol(QLabel* label, std::string_view name, double points, SymbolWeight weight,
                        const QColor& color) {
    setLabelSymbol(*label, name, points, weight, color);
    // Fractional sizes are rounded up, so 11.5 gives 12 + 2 = 14. Symbols of one size get the same
    // frame, so swapping the success symbol for the error symbol does not move the text beside it.
    const int side = static_cast<int>(std::ceil(points)) + 2;
    label->setFixedSize(side, side);
}

// A row of widgets on a widget of its own, so the row can be shown and hidden as one.
QBoxLayout& addAISectionRowWidget(QBoxLayout& column, QWidget*& holder, int spacing) {
    holder = addTo<QWidget>(column);
    // Constructing the layout with holder as parent installs it there, and holder deletes it.
    // release gives up the smart pointer's claim, which would otherwise lead to a second delete.
    auto& row = *std::make_unique<QHBoxLayout>(holder).release();
    // Qt's default margins would indent this row against its neighbours in the column.
    row.setContentsMargins(0, 0, 0, 0);
    row.setSpacing(spacing);
    return row;
}

}  // namespace

AIModelSection::AIModelSection(AIModelSectionModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // build must come first, because refresh uses the widgets without null checks. The model is
    // held by reference and has to outlive this widget.
    build();
    connect(&model_, &AIModelSectionModel::changed, this, &AIModelSection::refresh);
    refresh();
}

QString AIModelSection::text(const char* chinese, const char* english) const {
    // The language is asked for at each call, so texts set through here follow a change of
    // language at the next refresh, with no widget built again.
    return QString::fromUtf8(model_.isChinese() ? chinese : english);
}

QLineEdit* AIModelSection::makeField(EndpointField field, const QString& objectName) {
    // The field is returned without a parent. The caller must add it to a layout that sits on a
    // widget, which then takes ownership.
    auto edit = std::make_unique<QLineEdit>();
    edit->setObjectName(objectName);
    edit->setFont(glimmetMonospacedFont(12.5));
    QLineEdit* raw = edit.get();
    EndpointEditorModel* editor = &model_.editor();
    // textEdited reports the user's typing but not setText, so a draft that refresh writes into
    // the field does not come back here as an edit.
    connect(raw, &QLineEdit::textEdited, this, [editor, field](const QString& typed) {
        switch (field) {
            case EndpointField::baseURL:
                editor->editBaseURL(typed.toStdString());
                break;
            case EndpointField::model:
                editor->editModel(typed.toStdString());
                break;
            case EndpointField::apiKey:
                editor->editKey(typed.toStdString());
                break;
        }
    });
    // Return passes on only which field it was pressed in; the text has already reached the draft
    // through the handler above.
    connect(raw, &QLineEdit::returnPressed, this, [editor, field] { editor->submit(field); });
    return edit.release();
}

std::optional<EndpointField> AIModelSection::fieldOf(const QWidget* widget) const {
    // Null stands for no widget at all, for example when the focus leaves the window. Testing it
    // first keeps it from being compared with the field pointers.
    if (widget == nullptr) {
        return std::nullopt;
    }
    if (widget == baseURLField_) {
        return EndpointField::baseURL;
    }
    if (widget == modelField_) {
        return EndpointField::model;
    }
    if (widget == keyField_) {
        return EndpointField::apiKey;
    }
    return std::nullopt;
}

void AIModelSection::focusMoved(QWidget* from, QWidget* to) {
    // A move matters when it enters a field, leaves a field, or finds the editor still recording
    // one. Going from the base URL to the model field reports the model field; going from the
    // model field to a slider reports no field. A move between two other widgets is dropped once
    // the editor records none.
    const std::optional<EndpointField> gained = fieldOf(to);
    if (gained || fieldOf(from) || model_.editor().focusedField()) {
        // Losing the base URL or model field commits the drafts (with defaults for blanks).
        model_.editor().setFocusedField(gained);
    }
}

// Adds the rows from top to bottom in the order they appear and sets what stays fixed. Texts that
// exist in two languages, theme colours and visibility are left to refresh and restyle.
void AIModelSection::build() {
    auto& column = *std::make_unique<QVBoxLayout>(this).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(14);
    // Each divider is remembered because its colour depends on the theme and restyle sets it
    // later. Without autoFillBackground the palette's window colour would not be painted.
    const auto hairline = [this, &column] {
        auto* line = addTo<QWidget>(column);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        hairlines_.push_back(line);
    };
    buildHeader(column);
    hairline();

    QBoxLayout* reuseRow = addRow(column, 12);
    QBoxLayout* reuseLabels = addColumn(*reuseRow, 2);
    reuseTitle_ = addNamedLabel(*reuseLabels, QStringLiteral("ai.reuseTitle"), true);
    reuseSubtitle_ = addNamedLabel(*reuseLabels, QStringLiteral("ai.reuseSubtitle"), true);
    reuseRow->setStretchFactor(reuseLabels, 1);
    reuseRow->addSpacing(12);
    reuseSwitch_ = addTo<GlimmetSwitch>(*reuseRow, model_.reusesTranslateEndpoint());
    reuseSwitch_->setObjectName(QStringLiteral("ai.reuseTranslate"));
    connect(reuseSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        // Writes only a state the model does not hold yet, so a toggle that merely matches the
        // model starts no new round of changes.
        if (on != model_.reusesTranslateEndpoint()) {
            model_.setReuseTranslateEndpoint(on);
        }
    });

    buildInheritedPanel(column);

    // The endpoint and key blocks sit together in this one widget, so refresh can swap them for
    // the inherited panel with a single call.
    ownEndpoint_ = addTo<QWidget>(column);
    ownEndpoint_->setObjectName(QStringLiteral("ai.ownEndpoint"));
    auto& own = *std::make_unique<QVBoxLayout>(ownEndpoint_).release();
    own.setContentsMargins(0, 0, 0, 0);
    own.setSpacing(14);
    buildEndpointBlock(own);
    // The hairline helper adds to the outer column, so this divider is made separately inside the
    // own endpoint and disappears with the blocks it separates. It still joins hairlines_ to be
    // given its colour.
    auto* keyLine = addTo<QWidget>(own);
    keyLine->setFixedHeight(1);
    keyLine->setAutoFillBackground(true);
    hairlines_.push_back(keyLine);
    buildKeyBlock(own);

    hairline();
    buildTuningRow(column);
    hairline();
    buildTestRow(column);
}

void AIModelSection::buildHeader(QBoxLayout& column) {
    QBoxLayout* header = addRow(column, 8);
    headerIcon_ = addSymbolLabel(*header, 0, QStringLiteral("ai.endpointIcon"));
    QBoxLayout* titles = addColumn(*header, 2);
    // The tags share the title's line, never the subtitle's: a tag that comes or goes with the
    // typed address never rewraps the subtitle, so the fields below stay where they are.
    QBoxLayout* titleRow = addRow(*titles, 8);
    cardTitle_ = addNamedLabel(*titleRow, QStringLiteral("ai.endpointTitle"), false);
    // The stretch takes up the room between title and tags, which keeps the tags at the right edge
    // whatever the title's length.
    titleRow->addStretch(1);
    QBoxLayout* tags = addRow(*titleRow, 6);
    lanTag_ = addTo<GlimmetMonoTag>(*tags, QString(), false);
    lanTag_->setObjectName(QStringLiteral("ai.lanTag"));
    fallbackTag_ = addTo<GlimmetMonoTag>(*tags, QString(), false);
    fallbackTag_->setObjectName(QStringLiteral("ai.fallbackTag"));
    keyBadge_ = addTo<GlimmetBadge>(*tags, QString(), false, true);
    keyBadge_->setObjectName(QStringLiteral("ai.keyBadge"));
    cardSubtitle_ = addNamedLabel(*titles, QStringLiteral("ai.endpointSubtitle"), true);
    header->setStretchFactor(titles, 1);
}

void AIModelSection::buildInheritedPanel(QBoxLayout& column) {
    // The plate starts with invalid colours; restyle gives it the real ones before the constructor
    // ends.
    inheritedPanel_ = addTo<SurfacePlate>(column, QColor(), QColor(), 8);
    inheritedPanel_->setObjectName(QStringLiteral("ai.inheritedPanel"));
    QBoxLayout& row = inheritedPanel_->layout();
    row.setContentsMargins(12, 12, 12, 12);
    row.setSpacing(12);
    QBoxLayout* texts = addColumn(row, 4);
    QBoxLayout* titleRow = addRow(*texts, 6);
    inheritedDot_ = addTo<GlimmetStatusDot>(*titleRow, aiAmber, 6);
    inheritedDot_->setObjectName(QStringLiteral("ai.inheritedDot"));
    titleRow->setAlignment(inheritedDot_, Qt::AlignVCenter);
    inheritedTitle_ = addNamedLabel(*titleRow, QStringLiteral("ai.inheritedTitle"), false);
    titleRow->addStretch(1);
    inheritedLine_ = addNamedLabel(*texts, QStringLiteral("ai.inheritedEndpoint"), false);
    inheritedLine_->setMinimumWidth(1);
    // An endpoint line can be longer than the panel is wide. Ignoring its width hint keeps a long
    // address from widening the page, and the minimum of 1 lets it shrink as far as needed.
    inheritedLine_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The text has to be shortened anew whenever the label's width changes, and eventFilter learns
    // of that from the label's resize events.
    inheritedLine_->installEventFilter(this);
    row.setStretchFactor(texts, 1);
    row.addSpacing(8);
    openTranslate_ = addTo<GlimmetButton>(row, QString(), GlimmetButtonStyle::quiet, true);
    openTranslate_->setObjectName(QStringLiteral("ai.openTranslate"));
    connect(openTranslate_, &QAbstractButton::clicked, this, [this] { model_.openTranslatePage(); });
}

void AIModelSection::buildEndpointBlock(QBoxLayout& own) {
    QBoxLayout* block = addColumn(own, 12);
    fallbackNotice_ = addTo<SurfacePlate>(*block, QColor(), QColor(), 8);
    fallbackNotice_->setObjectName(QStringLiteral("ai.fallbackNotice"));
    fallbackNotice_->layout().setContentsMargins(10, 7, 10, 7);
    fallbackNotice_->layout().setSpacing(7);
    fallbackIcon_ = addSymbolLabel(fallbackNotice_->layout(), 0, QStringLiteral("ai.fallbackIcon"));
    fallbackNote_ = addNamedLabel(fallbackNotice_->layout(), QStringLiteral("ai.fallbackNote"), true);
    fallbackNotice_->layout().setStretchFactor(fallbackNote_, 1);

    QBoxLayout* presets = addColumn(*block, 6);
    presetsLabel_ = addNamedLabel(*presets, QStringLiteral("ai.presetsLabel"), false);
    auto* chipBox = addTo<QWidget>(*presets);
    auto& grid = *std::make_unique<QGridLayout>(chipBox).release();
    grid.setContentsMargins(0, 0, 0, 0);
    grid.setSpacing(6);
    const auto& list = model_.editor().binding().presets;
    // Chips are made once, in the order of the preset list. refresh later pairs chips_[i] with
    // presets[i], so the list must keep its order and must not become shorter than it was here.
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto chip = std::make_unique<QPushButton>(aiModelSectionText(list[i].title));
        chip->setObjectName(aiModelSectionText("ai.preset." + list[i].id));
        chip->setCursor(Qt::PointingHandCursor);
        chip->setMinimumWidth(84);
        // The click handler holds its own copy of the preset, so it does not depend on the list's
        // storage after this loop.
        const EndpointPreset preset = list[i];
        EndpointEditorModel* editor = &model_.editor();
        connect(chip.get(), &QPushButton::clicked, this, [editor, preset] { editor->applyPreset(preset); });
        // The raw pointer is stored before release hands the chip to the grid, whose widget owns
        // it from then on.
        chips_.push_back(chip.get());
        // Five chips make a row: index 4 ends row 0, index 5 starts row 1, and index 7 lands in
        // row 1, column 2.
        grid.addWidget(chip.release(), static_cast<int>(i / 5), static_cast<int>(i % 5));
    }

    QBoxLayout* fields = addRow(*block, 12);
    fields->setAlignment(Qt::AlignTop);
    QBoxLayout* baseColumn = addColumn(*fields, 5);
    baseURLLabel_ = addNamedLabel(*baseColumn, QStringLiteral("ai.baseURLLabel"), false);
    baseURLField_ = makeField(EndpointField::baseURL, QStringLiteral("ai.baseURL"));
    baseColumn->addWidget(baseURLField_);
    baseColumn->addStretch(1);
    // The base URL takes the width that the model column, fixed at 245 pixels, leaves over.
    fields->setStretchFactor(baseColumn, 1);
    auto* modelBox = addTo<QWidget>(*fields);
    modelBox->setFixedWidth(245);
    auto& modelColumn = *std::make_unique<QVBoxLayout>(modelBox).release();
    modelColumn.setContentsMargins(0, 0, 0, 0);
    modelColumn.setSpacing(5);
    QBoxLayout* modelHead = addRow(modelColumn, 6);
    modelLabel_ = addNamedLabel(*modelHead, QStringLiteral("ai.modelLabel"), false);
    modelHead->addStretch(1);
    fetchButton_ = addTo<QPushButton>(*modelHead);
    fetchButton_->setObjectName(QStringLiteral("ai.fetchModels"));
    fetchButton_->setFlat(true);
    fetchButton_->setCursor(Qt::PointingHandCursor);
    fetchButton_->setFont(glimmetSystemFont(10.5, QFont::Medium));
    EndpointEditorModel* editor = &model_.editor();
    connect(fetchButton_, &QPushButton::clicked, this, [editor] { editor->fetchModels(); });
    QBoxLayout* modelRow = addRow(modelColumn, 5);
    modelField_ = makeField(EndpointField::model, QStringLiteral("ai.model"));
    modelRow->addWidget(modelField_, 1);
    modelMenu_ = addTo<QToolButton>(*modelRow);
    modelMenu_->setObjectName(QStringLiteral("ai.modelMenu"));
    modelMenu_->setFixedSize(28, 30);
    modelMenu_->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership, so the menu gets the button as its parent and is deleted
    // with it. It stays empty until refreshModelMenu fills it.
    modelMenu_->setMenu(std::make_unique<QMenu>(modelMenu_).release());

    QBoxLayout& fetchRow = addAISectionRowWidget(*block, fetchRow_, 5);
    fetchIcon_ = addSymbolLabel(fetchRow, 0, QStringLiteral("ai.fetchIcon"));
    fetchLine_ = addNamedLabel(fetchRow, QStringLiteral("ai.fetchLine"), true);
    fetchRow.setStretchFactor(fetchLine_, 1);
}

void AIModelSection::buildKeyBlock(QBoxLayout& own) {
    QBoxLayout* block = addColumn(own, 6);
    QBoxLayout* head = addRow(*block, 6);
    keyTitle_ = addNamedLabel(*head, QStringLiteral("ai.keyTitle"), false);
    // This title reads the same in both languages, so it is set once here and refresh leaves it
    // alone.
    keyTitle_->setText(QStringLiteral("API Key"));
    keyIcon_ = addSymbolLabel(*head, 0, QStringLiteral("ai.keyIcon"));
    keyNote_ = addNamedLabel(*head, QStringLiteral("ai.keyNote"), true);
    head->setStretchFactor(keyNote_, 1);

    QBoxLayout* input = addRow(*block, 8);
    keyField_ = makeField(EndpointField::apiKey, QStringLiteral("ai.key"));
    // Masks the key on screen only; text() still returns the real characters, which refresh
    // compares with the draft.
    keyField_->setEchoMode(QLineEdit::Password);
    input->addWidget(keyField_, 1);
    saveKeyButton_ = addTo<GlimmetButton>(*input, QString(), GlimmetButtonStyle::primary, true);
    saveKeyButton_->setObjectName(QStringLiteral("ai.saveKey"));
    EndpointEditorModel* editor = &model_.editor();
    // The draft is read at the moment of the click, so the handler passes what the editor holds
    // then, not what it held when the section was built.
    connect(saveKeyButton_, &QAbstractButton::clicked, this,
            [editor] { editor->saveKey(editor->keyDraft()); });
    clearKeyButton_ = addTo<GlimmetButton>(*input, QString(), GlimmetButtonStyle::quiet, true);
    clearKeyButton_->setObjectName(QStringLiteral("ai.clearKey"));
    clearKeyButton_->setDestructive(true);
    connect(clearKeyButton_, &QAbstractButton::clicked, this, [editor] { editor->clearKey(); });

    block->addSpacing(2);
    QBoxLayout* hint = addRow(*block, 6);
    lanHintIcon_ = addSymbolLabel(*hint, 0, QStringLiteral("ai.lanHintIcon"));
    lanHint_ = addNamedLabel(*hint, QStringLiteral("ai.lanHint"), true);
    hint->setStretchFactor(lanHint_, 1);

    QBoxLayout& status = addAISectionRowWidget(*block, keyStatusRow_, 6);
    keyStatusRow_->setContentsMargins(0, 2, 0, 0);
    keyStatusIcon_ = addSymbolLabel(status, 0, QStringLiteral("ai.keyStatusIcon"));
    keyStatus_ = addNamedLabel(status, QStringLiteral("ai.keyStatus"), true);
    status.setStretchFactor(keyStatus_, 1);

    QBoxLayout& held = addAISectionRowWidget(*block, keyHeldRow_, 8);
    keyHeldRow_->setObjectName(QStringLiteral("ai.keyHeldRow"));
    keyHeld_ = addNamedLabel(held, QStringLiteral("ai.keyHeld"), true);
    held.setStretchFactor(keyHeld_, 1);
    confirmKeyAddress_ = addTo<GlimmetButton>(held, QString(), GlimmetButtonStyle::quiet, true);
    confirmKeyAddress_->setObjectName(QStringLiteral("ai.confirmKeyAddress"));
    // No address is passed along: the model itself knows which one the confirmation is for.
    connect(confirmKeyAddress_, &QAbstractButton::clicked, this, [this] { model_.confirmKeyAddress(); });
}

void AIModelSection::buildTuningRow(QBoxLayout& column) {
    QBoxLayout* row = addRow(column, 18);
    row->setAlignment(Qt::AlignTop);
    // Both sliders share this arrangement: title and value tag on one line, the bar below, the
    // hint last. The references to pointers let a call fill in the section's members, and the
    // object names grow from one prefix, such as ai.timeoutTitle from ai.timeout.
    const auto slider = [this, row](const QString& name, QLabel*& title, GlimmetMonoTag*& tag, QSlider*& bar,
                                    QLabel*& hint) {
        QBoxLayout* part = addColumn(*row, 5);
        row->setStretchFactor(part, 1);
        QBoxLayout* head = addRow(*part, 6);
        title = addNamedLabel(*head, name + QStringLiteral("Title"), false);
        head->addStretch(1);
        tag = addTo<GlimmetMonoTag>(*head, QString(), false);
        tag->setObjectName(name + QStringLiteral("Tag"));
        bar = addTo<QSlider>(*part, Qt::Horizontal);
        bar->setObjectName(name);
        // Arrow keys and page keys both move by one position, which is one step of the value.
        bar->setSingleStep(1);
        bar->setPageStep(1);
        hint = addNamedLabel(*part, name + QStringLiteral("Hint"), true);
    };
    slider(QStringLiteral("ai.temperature"), temperatureTitle_, temperatureTag_, temperatureSlider_,
           temperatureHint_);
    slider(QStringLiteral("ai.timeout"), timeoutTitle_, timeoutTag_, timeoutSlider_, timeoutHint_);
    // Positions in whole steps: tenths of the temperature, 15-second steps of the time-out.
    temperatureSlider_->setRange(0, AITuningValues::temperatureSteps);
    // The slider counts steps, so the limits are divided by the step. They should be multiples of
    // it, since the cast drops a remainder: with a step of 15, a limit of 100 would become
    // position 6, which is 90 seconds.
    timeoutSlider_->setRange(static_cast<int>(AITuningValues::timeoutMinimum / AITuningValues::timeoutStep),
                             static_cast<int>(AITuningValues::timeoutMaximum / AITuningValues::timeoutStep));
    // This connection and the next must come after setRange. Setting a range can move the current
    // position and emit valueChanged, which would overwrite the stored value while the section is
    // being built. Dividing by temperatureSteps maps the positions to values from 0 to 1.
    connect(temperatureSlider_, &QSlider::valueChanged, this, [this](int tenths) {
        model_.setTemperature(static_cast<double>(tenths) / AITuningValues::temperatureSteps);
    });
    connect(timeoutSlider_, &QSlider::valueChanged, this, [this](int steps) {
        // Undoes the division used for the range: with 15-second steps, position 6 gives 90
        // seconds.
        model_.setTimeout(static_cast<double>(steps * AITuningValues::timeoutStep));
    });
}

void AIModelSection::buildTestRow(QBoxLayout& column) {
    QBoxLayout* row = addRow(column, 10);
    testButton_ = addTo<GlimmetButton>(*row, QString(), GlimmetButtonStyle::quiet, false);
    testButton_->setObjectName(QStringLiteral("ai.testConnection"));
    EndpointEditorModel* editor = &model_.editor();
    connect(testButton_, &QAbstractButton::clicked, this, [editor] { editor->testConnection(); });
    QWidget* holder = nullptr;
    QBoxLayout& result = addAISectionRowWidget(*row, holder, 6);
    testResult_ = holder;
    testIcon_ = addSymbolLabel(result, 0, QStringLiteral("ai.testIcon"));
    testLine_ = addNamedLabel(result, QStringLiteral("ai.testLine"), true);
    result.setStretchFactor(testLine_, 1);
    // The result takes the spare width, so a long message has room and the button keeps its size.
    row->setStretchFactor(testResult_, 1);
}

// Sets the looks that depend on the theme alone. refresh calls it at the start of each run, so
// they are set again on changes of model state too. Looks that also depend on state, such as those
// of the fetch, key and test messages, belong in refresh.
void AIModelSection::restyle() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const QColor heading = theme.isDark() ? QColor(255, 255, 255) : QColor(18, 55, 71);
    const QColor line = theme.isDark() ? QColor(200, 232, 236, 26) : QColor(18, 55, 71, 26);
    for (QWidget* hairline : hairlines_) {
        // Starts from the divider's own palette so that its other colours stay as they are.
        QPalette palette = hairline->palette();
        palette.setColor(QPalette::Window, line);
        hairline->setPalette(palette);
    }
    setAISectionSymbol(headerIcon_, "cpu.fill", 13, SymbolWeight::semibold, theme.teal());
    setLabelLook(*cardTitle_, 13.5, QFont::DemiBold, heading);
    setLabelLook(*cardSubtitle_, 11.5, QFont::Normal, theme.muted());
    setLabelLook(*reuseTitle_, 13, QFont::Medium, heading);
    setLabelLook(*reuseSubtitle_, 11.5, QFont::Normal, theme.muted());

    inheritedPanel_->setColors(theme.tint(), withOpacity(theme.tealBright(), 0.42));
    setLabelLook(*inheritedTitle_, 12.5, QFont::DemiBold, heading);
    // This font decides how wide the endpoint line is, so the line must be shortened after restyle
    // has run; refresh keeps that order.
    setLabelLook(*inheritedLine_, glimmetMonospacedFont(11.5), theme.tealInk());
    openTranslate_->setIcon(
        SymbolIcons::icon("arrow.up.right", SymbolWeight::semibold, 10, theme.inkStrong()));

    fallbackNotice_->setColors(withOpacity(theme.tint(), 0.65), withOpacity(theme.tealBright(), 0.35));
    setAISectionSymbol(fallbackIcon_, "info.circle.fill", 11.5, SymbolWeight::regular, theme.teal());
    setLabelLook(*fallbackNote_, 11.5, QFont::Normal, theme.tealInk());
    setLabelLook(*presetsLabel_, 11.5, QFont::Medium, theme.muted());
    for (QLabel* label : {baseURLLabel_, modelLabel_, keyTitle_, temperatureTitle_, timeoutTitle_}) {
        setLabelLook(*label, 12, QFont::Medium, heading);
    }
    setAISectionSymbol(keyIcon_, "lock.shield.fill", 11, SymbolWeight::regular, theme.teal());
    setLabelLook(*keyNote_, 11, QFont::Normal, theme.muted());
    for (QLabel* label : {temperatureHint_, timeoutHint_}) {
        setLabelLook(*label, 10.5, QFont::Normal, theme.subtle());
    }

    const QColor idleBorder = theme.isDark() ? QColor(200, 232, 236, 36) : QColor(213, 228, 225);
    // One sheet serves all three fields. The markers are filled in order: text colour, background,
    // idle border, and the border of the field that has the focus.
    const QString fieldStyle =
        QStringLiteral(
            "QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
            " padding: 6px 10px; } QLineEdit:focus { border: 1.3px solid %4; }")
            .arg(styleSheetColor(theme.ink()), styleSheetColor(theme.surfaceSubtle()),
                 styleSheetColor(idleBorder), styleSheetColor(theme.tealBright()));
    for (QLineEdit* field : {baseURLField_, modelField_, keyField_}) {
        field->setStyleSheet(fieldStyle);
    }
    fetchButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 2px; }")
                                    .arg(styleSheetColor(theme.tealInk())));
    modelMenu_->setIcon(SymbolIcons::icon("chevron.down", SymbolWeight::semibold, 10, theme.tealInk()));
    // The button already shows a chevron as its icon, so Qt's own menu arrow is switched off to
    // avoid a second one.
    modelMenu_->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       " QToolButton::menu-indicator { image: none; }")
            .arg(styleSheetColor(theme.tint()), styleSheetColor(withOpacity(theme.tealBright(), 0.45))));
    // The handle is 16 pixels high on a groove of 4, so margins of -6 above and below centre it: 4
    // + 6 + 6 = 16. A radius of 8, half its size, makes it round.
    const QString sliderStyle =
        QStringLiteral(
            "QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
            "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
            "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0; border-radius: 8px;"
            " background: %3; border: 1px solid %4; }")
            .arg(styleSheetColor(theme.switchTrackOff()), styleSheetColor(theme.teal()),
                 theme.isDark() ? QStringLiteral("#e8f3f2") : QStringLiteral("#ffffff"),
                 styleSheetColor(theme.tealBright()));
    temperatureSlider_->setStyleSheet(sliderStyle);
    timeoutSlider_->setStyleSheet(sliderStyle);
}

void AIModelSection::refreshModelMenu() {
    const EndpointEditorModel& e = model_.editor();
    // Settled before the early return below, so it is right on each call. An empty list hides the
    // button, since there would be nothing to pick.
    modelMenu_->setVisible(!e.availableModels().empty());
    // Built again only when the list or the checked entry changed, so an open menu stays put.
    if (menuModels_ == e.availableModels() && menuChecked_ == e.modelDraft()) {
        return;
    }
    // These copies are what the next call compares against to decide whether the menu has to be
    // built again.
    menuModels_ = e.availableModels();
    menuChecked_ = e.modelDraft();
    QMenu* menu = modelMenu_->menu();
    // clear deletes the actions the menu owns, and their connections go with them, so handlers do
    // not pile up from one rebuild to the next.
    menu->clear();
    EndpointEditorModel* editor = &model_.editor();
    for (const std::string& id : menuModels_) {
        QAction* item = menu->addAction(aiModelSectionText(id));
        item->setCheckable(true);
        // No entry is checked when the draft names a model outside the list, such as one typed by
        // hand.
        item->setChecked(id == menuChecked_);
        // Each handler keeps its own copy of the id, because menuModels_ is replaced at the next
        // rebuild.
        connect(item, &QAction::triggered, this, [editor, id] { editor->selectModel(id); });
    }
    const QString count = QString::number(static_cast<qulonglong>(menuModels_.size()));
    modelMenu_->setToolTip(model_.isChinese() ? QStringLiteral("从已获取的 %1 个模型中选择").arg(count)
                                              : QStringLiteral("Pick from %1 fetched models").arg(count));
}

// Writes the model's state into the widgets at construction, on each changed signal and on a
// palette change. It can run while the user is busy here, so it must not disturb typing, a drag or
// an open menu, and must not send shown values back to the model.
void AIModelSection::refresh() {
    restyle();
    const GlimmetTheme theme = glimmetTheme(*this);
    const EndpointEditorModel& e = model_.editor();
    const bool reuse = model_.reusesTranslateEndpoint();
    // Taken once per pass, so that the fallback notice and the key placeholder further down rest
    // on the same answer. lanDirect likewise serves both the tag and the hint.
    const ResolvedAIConfig resolved = model_.resolved();
    const bool lanDirect = model_.effectiveEndpointIsLocalOrLAN();

    cardTitle_->setText(text("AI API 模型配置", "AI API Model Configuration"));
    cardSubtitle_->setText(text("供「文本润色」与「问 AI（内置 API 模式）」共用，支持任意 OpenAI 兼容接口",
                                "Shared by Text Polish and Ask AI (Inline API mode) — works with any "
                                "OpenAI-compatible endpoint"));
    lanTag_->setText(text("局域网直连 · 绕过代理", "LAN Direct · No Proxy"));
    lanTag_->setVisible(lanDirect);
    fallbackTag_->setText(text("继承翻译密钥", "Fallback Key"));
    fallbackTag_->setVisible(model_.showsFallbackTag());
    const AIKeyBadge badge = model_.keyBadge();
    keyBadge_->setText(aiModelSectionText(badge.text));
    keyBadge_->setMuted(badge.muted);

    reuseTitle_->setText(
        text("复用「即时翻译」的 OpenAI 接口与密钥", "Reuse Instant Translate OpenAI endpoint & key"));
    // Names the keyring only when the key really is in one.
    reuseSubtitle_->setText(
        e.keyringUsable()
            ? text("开启后直接沿用「即时翻译」页面中的 Base URL、模型名与钥匙环密钥，无需重复填写",
                   "Inherits Base URL, model name, and keyring API key directly from the Instant "
                   "Translate page")
            : text("开启后直接沿用「即时翻译」页面中的 Base URL、模型名与 API 密钥，无需重复填写",
                   "Inherits Base URL, model name, and API key directly from the Instant Translate page"));
    if (reuseSwitch_->isOn() != reuse) {
        // Without the blocker, placing the switch would emit toggled. It lasts only to the closing
        // brace, so the user's next click is reported again.
        const QSignalBlocker quiet(reuseSwitch_);
        reuseSwitch_->setOn(reuse);
    }

    // Exactly one of the two is shown. The own fields are hidden, not removed, and are still kept
    // up to date below, so they are ready when reuse is switched off.
    inheritedPanel_->setVisible(reuse);
    ownEndpoint_->setVisible(!reuse);
    inheritedDot_->setColor(model_.inheritedEndpointReady() ? aiSuccessGreen : aiAmber);
    inheritedTitle_->setText(
        text("当前沿用「即时翻译」OpenAI 接口", "Inheriting Instant Translate OpenAI Endpoint"));
    const QString inherited = aiModelSectionText(model_.inheritedEndpointLine());
    // The label itself holds the shortened form, so the full line is kept in a property. Later
    // resizes shorten from it rather than from a text that is already cut.
    inheritedLine_->setProperty("fullText", inherited);
    inheritedLine_->setToolTip(inherited);
    elideInheritedLine();
    openTranslate_->setText(text("前往即时翻译", "Open Translate"));

    fallbackNote_->setText(
        text("尚未单独保存 AI 专用 Key，请求时将自动继承「即时翻译」的 OpenAI 密钥。",
             "No dedicated AI API key saved — automatically inheriting Instant Translate's "
             "OpenAI key."));
    fallbackNotice_->setVisible(resolved.isUsingTranslateFallback);
    presetsLabel_->setText(text("快捷预设：", "Presets:"));
    const auto& presets = e.binding().presets;
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool selected = e.isPresetSelected(presets[i]);
        chips_[i]->setFont(glimmetMonospacedFont(11, selected ? QFont::DemiBold : QFont::Medium));
        chips_[i]->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 11px;"
                " padding: 4px 8px; }")
                .arg(styleSheetColor(selected ? theme.tealInk() : theme.muted()),
                     styleSheetColor(selected ? theme.tint() : theme.surfaceSubtle()),
                     styleSheetColor(
                         selected ? withOpacity(theme.tealBright(), 0.6)
                                  : (theme.isDark() ? QColor(200, 232, 236, 26) : QColor(18, 55, 71, 26)))));
        // The style sheet does not read this property; the colours for the selected state are
        // already written into it above.
        chips_[i]->setProperty("selected", selected);
    }
    baseURLLabel_->setText(text("接口地址（Base URL）", "Endpoint Base URL"));
    modelLabel_->setText(text("模型名称", "Model Name"));
    // A field the user is in keeps what is typed; the others show the drafts.
    const auto show = [](QLineEdit* field, const std::string& value) {
        // Both tests have a use: the first leaves the cursor and half-typed text alone, the second
        // avoids setting a text that is already there.
        if (!field->hasFocus() && field->text().toStdString() != value) {
            field->setText(QString::fromStdString(value));
        }
    };
    show(baseURLField_, e.baseURLDraft());
    show(modelField_, e.modelDraft());
    // The key draft follows every keystroke; it differs only after a save or a clear emptied it.
    if (keyField_->text().toStdString() != e.keyDraft()) {
        // Unlike the two fields above, this one is updated even while it has the focus, since
        // pressing Return leaves the focus in it. During typing the two texts are equal, so this
        // line is not reached and the cursor stays put.
        keyField_->setText(QString::fromStdString(e.keyDraft()));
    }
    baseURLField_->setPlaceholderText(aiModelSectionText(e.binding().defaultBaseURL));
    modelField_->setPlaceholderText(aiModelSectionText(e.binding().defaultModel));
    if (e.isFetchingModels()) {
        fetchButton_->setIcon(QIcon());
        fetchButton_->setText(text("获取中…", "Fetching…"));
    } else {
        // The icon is drawn in a theme colour, so it is made anew on each pass. During a fetch the
        // empty icon leaves only the text.
        fetchButton_->setIcon(
            SymbolIcons::icon("arrow.triangle.2.circlepath", SymbolWeight::semibold, 9.5, theme.tealInk()));
        fetchButton_->setText(text("拉取列表", "Fetch"));
    }
    // Disabled while a fetch is running, so a second click cannot start another one beside it.
    fetchButton_->setEnabled(!e.isFetchingModels());
    fetchButton_->setToolTip(text("从 /models 或 Ollama /api/tags 拉取可用模型",
                                  "Fetch available models from /models or Ollama /api/tags"));
    refreshModelMenu();
    fetchRow_->setVisible(e.fetchMessage().has_value());
    // The message is read only when there is one. While the row is hidden, its icon and text
    // simply keep their last contents.
    if (e.fetchMessage()) {
        const QColor color = e.fetchIsError() ? aiErrorRed : aiSuccessGreen;
        setAISectionSymbol(fetchIcon_,
                           e.fetchIsError() ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", 11,
                           SymbolWeight::regular, color);
        fetchLine_->setText(aiModelSectionText(*e.fetchMessage()));
        setLabelLook(*fetchLine_, 11, QFont::Normal, e.fetchIsError() ? aiErrorRed : theme.tealInk());
    }

    keyNote_->setText(aiModelSectionText(e.keyStorageNote()));
    // The order of these tests matters. A dedicated key goes before the inherited one, so the
    // fallback text appears only when none is held. The file case comes before the general one,
    // which would otherwise name the keyring for a key kept in a private file.
    if (e.hasKey() && e.keyLocation() == KeyLocation::file) {
        // Said plainly when no keyring took the key.
        keyField_->setPlaceholderText(text("私有文件已保存 AI 密钥（输入新密钥可更新）",
                                           "AI key saved in a private file (enter a new key to replace)"));
    } else if (e.hasKey()) {
        keyField_->setPlaceholderText(text("钥匙环已保存 AI 密钥（输入新密钥可更新）",
                                           "AI key saved in the keyring (enter a new key to replace)"));
    } else if (resolved.isUsingTranslateFallback) {
        keyField_->setPlaceholderText(text("当前自动继承翻译密钥（也可填入独立 AI Key）",
                                           "Using Translate key (or enter a dedicated AI key)"));
    } else {
        keyField_->setPlaceholderText(QStringLiteral("sk-…"));
    }
    saveKeyButton_->setText(aiModelSectionText(e.saveKeyButtonTitle()));
    saveKeyButton_->setEnabled(e.canSaveKey());
    clearKeyButton_->setText(text("清除 Key", "Clear Key"));
    clearKeyButton_->setEnabled(e.hasKey());
    // The hint is shown for remote endpoints as well; only its emphasis changes. A local or LAN
    // endpoint gets the bolt, teal colours and a medium weight.
    setAISectionSymbol(lanHintIcon_, lanDirect ? "bolt.horizontal.fill" : "network", 10.5,
                       SymbolWeight::semibold, lanDirect ? theme.teal() : theme.subtle());
    lanHint_->setText(
        text("Ollama / 局域网模型可留空 API Key，直连模式自动绕过系统代理",
             "Ollama & LAN model endpoints can leave API Key blank; direct mode bypasses system "
             "proxies."));
    setLabelLook(*lanHint_, 11, lanDirect ? QFont::Medium : QFont::Normal,
                 lanDirect ? theme.tealInk() : theme.subtle());
    keyStatusRow_->setVisible(e.keyStatusMessage().has_value());
    if (e.keyStatusMessage()) {
        const QColor color = e.keyStatusIsError() ? aiErrorRed : aiSuccessGreen;
        setAISectionSymbol(keyStatusIcon_,
                           e.keyStatusIsError() ? "exclamationmark.triangle.fill" : "checkmark.circle.fill",
                           11.5, SymbolWeight::regular, color);
        keyStatus_->setText(aiModelSectionText(*e.keyStatusMessage()));
        // An error is red in both icon and text. On success only the icon has the fixed green,
        // while the text takes the theme's ink and so stays in step with light and dark.
        setLabelLook(*keyStatus_, 11.5, QFont::Normal, e.keyStatusIsError() ? aiErrorRed : theme.tealInk());
    }
    const bool keyHeld = model_.keyHeldForOtherAddress().has_value();
    keyHeldRow_->setVisible(keyHeld);
    // The line and the button title are asked for only while a key is held, so the model need not
    // supply them otherwise.
    if (keyHeld) {
        keyHeld_->setText(aiModelSectionText(model_.keyHeldLine()));
        setLabelLook(*keyHeld_, 11.5, QFont::Normal, aiErrorRed);
        confirmKeyAddress_->setText(aiModelSectionText(model_.confirmKeyAddressTitle()));
    }

    temperatureTitle_->setText(text("创意度（Temperature）", "Temperature"));
    temperatureTag_->setText(aiModelSectionText(model_.temperatureTag()));
    temperatureHint_->setText(
        text("润色推荐 0.2–0.4，数值越低越忠实原意", "0.2–0.4 recommended for faithful polishing"));
    timeoutTitle_->setText(text("请求超时（Timeout）", "Request Timeout"));
    timeoutTag_->setText(aiModelSectionText(model_.timeoutTag()));
    timeoutHint_->setText(
        text("大段长文润色推荐 90s 以上，避免提前中断", "90s+ recommended for long multi-paragraph text"));
    // Placing a slider from the stored value never writes back.
    if (!temperatureSlider_->isSliderDown()) {
        // The test above skips a slider that is being dragged: each move writes to the model, and
        // a refresh that follows from it would pull the handle away from the pointer.
        const QSignalBlocker quiet(temperatureSlider_);
        // Rounds to the nearest position, because a product of decimal fractions can fall just
        // short of a whole number and a plain cast would then lose a full step.
        temperatureSlider_->setValue(static_cast<int>(
            std::lround(model_.temperatureSliderValue() * AITuningValues::temperatureSteps)));
    }
    if (!timeoutSlider_->isSliderDown()) {
        const QSignalBlocker quiet(timeoutSlider_);
        // A time-out between two steps shows at the nearer one: with 15-second steps, 100 / 15 is
        // about 6.67 and gives position 7, the place of 105 seconds. The model is not told, so its
        // value stays as it was until the slider is moved.
        timeoutSlider_->setValue(static_cast<int>(
            std::lround(model_.timeoutSliderValue() / static_cast<double>(AITuningValues::timeoutStep))));
    }

    if (e.isTestingConnection()) {
        testButton_->setIcon(QIcon());
        testButton_->setText(text("正在测试连接…", "Testing…"));
    } else {
        testButton_->setIcon(SymbolIcons::icon("antenna.radiowaves.left.and.right", SymbolWeight::semibold,
                                               11, theme.inkStrong()));
        testButton_->setText(text("测试模型连接", "Test Model Connection"));
    }
    // Only one test at a time can be started from here, as the button stays disabled until the
    // editor reports the end of the running one.
    testButton_->setEnabled(!e.isTestingConnection());
    // The row is hidden until there is a result to show, and success or failure then picks symbol,
    // colour and weight together.
    testResult_->setVisible(e.testMessage().has_value());
    if (e.testMessage()) {
        const QColor color = e.testSucceeded() ? aiSuccessGreen : aiErrorRed;
        setAISectionSymbol(testIcon_,
                           e.testSucceeded() ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", 12,
                           SymbolWeight::regular, color);
        testLine_->setText(aiModelSectionText(*e.testMessage()));
        setLabelLook(*testLine_, 12, e.testSucceeded() ? QFont::Medium : QFont::Normal,
                     e.testSucceeded() ? theme.tealInk() : aiErrorRed);
    }
}

void AIModelSection::elideInheritedLine() {
    // One line, shortened in the middle so both the host and the model stay readable.
    const QString full = inheritedLine_->property("fullText").toString();
    // Measures with the label's current font and width. The width can still be 0 before the first
    // layout, so at least 1 is passed; the resize that follows shortens the full text again.
    inheritedLine_->setText(inheritedLine_->fontMetrics().elidedText(full, Qt::ElideMiddle,
                                                                     std::max(1, inheritedLine_->width())));
}

bool AIModelSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inheritedLine_ && event->type() == QEvent::Resize) {
        // Setting a text here does not start a chain of width changes, because the label's
        // horizontal size policy ignores the width of its text.
        elideInheritedLine();
    }
    // The event is passed on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void AIModelSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Theme colours are baked into style sheets and icons, so a plain repaint after a palette
    // change would keep the old ones; they have to be made again.
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        // Restyling can itself raise a palette change. The flag makes such a nested event end at
        // the test above instead of starting a refresh inside a refresh.
        restyling_ = true;
        refresh();
        restyling_ = false;
    }
}

}  // namespace glimmet
