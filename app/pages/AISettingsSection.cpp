/*
 * Shows the settings card for the AI model endpoint and passes what the user does in it to an
 * AISettingsSectionModel and that model's endpoint editor. The widgets are created once, with
 * empty texts and unset colours, and refresh() then fills them from the model; it runs again on
 * each change signal and on a palette change. Typing, focus moves and clicks go the other way,
 * into the editor, and come back on screen through the change signal. The drafts therefore live in
 * the editor and the fields mirror them. Two private layout widgets adapt to the width: a wrapping
 * grid of preset chips and a bottom row that stacks when it is too narrow.
 */
#include "app/pages/AISettingsSection.h"

#include <QEvent>
#include <QMenu>
#include <QPainter>
#include <algorithm>
#include <functional>

#include "app/localization/Localization.h"
#include "app/pages/ElidedLabel.h"
#include "app/pages/SettingsSections.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

// Status colours that stay the same in light and dark schemes, unlike the text beside them, which
// mostly takes its colour from the theme.
const QColor aiSectionSuccess(38, 184, 171);
const QColor aiSectionError(229, 72, 77);
const QColor aiSectionAmber(245, 158, 11);

QString aiSettingsSectionText(const std::string& text) {
    return QString::fromStdString(text);
}

// Text changes only when it differs, so a label that did not change keeps its layout.
void setAISectionLabel(QLabel& label, const QString& text) {
    if (label.text() != text) {
        label.setText(text);
    }
}

// A 1-point rule in the page's separator colour.
class AISectionDivider final : public QWidget {
  public:
    AISectionDivider() { setFixedHeight(1); }

  protected:
    void paintEvent(QPaintEvent*) override {
        // The colour is looked up at paint time and not stored, so after a change of scheme a
        // divider needs no more than an update().
        QPainter(this).fillRect(rect(), settingsSeparatorColor(glimmetTheme(*this)));
    }
};

}  // namespace

// The preset chips in as many equal columns of at least 84 points as the width allows.
class AISettingsSection::ChipGrid final : public QWidget {
  public:
    static constexpr int minimumChipWidth = 84;
    // Used both between columns and between rows.
    static constexpr int gap = 6;

    // The grid becomes the chip's parent before the pointer is released, so the chip is owned
    // without a break and is deleted with the grid. The size hint depends on the number of chips,
    // hence updateGeometry().
    void add(std::unique_ptr<QPushButton> chip) {
        chip->setParent(this);
        chips_.push_back(chip.release());
        updateGeometry();
    }
    // In the order of adding, which refreshEndpoint() relies on to pair a chip with its preset by
    // index.
    const std::vector<QPushButton*>& chips() const { return chips_; }
    int columnsFor(int width) const {
        // n chips need n * 84 + (n - 1) * 6 points; adding one gap to both sides turns this into a
        // plain division by 90. A width of 264 gives 270 / 90 = 3 columns, while 263 gives 269 /
        // 90 = 2. A grid narrower than one chip still gets one column.
        const int columns = std::max(1, (width + gap) / (minimumChipWidth + gap));
        // No more columns than chips, so a few chips stretch over the whole width instead of
        // leaving empty cells. The inner maximum keeps the result at 1 for an empty grid, because
        // callers divide by it.
        return std::min<int>(columns, std::max<int>(1, static_cast<int>(chips_.size())));
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int columns = columnsFor(width);
        // Division rounded up: 7 chips in 3 columns give (7 + 2) / 3 = 3 rows. Without chips the
        // result is 0 rows and so a height of 0.
        const int rows = (static_cast<int>(chips_.size()) + columns - 1) / columns;
        return rows * chipHeight() + std::max(0, rows - 1) * gap;
    }
    // The preferred size is one row with each chip at its minimum width: 5 chips ask for 5 * 84 +
    // 4 * 6 = 444 points.
    QSize sizeHint() const override {
        const int count = static_cast<int>(chips_.size());
        return {count * minimumChipWidth + std::max(0, count - 1) * gap, chipHeight()};
    }
    // One chip wide, so the layout may squeeze the grid down to a single column; heightForWidth()
    // then supplies the extra rows.
    QSize minimumSizeHint() const override { return {minimumChipWidth, chipHeight()}; }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }

  private:
    // The tallest chip sets the height of every row. It is measured on each call, because
    // refreshEndpoint() changes the chips' fonts and style sheets, and is 0 while there are no
    // chips.
    int chipHeight() const {
        int height = 0;
        for (const QPushButton* chip : chips_) {
            height = std::max(height, chip->sizeHint().height());
        }
        return height;
    }
    void place() {
        const int columns = columnsFor(width());
        // What the gaps leave is shared equally and rounded down. At a width of 400 with 4 columns
        // that is (400 - 18) / 4 = 95, and the 2 points left over stay empty at the right edge.
        const int cell = (width() - (columns - 1) * gap) / columns;
        const int height = chipHeight();
        for (std::size_t i = 0; i < chips_.size(); ++i) {
            // Chips fill row by row: with 3 columns the chip at index 4 lands in column 1 of row
            // 1, both counted from 0.
            const int column = static_cast<int>(i) % columns;
            const int row = static_cast<int>(i) / columns;
            chips_[i]->setGeometry(column * (cell + gap), row * (height + gap), cell, height);
        }
    }

    std::vector<QPushButton*> chips_;
};

// The connection test beside the AI page link when both fit on one line, else above it.
class AISettingsSection::ActionRow final : public QWidget {
  public:
    // Passing the row to the constructor installs the member as its layout. It starts on one line,
    // and arrange() corrects that once the real width is known.
    ActionRow() : box_(QBoxLayout::LeftToRight, this) {
        box_.setContentsMargins(0, 0, 0, 0);
        box_.setSpacing(10);
    }

    QBoxLayout& box() { return box_; }
    // `testWidth`: what the test needs on one line, its result unwrapped.
    void setParts(std::function<int()> testWidth, QWidget* link) {
        // A function and not a number, because the width changes with the language and the test
        // result; arrange() asks for it anew each time.
        testWidth_ = std::move(testWidth);
        link_ = link;
    }
    bool isOneLine() const { return box_.direction() == QBoxLayout::LeftToRight; }
    void arrange() {
        // A resize can arrive before setParts() has been called, when there is nothing to measure.
        if (!testWidth_ || link_ == nullptr) {
            return;
        }
        // With a test part of 347, the spacing of 10 and a link of 300, the row needs 657 points:
        // at 657 it stays on one line, at 656 the link moves below.
        const bool fits = width() >= testWidth_() + box_.spacing() + link_->sizeHint().width();
        const QBoxLayout::Direction direction = fits ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
        if (box_.direction() != direction) {
            box_.setDirection(direction);
        }
    }

  protected:
    void resizeEvent(QResizeEvent*) override { arrange(); }

  private:
    QBoxLayout box_;
    std::function<int()> testWidth_;
    QWidget* link_ = nullptr;
};

// The order matters: build() reads the presets from the model, and refresh() uses the widgets that
// build() creates. The final refresh() gives the card its first texts and colours, since no change
// signal has come yet.
AISettingsSection::AISettingsSection(ControlSurface& surface, QWidget* parent)
    : SettingsPersistentSection(parent), model_(surface) {
    setObjectName(QStringLiteral("settings.ai"));
    build();
    connect(&model_, &AISettingsSectionModel::changed, this, &AISettingsSection::refresh);
    refresh();
}

AISettingsSection::~AISettingsSection() = default;

// The language is asked for on each call, so a switch of language takes effect with the next
// refresh().
QString AISettingsSection::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(model_.isChinese() ? chinese : english);
}

// Makes one of the three endpoint fields and ties it to its draft in the editor. The field is
// returned without a parent; the caller has to put it into a layout at once, which gives it its
// owner.
QLineEdit* AISettingsSection::makeField(EndpointField field, const char* objectName) {
    auto edit = std::make_unique<QLineEdit>();
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setFont(glimmetMonospacedFont(12.5));
    // The filter reports focus changes to the editor, and the property below tells it which field
    // an event belongs to.
    edit->installEventFilter(this);
    edit->setProperty("endpointField", static_cast<int>(field));
    QLineEdit* raw = edit.get();
    // textEdited comes from the user's typing and not from setText(), so a draft that refresh()
    // writes into the field is not sent back to the editor as an edit.
    connect(raw, &QLineEdit::textEdited, this, [this, field](const QString& typed) {
        EndpointEditorModel& editor = model_.editor();
        switch (field) {
            case EndpointField::baseURL:
                editor.editBaseURL(typed.toStdString());
                break;
            case EndpointField::model:
                editor.editModel(typed.toStdString());
                break;
            case EndpointField::apiKey:
                editor.editKey(typed.toStdString());
                break;
        }
    });
    // Return hands the field to the editor's submit(), which gets the field's identity and not its
    // text; the draft is already up to date from textEdited.
    connect(raw, &QLineEdit::returnPressed, this, [this, field] { model_.editor().submit(field); });
    return edit.release();
}

// Creates the whole tree once, in the order seen on screen. Both endpoint variants are built, and
// refreshHeader() decides which one shows, so switching between them creates and destroys nothing.
void AISettingsSection::build() {
    // A layout constructed with a widget is installed on it and owned by it, so the unique_ptr
    // gives up its pointer at once. The other layouts made this way follow the same rule.
    auto& outer = *std::make_unique<QVBoxLayout>(this).release();
    outer.setContentsMargins(0, 0, 0, 0);
    auto* card = addTo<GlimmetCard>(outer, false, 16, 12);
    card->setObjectName(QStringLiteral("settings.aiCard"));
    card->setHorizontalRoom(0);
    auto body = std::make_unique<QWidget>();
    auto& column = *std::make_unique<QVBoxLayout>(body.get()).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(14);
    buildHeader(column);
    // Dividers are collected so that refresh() can have them repainted in a new separator colour.
    dividers_.push_back(addTo<AISectionDivider>(column));

    QBoxLayout* reuse = addRow(column, 14);
    reuse->setContentsMargins(0, 10, 0, 10);
    QBoxLayout* labels = addColumn(*reuse, 2);
    reuseTitle_ = addTo<SurfaceLabel>(*labels, QString(), 13.5, QFont::Medium, QColor());
    reuseSubtitle_ = addTo<SurfaceLabel>(*labels, QString(), 11.5, QFont::Normal, QColor(), false, true);
    // The labels take the spare width, which keeps the switch at the right edge and lets the
    // subtitle wrap.
    reuse->setStretchFactor(labels, 1);
    reuse->addSpacing(12);
    reuseSwitch_ = addTo<GlimmetSwitch>(*reuse);
    reuseSwitch_->setObjectName(QStringLiteral("settings.ai.reuse"));
    // Only a click writes; a change from elsewhere moves the knob without writing back.
    connect(reuseSwitch_, &QAbstractButton::clicked, this,
            [this](bool on) { model_.setReuseTranslateEndpoint(on); });

    buildInheritedCard(column);
    // One container for everything that applies to a separate endpoint, including the divider
    // between its two blocks, so a single setVisible() hides all of it without leaving a stray
    // line.
    auto* own = addTo<QWidget>(column);
    own->setObjectName(QStringLiteral("settings.ai.endpoint"));
    ownEndpoint_ = own;
    auto& ownColumn = *std::make_unique<QVBoxLayout>(own).release();
    ownColumn.setContentsMargins(0, 0, 0, 0);
    ownColumn.setSpacing(14);
    buildEndpointBlock(ownColumn);
    dividers_.push_back(addTo<AISectionDivider>(ownColumn));
    buildKeyBlock(ownColumn);

    // This divider sits in the card's own column and not in the container above, so it separates
    // the action row in both modes.
    dividers_.push_back(addTo<AISectionDivider>(column));
    buildActionRow(column);
    // The card receives the body once it is complete; until then the unique_ptr owns it.
    card->setContent(std::move(body));
}

void AISettingsSection::buildHeader(QBoxLayout& column) {
    QBoxLayout* top = addColumn(column, 2);
    QBoxLayout* row = addRow(*top, 7);
    row->setContentsMargins(0, 0, 0, 6);
    headerSymbol_ = addTo<QLabel>(*row);
    // Symbol labels get a fixed size here because they are empty until refresh() draws into them;
    // the texts beside them then do not shift.
    headerSymbol_->setFixedSize(13, 13);
    title_ = addTo<SurfaceLabel>(*row, QString(), 13.5, QFont::DemiBold, QColor());
    title_->setObjectName(QStringLiteral("settings.ai.title"));
    // Pushes the tags and the key badge to the right edge. The spacing after it keeps a distance
    // from the title even when the stretch has shrunk to nothing.
    row->addStretch(1);
    row->addSpacing(8);
    QBoxLayout* badges = addRow(*row, 6);
    lanTag_ = addTo<GlimmetMonoTag>(*badges, QString(), false);
    lanTag_->setObjectName(QStringLiteral("settings.ai.lanTag"));
    fallbackTag_ = addTo<GlimmetMonoTag>(*badges, QString(), false);
    fallbackTag_->setObjectName(QStringLiteral("settings.ai.fallbackTag"));
    keyBadge_ = addTo<GlimmetBadge>(*badges, QString(), false, true);
    keyBadge_->setObjectName(QStringLiteral("settings.ai.keyBadge"));
    intro_ = addTo<SurfaceLabel>(*top, QString(), 11.5, QFont::Normal, QColor(), false, true);
    intro_->setObjectName(QStringLiteral("settings.ai.intro"));
}

void AISettingsSection::buildInheritedCard(QBoxLayout& column) {
    auto* card = addTo<SurfacePlate>(column, QColor(), QColor(), 8);
    card->setObjectName(QStringLiteral("settings.ai.inheritedCard"));
    inheritedCard_ = card;
    card->layout().setContentsMargins(12, 12, 12, 12);
    card->layout().setSpacing(12);
    QBoxLayout* texts = addColumn(card->layout(), 4);
    QBoxLayout* titleRow = addRow(*texts, 6);
    inheritedDot_ = addTo<GlimmetStatusDot>(*titleRow, aiSectionSuccess, 6);
    inheritedDot_->setObjectName(QStringLiteral("settings.ai.inheritedDot"));
    inheritedTitle_ = addTo<SurfaceLabel>(*titleRow, QString(), 12.5, QFont::DemiBold, QColor());
    titleRow->addStretch(1);
    // Cut in the middle when it is too long, so both the beginning and the end of the line remain
    // readable.
    inheritedEndpoint_ =
        addTo<ElidedLabel>(*texts, QString(), glimmetMonospacedFont(11.5), QColor(), Qt::ElideMiddle);
    inheritedEndpoint_->setObjectName(QStringLiteral("settings.ai.inheritedEndpoint"));
    // The spare width goes to the texts and the button keeps its natural size.
    card->layout().setStretchFactor(texts, 1);
    card->layout().addSpacing(8);
    openTranslate_ = addTo<GlimmetButton>(card->layout(), QString(), GlimmetButtonStyle::quiet, true);
    openTranslate_->setObjectName(QStringLiteral("settings.ai.openTranslate"));
    connect(openTranslate_, &QAbstractButton::clicked, this, [this] { model_.openTranslatePage(); });
}

void AISettingsSection::buildEndpointBlock(QBoxLayout& column) {
    auto* block = addTo<QWidget>(column);
    auto& c = *std::make_unique<QVBoxLayout>(block).release();
    c.setContentsMargins(0, 0, 0, 0);
    c.setSpacing(12);

    auto* note = addTo<SurfacePlate>(c, QColor(), QColor(), 8);
    note->setObjectName(QStringLiteral("settings.ai.fallbackNote"));
    fallbackNote_ = note;
    note->layout().setContentsMargins(10, 7, 10, 7);
    note->layout().setSpacing(7);
    fallbackNoteSymbol_ = addTo<QLabel>(note->layout());
    fallbackNoteSymbol_->setFixedSize(12, 12);
    note->layout().setAlignment(fallbackNoteSymbol_, Qt::AlignTop);
    fallbackNoteText_ =
        addTo<SurfaceLabel>(note->layout(), QString(), 11.5, QFont::Normal, QColor(), false, true);
    note->layout().setStretchFactor(fallbackNoteText_, 1);

    QBoxLayout* presets = addColumn(c, 6);
    presetsLabel_ = addTo<SurfaceLabel>(*presets, QString(), 11.5, QFont::Medium, QColor());
    chips_ = addTo<ChipGrid>(*presets);
    // Tells the layout that the height follows the width: a narrower grid wraps its chips into
    // more rows and needs to be taller.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    chips_->setSizePolicy(policy);
    // One chip per preset, in the editor's order, which must not change afterwards because
    // refreshEndpoint() matches the two lists by index.
    for (const EndpointPreset& preset : model_.editor().binding().presets) {
        auto chip = std::make_unique<QPushButton>(aiSettingsSectionText(preset.title));
        chip->setObjectName(aiSettingsSectionText("settings.ai.preset." + preset.id));
        chip->setCursor(Qt::PointingHandCursor);
        // Clicking a chip does not take the focus from a field in use, while the Tab key still
        // reaches the chip.
        chip->setFocusPolicy(Qt::TabFocus);
        // The handler keeps its own copy of the preset, as the loop's reference ends with the
        // iteration.
        connect(chip.get(), &QPushButton::clicked, this,
                [this, preset] { model_.editor().applyPreset(preset); });
        chips_->add(std::move(chip));
    }

    QBoxLayout* fields = addRow(c, 12);
    fields->setAlignment(Qt::AlignTop);
    QBoxLayout* baseColumn = addColumn(*fields, 5);
    baseURLLabel_ = addTo<SurfaceLabel>(*baseColumn, QString(), 12, QFont::Medium, QColor());
    baseURLField_ = makeField(EndpointField::baseURL, "settings.ai.baseURL");
    baseColumn->addWidget(baseURLField_);
    // Takes up spare height below the field, so label and field stay at the top beside the model
    // column.
    baseColumn->addStretch(1);
    fields->setStretchFactor(baseColumn, 1);
    auto* modelBox = addTo<QWidget>(*fields);
    // The model column has a fixed width and the base URL column takes all the rest, so only the
    // address field grows with the window.
    modelBox->setFixedWidth(235);
    auto& modelColumn = *std::make_unique<QVBoxLayout>(modelBox).release();
    modelColumn.setContentsMargins(0, 0, 0, 0);
    modelColumn.setSpacing(5);
    QBoxLayout* modelHead = addRow(modelColumn, 6);
    modelLabel_ = addTo<SurfaceLabel>(*modelHead, QString(), 12, QFont::Medium, QColor());
    modelHead->addStretch(1);
    modelHead->addSpacing(4);
    fetchButton_ = addTo<QPushButton>(*modelHead);
    fetchButton_->setObjectName(QStringLiteral("settings.ai.fetchModels"));
    fetchButton_->setFlat(true);
    fetchButton_->setCursor(Qt::PointingHandCursor);
    fetchButton_->setFont(glimmetSystemFont(10.5, QFont::Medium));
    connect(fetchButton_, &QPushButton::clicked, this, [this] { model_.editor().fetchModels(); });
    QBoxLayout* modelRow = addRow(modelColumn, 5);
    modelField_ = makeField(EndpointField::model, "settings.ai.model");
    modelRow->addWidget(modelField_, 1);
    modelMenu_ = addTo<QToolButton>(*modelRow);
    modelMenu_->setObjectName(QStringLiteral("settings.ai.modelMenu"));
    modelMenu_->setFixedSize(28, 30);
    // The menu opens on a plain click; the button has no action of its own.
    modelMenu_->setPopupMode(QToolButton::InstantPopup);
    // setMenu() does not take ownership, so the menu gets the button as its parent and is deleted
    // with it. The menu object stays the same for good, and refreshModelMenu() merely exchanges
    // its entries.
    modelMenu_->setMenu(std::make_unique<QMenu>(modelMenu_).release());
    modelColumn.addStretch(1);

    // Symbol and text share a widget, so that hiding it also frees the line's height in the
    // column.
    auto* fetchLine = addTo<QWidget>(c);
    fetchLine->setObjectName(QStringLiteral("settings.ai.fetchLine"));
    fetchLine_ = fetchLine;
    auto& fetchRow = *std::make_unique<QHBoxLayout>(fetchLine).release();
    fetchRow.setContentsMargins(0, 0, 0, 0);
    fetchRow.setSpacing(5);
    fetchSymbol_ = addTo<QLabel>(fetchRow);
    fetchSymbol_->setFixedSize(11, 11);
    fetchRow.setAlignment(fetchSymbol_, Qt::AlignTop);
    fetchText_ = addTo<SurfaceLabel>(fetchRow, QString(), 11, QFont::Normal, QColor(), false, true);
    fetchText_->setObjectName(QStringLiteral("settings.ai.fetchText"));
    // Room for two lines in the font the label has at this point; a longer message is cut off
    // instead of pushing the rest of the card down.
    fetchText_->setMaximumHeight(fetchText_->fontMetrics().lineSpacing() * 2);
    fetchRow.setStretchFactor(fetchText_, 1);
}

void AISettingsSection::buildKeyBlock(QBoxLayout& column) {
    auto* block = addTo<QWidget>(column);
    auto& c = *std::make_unique<QVBoxLayout>(block).release();
    c.setContentsMargins(0, 0, 0, 0);
    c.setSpacing(6);

    QBoxLayout* head = addRow(c, 6);
    // The title is the same in both languages, so it is set here for good and refreshKey() changes
    // its colour alone.
    keyTitle_ = addTo<SurfaceLabel>(*head, QStringLiteral("API Key"), 12, QFont::Medium, QColor());
    keySymbol_ = addTo<QLabel>(*head);
    keySymbol_->setFixedSize(11, 11);
    keyNote_ = addTo<SurfaceLabel>(*head, QString(), 11, QFont::Normal, QColor(), false, true);
    keyNote_->setObjectName(QStringLiteral("settings.ai.keyNote"));
    head->setStretchFactor(keyNote_, 1);

    QBoxLayout* fieldRow = addRow(c, 8);
    keyField_ = makeField(EndpointField::apiKey, "settings.ai.key");
    // Password mode masks the display but not text(), so refreshKey() can still compare the field
    // with the draft.
    keyField_->setEchoMode(QLineEdit::Password);
    fieldRow->addWidget(keyField_, 1);
    saveKey_ = addTo<GlimmetButton>(*fieldRow, QString(), GlimmetButtonStyle::primary, true);
    saveKey_->setObjectName(QStringLiteral("settings.ai.saveKey"));
    // Saves the editor's draft, which follows each keystroke through textEdited, and does not read
    // the field itself.
    connect(saveKey_, &QAbstractButton::clicked, this,
            [this] { model_.editor().saveKey(model_.editor().keyDraft()); });
    clearKey_ = addTo<GlimmetButton>(*fieldRow, QString(), GlimmetButtonStyle::quiet, true);
    clearKey_->setObjectName(QStringLiteral("settings.ai.clearKey"));
    clearKey_->setDestructive(true);
    connect(clearKey_, &QAbstractButton::clicked, this, [this] { model_.editor().clearKey(); });

    // This row has no visibility switch of its own: refreshKey() changes its symbol, weight and
    // colour to show whether the direct connection applies.
    QBoxLayout* lan = addRow(c, 6);
    lan->setContentsMargins(0, 2, 0, 0);
    lanSymbol_ = addTo<QLabel>(*lan);
    lanSymbol_->setFixedSize(11, 11);
    lan->setAlignment(lanSymbol_, Qt::AlignTop);
    lanNote_ = addTo<SurfaceLabel>(*lan, QString(), 11, QFont::Normal, QColor(), false, true);
    lanNote_->setObjectName(QStringLiteral("settings.ai.lanNote"));
    lan->setStretchFactor(lanNote_, 1);

    auto* status = addTo<QWidget>(c);
    status->setObjectName(QStringLiteral("settings.ai.keyStatus"));
    keyStatus_ = status;
    auto& statusRow = *std::make_unique<QHBoxLayout>(status).release();
    statusRow.setContentsMargins(0, 2, 0, 0);
    statusRow.setSpacing(6);
    keyStatusSymbol_ = addTo<QLabel>(statusRow);
    keyStatusSymbol_->setFixedSize(12, 12);
    statusRow.setAlignment(keyStatusSymbol_, Qt::AlignTop);
    keyStatusText_ = addTo<SurfaceLabel>(statusRow, QString(), 11.5, QFont::Normal, QColor(), false, true);
    keyStatusText_->setObjectName(QStringLiteral("settings.ai.keyStatusText"));
    statusRow.setStretchFactor(keyStatusText_, 1);
}

// Puts the test button with its result and the link to the AI page into an ActionRow, and gives
// that row the means to measure whether they fit side by side.
void AISettingsSection::buildActionRow(QBoxLayout& column) {
    actionRow_ = addTo<ActionRow>(column);
    auto* test = addTo<QWidget>(actionRow_->box());
    auto& testRow = *std::make_unique<QHBoxLayout>(test).release();
    testRow.setContentsMargins(0, 0, 0, 0);
    testRow.setSpacing(10);
    testButton_ = addTo<GlimmetButton>(testRow, QString(), GlimmetButtonStyle::quiet, true);
    testButton_->setObjectName(QStringLiteral("settings.ai.testConnection"));
    connect(testButton_, &QAbstractButton::clicked, this, [this] { model_.editor().testConnection(); });
    // Holds the result's symbol and text, so one visibility flag covers both and the measuring
    // function below can check it.
    auto* line = addTo<QWidget>(testRow);
    line->setObjectName(QStringLiteral("settings.ai.testLine"));
    testLine_ = line;
    auto& lineRow = *std::make_unique<QHBoxLayout>(line).release();
    lineRow.setContentsMargins(0, 0, 0, 0);
    lineRow.setSpacing(5);
    testSymbol_ = addTo<QLabel>(lineRow);
    testSymbol_->setFixedSize(12, 12);
    testText_ = addTo<SurfaceLabel>(lineRow, QString(), 11.5, QFont::Normal, QColor(), false, true);
    testText_->setObjectName(QStringLiteral("settings.ai.testText"));
    testRow.setStretchFactor(line, 1);
    // Takes the room only while no result line does, so the button stays at the start.
    testRow.addStretch(0);
    lineRow.setStretchFactor(testText_, 1);
    // On one line, the test part takes the spare width, which moves the link to the right edge.
    actionRow_->box().setStretchFactor(test, 1);
    openAIPage_ = addTo<GlimmetButton>(actionRow_->box(), QString(), GlimmetButtonStyle::quiet, true);
    openAIPage_->setObjectName(QStringLiteral("settings.ai.openAIPage"));
    actionRow_->box().setAlignment(openAIPage_, Qt::AlignLeft | Qt::AlignVCenter);
    connect(openAIPage_, &QAbstractButton::clicked, this, [this] { model_.openAIPage(); });
    actionRow_->setParts(
        [this] {
            int width = testButton_->sizeHint().width();
            // isHidden() reports whether the line itself was hidden. isVisible() would also be
            // false while the page is off screen, and the result would then be left out of the
            // width.
            if (!testLine_->isHidden()) {
                // Measured as the label lays its text out, which may need a pixel more than the advance.
                const QRect unwrapped = testText_->fontMetrics().boundingRect(
                    QRect(0, 0, QWIDGETSIZE_MAX, QWIDGETSIZE_MAX), Qt::AlignLeft | Qt::TextWordWrap,
                    testText_->text());
                // 10 and 5 repeat the spacings of the two rows built above and must change along
                // with them. A button of 120, the symbol of 12 and a text of 200 give 120 + 10 +
                // 12 + 5 + 200 = 347.
                width += 10 + testSymbol_->width() + 5 + unwrapped.width();
            }
            return width;
        },
        openAIPage_);
}

// Brings all widgets in line with the model and the current theme. It runs on every change the
// model reports, typing included, so the steps below avoid replacing a field's text, the fields'
// style sheet or the menu's entries when they are unchanged.
void AISettingsSection::refresh() {
    const GlimmetTheme theme = glimmetTheme(*this);
    refreshHeader(theme);
    refreshEndpoint(theme);
    refreshKey(theme);
    refreshActions(theme);
    for (QWidget* divider : dividers_) {
        // The divider holds no colour to update; repainting makes it look up the current one.
        divider->update();
    }
}

void AISettingsSection::refreshHeader(const GlimmetTheme& theme) {
    const QColor heading = settingsHeadingColor(theme);
    const bool reuse = model_.reusesTranslateEndpoint();
    setLabelSymbol(*headerSymbol_, "cpu.fill", 12.5, SymbolWeight::semibold, theme.teal());
    setAISectionLabel(*title_, text("AI 模型与润色接口", "AI Model & Polish API"));
    setLabelColor(*title_, heading);
    lanTag_->setText(text("局域网直连 · 绕过代理", "LAN Direct · No Proxy"));
    lanTag_->setVisible(model_.lanDirect());
    fallbackTag_->setText(text("继承翻译密钥", "Fallback Key"));
    fallbackTag_->setVisible(model_.showsFallbackTag());
    const AIKeyBadge badge = model_.keyBadge();
    keyBadge_->setText(aiSettingsSectionText(badge.text));
    keyBadge_->setMuted(badge.muted);
    // Where keys really go: the keyring, or the private file when no keyring answered.
    setAISectionLabel(
        *intro_, model_.editor().keyringUsable()
                     ? text("为划词「文本润色」与「问 AI（内置 API）」提供 OpenAI 兼容模型接口，API Key "
                            "仅存于本机系统钥匙环。",
                            "Configures the OpenAI-compatible model endpoint used by Text Polish and Ask AI "
                            "(Inline API). Keys are stored only in the system keyring.")
                     : text("为划词「文本润色」与「问 AI（内置 API）」提供 OpenAI 兼容模型接口。系统钥匙环不"
                            "可用，API Key 存于仅本用户可读的私有文件。",
                            "Configures the OpenAI-compatible model endpoint used by Text Polish and Ask AI "
                            "(Inline API). No system keyring is available, so keys are kept in a private "
                            "file only you can read."));
    setLabelColor(*intro_, theme.muted());

    setAISectionLabel(*reuseTitle_,
                      text("复用「即时翻译」OpenAI 接口", "Reuse Instant Translate OpenAI Config"));
    setLabelColor(*reuseTitle_, heading);
    setAISectionLabel(*reuseSubtitle_, text("开启后直接沿用「即时翻译」中配置的 Base URL、模型与密钥",
                                            "Directly inherits the Base URL, model name, and stored key "
                                            "configured in Instant Translate"));
    setLabelColor(*reuseSubtitle_, theme.muted());
    // Moving the knob from code does not emit clicked, the signal that writes the setting.
    reuseSwitch_->setOn(reuse);

    // The two blocks are exact opposites, so one of them is shown at any time. The hidden one is
    // still refreshed and is up to date when the switch is turned.
    inheritedCard_->setVisible(reuse);
    ownEndpoint_->setVisible(!reuse);
    inheritedCard_->setColors(theme.tint(), colorWithAlpha(theme.tealBright(), 0.42));
    // Green when the model reports the inherited endpoint as ready, amber otherwise.
    inheritedDot_->setColor(model_.inheritedEndpointReady() ? aiSectionSuccess : aiSectionAmber);
    setAISectionLabel(*inheritedTitle_,
                      text("当前沿用「即时翻译」OpenAI 接口", "Using Instant Translate OpenAI Endpoint"));
    setLabelColor(*inheritedTitle_, heading);
    inheritedEndpoint_->setText(aiSettingsSectionText(model_.inheritedEndpoint()));
    inheritedEndpoint_->setColor(theme.tealInk());
    openTranslate_->setText(text("前往即时翻译 ↗", "Open Translate ↗"));
}

void AISettingsSection::refreshEndpoint(const GlimmetTheme& theme) {
    const EndpointEditorModel& e = model_.editor();
    const QColor heading = settingsHeadingColor(theme);
    fallbackNote_->setColors(colorWithAlpha(theme.tint(), 0.65), colorWithAlpha(theme.tealBright(), 0.35));
    // The note lies inside the container for the separate endpoint, so it also disappears while
    // the translation endpoint is reused, whatever this flag says.
    fallbackNote_->setVisible(model_.resolved().isUsingTranslateFallback);
    setLabelSymbol(*fallbackNoteSymbol_, "info.circle.fill", 11.5, SymbolWeight::regular, theme.teal());
    setAISectionLabel(
        *fallbackNoteText_,
        text("尚未单独保存 AI 专用 Key，请求时将自动继承「即时翻译」的 OpenAI 密钥。",
             "No dedicated AI API key saved — automatically falling back to Instant Translate's "
             "OpenAI key."));
    setLabelColor(*fallbackNoteText_, theme.tealInk());

    setAISectionLabel(*presetsLabel_, text("快捷预设：", "Presets:"));
    setLabelColor(*presetsLabel_, theme.muted());
    const auto& presets = e.binding().presets;
    // Chip i belongs to preset i, as both lists come from the same binding in the same order.
    for (std::size_t i = 0; i < chips_->chips().size(); ++i) {
        QPushButton* chip = chips_->chips()[i];
        const bool selected = e.isPresetSelected(presets[i]);
        // The style sheet below does not select on this property; it gets the colours for the
        // state directly as arguments.
        chip->setProperty("selected", selected);
        chip->setFont(glimmetSystemFont(11, selected ? QFont::DemiBold : QFont::Medium));
        chip->setStyleSheet(
            QStringLiteral(
                "QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 11px;"
                " padding: 4px 8px; }")
                .arg(styleSheetColor(selected ? theme.tealInk() : theme.muted()),
                     styleSheetColor(selected ? theme.tint() : theme.surfaceSubtle()),
                     styleSheetColor(selected ? colorWithAlpha(theme.tealBright(), 0.6)
                                              : settingsSeparatorColor(theme))));
    }

    setAISectionLabel(*baseURLLabel_, text("接口地址（Base URL）", "Endpoint Base URL"));
    setLabelColor(*baseURLLabel_, heading);
    setAISectionLabel(*modelLabel_, text("模型名称", "Model Name"));
    setLabelColor(*modelLabel_, heading);
    // A draft differs from its field only when the editor set it (a preset, a default, a menu
    // choice, a change from elsewhere while the field is not in use): typing is never replaced.
    const auto show = [](QLineEdit* field, const std::string& draft) {
        // setText() puts the cursor at the end and clears the undo history, so a field that
        // already shows its draft must be left alone.
        if (field->text().toStdString() != draft) {
            field->setText(aiSettingsSectionText(draft));
        }
    };
    show(baseURLField_, e.baseURLDraft());
    show(modelField_, e.modelDraft());
    // An empty field shows the default from the binding as its placeholder; the draft itself stays
    // empty.
    baseURLField_->setPlaceholderText(aiSettingsSectionText(e.binding().defaultBaseURL));
    modelField_->setPlaceholderText(aiSettingsSectionText(e.binding().defaultModel));
    const QColor idleBorder =
        theme.isDark() ? colorWithAlpha(QColor(200, 232, 236), 0.14) : QColor(213, 228, 225);
    const QString fieldStyle =
        QStringLiteral(
            "QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
            " padding: 6px 10px; } QLineEdit:focus { border: 1.3px solid %4; }")
            .arg(styleSheetColor(theme.ink()), styleSheetColor(theme.surfaceSubtle()),
                 styleSheetColor(idleBorder), styleSheetColor(theme.tealBright()));
    // The key field is styled here along with the other two, so refreshKey() does not touch its
    // style sheet.
    for (QLineEdit* field : {baseURLField_, modelField_, keyField_}) {
        // Setting a style sheet makes Qt style the widget anew even if the string is the same,
        // which would otherwise happen with each keystroke.
        if (field->styleSheet() != fieldStyle) {
            field->setStyleSheet(fieldStyle);
        }
    }

    fetchButton_->setText(e.isFetchingModels() ? text("获取中…", "Fetching…") : text("拉取列表", "Fetch"));
    fetchButton_->setIcon(
        SymbolIcons::icon("arrow.triangle.2.circlepath", SymbolWeight::semibold, 9.5, theme.tealInk()));
    // Disabled while a fetch is running, so a second click cannot start another one from here.
    fetchButton_->setEnabled(!e.isFetchingModels());
    fetchButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0px; }")
                                    .arg(styleSheetColor(theme.tealInk())));
    fetchButton_->setToolTip(text("从 /models 或 Ollama /api/tags 拉取可用模型",
                                  "Fetch available models from /models or Ollama /api/tags"));
    modelMenu_->setIcon(SymbolIcons::icon("chevron.down", SymbolWeight::semibold, 10, theme.tealInk()));
    modelMenu_->setStyleSheet(
        QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }"
                       " QToolButton::menu-indicator { image: none; }")
            .arg(styleSheetColor(theme.tint()), styleSheetColor(colorWithAlpha(theme.tealBright(), 0.45))));
    refreshModelMenu();

    // Without a message the line is hidden and keeps its old text, which is replaced before the
    // line is shown again.
    fetchLine_->setVisible(e.fetchMessage().has_value());
    if (e.fetchMessage()) {
        const QColor color = e.fetchIsError() ? aiSectionError : theme.tealInk();
        setLabelSymbol(*fetchSymbol_,
                       e.fetchIsError() ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", 11,
                       SymbolWeight::regular, e.fetchIsError() ? aiSectionError : aiSectionSuccess);
        setAISectionLabel(*fetchText_, aiSettingsSectionText(*e.fetchMessage()));
        setLabelColor(*fetchText_, color);
    }
}

// Offers the fetched models as a menu with the current draft ticked. Its entries are rebuilt when
// the list or the draft has changed; other refreshes leave them alone, so they do not empty a menu
// that is open.
void AISettingsSection::refreshModelMenu() {
    const EndpointEditorModel& e = model_.editor();
    // Set before the early return, so the visibility is right even when the entries need no
    // rebuilding.
    modelMenu_->setVisible(!e.availableModels().empty());
    if (e.availableModels() == menuModels_ && e.modelDraft() == menuChecked_) {
        return;
    }
    // Remembers what the menu now shows; the comparison above uses these two values at the next
    // refresh.
    menuModels_ = e.availableModels();
    menuChecked_ = e.modelDraft();
    QMenu* menu = modelMenu_->menu();
    // Deletes the old entries, which belong to the menu, and their connections go with them.
    menu->clear();
    for (const std::string& id : menuModels_) {
        QAction* item = menu->addAction(aiSettingsSectionText(id));
        item->setCheckable(true);
        // The exact draft, not trimmed: a trailing space marks no item.
        item->setChecked(id == menuChecked_);
        // The handler holds its own copy of the id, because menuModels_ is replaced at the next
        // rebuild.
        connect(item, &QAction::triggered, this, [this, id] { model_.editor().selectModel(id); });
    }
}

void AISettingsSection::refreshKey(const GlimmetTheme& theme) {
    const EndpointEditorModel& e = model_.editor();
    const bool lanDirect = model_.lanDirect();
    setLabelColor(*keyTitle_, settingsHeadingColor(theme));
    setLabelSymbol(*keySymbol_, "lock.shield.fill", 11, SymbolWeight::regular, theme.teal());
    setAISectionLabel(*keyNote_, aiSettingsSectionText(e.keyStorageNote()));
    setLabelColor(*keyNote_, theme.muted());
    // As with the other fields, typing has already reached the draft and finds no difference here.
    // When the editor empties the draft, the field is emptied with it.
    if (keyField_->text().toStdString() != e.keyDraft()) {
        keyField_->setText(aiSettingsSectionText(e.keyDraft()));
    }
    keyField_->setPlaceholderText(aiSettingsSectionText(model_.keyFieldPlaceholder()));
    saveKey_->setText(aiSettingsSectionText(e.saveKeyButtonTitle()));
    // Whether the draft can be saved is the editor's decision; the button just reflects it at each
    // refresh.
    saveKey_->setEnabled(e.canSaveKey());
    clearKey_->setText(text("清除 Key", "Clear Key"));
    clearKey_->setEnabled(e.hasKey());

    setLabelSymbol(*lanSymbol_, lanDirect ? "bolt.horizontal.fill" : "network", 10.5, SymbolWeight::semibold,
                   lanDirect ? theme.teal() : theme.subtle());
    setAISectionLabel(*lanNote_,
                      text("局域网或本地模型（如 Ollama）可留空 API Key，直连模式自动绕过系统代理",
                           "Local or LAN endpoints (e.g. Ollama) can leave API Key blank; direct mode "
                           "bypasses system proxies."));
    lanNote_->setFont(glimmetSystemFont(11, lanDirect ? QFont::Medium : QFont::Normal));
    setLabelColor(*lanNote_, lanDirect ? theme.tealInk() : theme.subtle());
    // Records the state on the label as a property, beside the weight and colour that show it.
    lanNote_->setProperty("lanDirect", lanDirect);

    // Symbol and text are updated while there is a message; without one the whole row is hidden
    // and takes no height.
    keyStatus_->setVisible(e.keyStatusMessage().has_value());
    if (e.keyStatusMessage()) {
        setLabelSymbol(*keyStatusSymbol_,
                       e.keyStatusIsError() ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", 11.5,
                       SymbolWeight::regular, e.keyStatusIsError() ? aiSectionError : aiSectionSuccess);
        setAISectionLabel(*keyStatusText_, aiSettingsSectionText(*e.keyStatusMessage()));
        setLabelColor(*keyStatusText_, e.keyStatusIsError() ? aiSectionError : theme.tealInk());
    }
}

void AISettingsSection::refreshActions(const GlimmetTheme& theme) {
    const EndpointEditorModel& e = model_.editor();
    testButton_->setText(e.isTestingConnection() ? text("正在测试…", "Testing…")
                                                 : text("测试连接", "Test Connection"));
    testButton_->setIcon(SymbolIcons::icon("antenna.radiowaves.left.and.right", SymbolWeight::semibold, 11,
                                           theme.inkStrong()));
    // One test at a time from this button: it stays disabled, with a different title, until the
    // editor reports the end of the test.
    testButton_->setEnabled(!e.isTestingConnection());
    testLine_->setVisible(e.testMessage().has_value());
    if (e.testMessage()) {
        const bool ok = e.testSucceeded();
        setLabelSymbol(*testSymbol_, ok ? "checkmark.circle.fill" : "exclamationmark.triangle.fill", 11.5,
                       SymbolWeight::regular, ok ? aiSectionSuccess : aiSectionError);
        setAISectionLabel(*testText_, aiSettingsSectionText(*e.testMessage()));
        // The weight affects the measured width of the text, so it has to be set before arrange()
        // below.
        testText_->setFont(glimmetSystemFont(11.5, ok ? QFont::Medium : QFont::Normal));
        setLabelColor(*testText_, ok ? theme.tealInk() : aiSectionError);
    }
    openAIPage_->setText(
        text("前往 AI 助手配置唤醒目标与润色风格 →", "Configure Ask AI Targets & Polish Styles →"));
    // Has to come last. The texts above change the space needed without resizing the row, so its
    // resize handler would not notice that the link no longer fits or fits again.
    actionRow_->arrange();
}

// The flag lets a repeated call pass without effect, so the model gets appear() and disappear()
// strictly in turn, beginning with appear().
void AISettingsSection::pageAppeared() {
    if (!onScreen_) {
        onScreen_ = true;
        model_.appear();
    }
}

void AISettingsSection::pageDisappeared() {
    if (onScreen_) {
        onScreen_ = false;
        model_.disappear();
    }
}

void AISettingsSection::changeEvent(QEvent* event) {
    SettingsPersistentSection::changeEvent(event);
    // refresh() sets fonts, colours and style sheets, which can cause another palette change while
    // it is running. The flag stops that from calling refresh() again without end.
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        restyling_ = true;
        refresh();
        restyling_ = false;
    }
}

// Keeps the editor informed about which field is in use. It watches without consuming: the base
// class decides the result, so the field still handles its own focus event.
bool AISettingsSection::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const QVariant field = watched->property("endpointField");
        // A watched object without the property gives an invalid value; without this check its 0
        // would be read as a field.
        if (field.isValid()) {
            const auto which = static_cast<EndpointField>(field.toInt());
            if (event->type() == QEvent::FocusIn) {
                model_.editor().setFocusedField(which);
            } else if (model_.editor().focusedField() == which) {
                // Cleared only while this field is still the one recorded, so losing the focus
                // cannot erase another field that has been recorded in the meantime.
                model_.editor().setFocusedField(std::nullopt);
            }
        }
    }
    return SettingsPersistentSection::eventFilter(watched, event);
}

// Returns the section as its base type, so the caller can create and hold it without knowing the
// concrete class.
std::unique_ptr<SettingsPersistentSection> makeAISettingsSection(ControlSurface& surface) {
    return std::make_unique<AISettingsSection>(surface);
}

}  // namespace glimmet
