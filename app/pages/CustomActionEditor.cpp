/*
 * Edits one custom action in a window-modal dialog that works on its own draft. Input handlers
 * write into draft_, and those whose value affects the display then call refresh(), which derives
 * the badge, the selected tiles, the visible sections, the texts and the Save state from the
 * draft. build() must run before refresh(), because refresh() uses the widgets that build()
 * creates. Saving passes a config made from the draft to one callback; cancelling hides the dialog
 * and then calls the other.
 */
#include "app/pages/CustomActionEditor.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextCursor>

#include "app/models/CustomActionTexts.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

QString editorText(bool zh, const char* chinese, const char* english) {
    return QString::fromUtf8(zh ? chinese : english);
}

QString editorString(const std::string& text) {
    return QString::fromStdString(text);
}

// A symbol cell of the grid or a match-kind chip: a rounded tile, tinted while its "selected"
// property is set.
class EditorChoiceTile final : public QAbstractButton {
  public:
    // The symbol decides the tile's form: with a name it is an icon tile, and with an empty string
    // it is a chip drawn from its text. Refusing focus leaves the caret in the field being edited
    // when a tile is clicked, and keeps the tiles out of the tab order.
    EditorChoiceTile(std::string symbol, QString text) : symbol_(std::move(symbol)) {
        setText(std::move(text));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setProperty("selected", false);
    }

    QSize sizeHint() const override {
        if (!symbol_.empty()) {
            return {32, 32};
        }
        // The text is measured in the heavier font of the selected state even when the chip is not
        // selected. The chip therefore keeps its size when selection changes, and its neighbours
        // do not shift. A text 50 wide gives a chip 70 wide.
        const QFontMetrics metrics(labelFont(true));
        return {metrics.horizontalAdvance(text()) + 20, metrics.height() + 12};
    }
    // Icon tiles may shrink to a width of 10, so eight columns do not force the grid wider than
    // the form. A text chip may not go below its full size, which would cut its caption.
    QSize minimumSizeHint() const override { return symbol_.empty() ? sizeHint() : QSize(10, 32); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const GlimmetTheme theme = glimmetTheme(*this);
        const bool selected = property("selected").toBool();
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = roundedPath(QRectF(rect()), 8);
        painter.fillPath(shape, selected ? theme.tint() : theme.surface());
        strokeInside(painter, shape, selected ? theme.tealBright() : theme.lineSoft(),
                     selected ? (symbol_.empty() ? 1.2 : 1.3) : 1.0);
        const QColor ink = selected ? theme.tealInk() : theme.muted();
        if (!symbol_.empty()) {
            const QPixmap pixmap =
                SymbolIcons::pixmap(symbol_, SymbolWeight::medium, 14, ink, devicePixelRatioF());
            // The pixmap is rendered for the screen's pixel ratio, so centring needs its size in
            // logical units. At ratio 2, an icon 28 pixels wide covers 14 units and starts at (32
            // - 14) / 2 = 9 in a tile 32 wide; the raw width would put it at 2.
            const QSizeF size = pixmap.deviceIndependentSize();
            painter.drawPixmap(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), pixmap);
            return;
        }
        painter.setFont(labelFont(selected));
        painter.setPen(ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

  private:
    static QFont labelFont(bool selected) {
        return glimmetSystemFont(11.5, selected ? QFont::DemiBold : QFont::Medium);
    }

    std::string symbol_;
};

// Each arg() call fills the lowest-numbered markers still left, so the chain has to follow the
// numbering: type and two colours for %1 to %3, the three integers for %4 to %6, then the text and
// selection colours. HexArgb keeps the alpha of each colour. Vertical padding comes before
// horizontal, as in the style rule.
QString fieldStyle(const GlimmetTheme& theme, const char* type, int radius, int vertical, int horizontal) {
    return QStringLiteral(
               "%1 { background: %2; border: 1px solid %3; border-radius: %4px; padding: %5px %6px; "
               "color: %7; selection-background-color: %8; selection-color: %9; }")
        .arg(QString::fromLatin1(type), theme.surface().name(QColor::HexArgb),
             theme.line().name(QColor::HexArgb))
        .arg(radius)
        .arg(vertical)
        .arg(horizontal)
        .arg(theme.ink().name(QColor::HexArgb), theme.tealSoft().name(QColor::HexArgb),
             theme.inkStrong().name(QColor::HexArgb));
}

// The rule from fieldStyle() sets no placeholder colour, so it goes through the palette. Changing
// a copy of the field's own palette leaves its other roles alone.
void setPlaceholderColor(QWidget& field, const GlimmetTheme& theme) {
    QPalette palette = field.palette();
    palette.setColor(QPalette::PlaceholderText, theme.subtle());
    field.setPalette(palette);
}

// A plain child widget does not paint its palette's window colour by itself; without
// autoFillBackground the line would be invisible.
QWidget* addRule(QBoxLayout& layout, const GlimmetTheme& theme) {
    auto* rule = addTo<QWidget>(layout);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(true);
    QPalette palette = rule->palette();
    palette.setColor(QPalette::Window, theme.lineSoft());
    rule->setPalette(palette);
    return rule;
}

SurfaceLabel* addSectionTitle(QBoxLayout& layout, const QString& title, const GlimmetTheme& theme) {
    return addTo<SurfaceLabel>(layout, title, 12, QFont::DemiBold, theme.inkStrong());
}

}  // namespace

// The position in this list is also the cell's index: addIconSection() creates the cells in this
// order, and refresh() compares cell i with name i. The 24 names fill three rows of eight. The
// views point to string literals, so they stay valid for the whole run.
const std::vector<std::string_view>& CustomActionEditor::gridSymbols() {
    // Names of the freedesktop icon naming scheme; any other name of the desktop's icon theme can be
    // typed.
    static const std::vector<std::string_view> symbols{"system-run",
                                                       "web-browser",
                                                       "insert-link",
                                                       "system-search",
                                                       "utilities-terminal",
                                                       "text-x-script",
                                                       "applications-development",
                                                       "edit-copy",
                                                       "edit-paste",
                                                       "edit-cut",
                                                       "accessories-calculator",
                                                       "document-open-recent",
                                                       "mail-send",
                                                       "emblem-favorite",
                                                       "tools-check-spelling",
                                                       "accessories-text-editor",
                                                       "accessories-dictionary",
                                                       "folder",
                                                       "applications-internet",
                                                       "network-workgroup",
                                                       "applications-utilities",
                                                       "bookmark-new",
                                                       "document-save",
                                                       "preferences-system"};
    return symbols;
}

// The draft is taken by value and moved in, so edits stay inside the dialog until save() passes on
// a config. Either callback may be empty; save() and reject() test theirs before calling it.
CustomActionEditor::CustomActionEditor(CustomActionDraft draft, bool isChineseUI,
                                       std::function<void(const CustomActionConfig&)> onSave,
                                       std::function<void()> onCancel, QWidget* parent)
    : QDialog(parent),
      draft_(std::move(draft)),
      zh_(isChineseUI),
      onSave_(std::move(onSave)),
      onCancel_(std::move(onCancel)) {
    setObjectName(QStringLiteral("customActionEditor"));
    // Window modality blocks the parent window and its ancestors, not the whole application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(fixedSize);
    build();
    refresh();
}

CustomActionEditor::~CustomActionEditor() = default;

// Only the presence of a message counts here, not its wording. refresh() applies the same test to
// the Save button, so the button and the Return key agree.
bool CustomActionEditor::canSave() const {
    return !draft_.validationMessage(zh_).has_value();
}

// The check is made again here because the Return key calls this directly, without passing through
// the button's enabled state. Nothing here closes the dialog; after onSave_ returns it is still
// open unless the callback closed it.
void CustomActionEditor::save() {
    if (canSave() && onSave_) {
        onSave_(draft_.makeConfig());
    }
}

// The Cancel button, Escape and closing the window all end here. The base call comes first, so the
// dialog is already hidden with its result set when onCancel_ runs.
void CustomActionEditor::reject() {
    QDialog::reject();
    if (onCancel_) {
        onCancel_();
    }
}

bool CustomActionEditor::eventFilter(QObject* watched, QEvent* event) {
    // The form sits in a scroll area, whose layout asks a wrapping label for its height before
    // the label knows its width: given one line for two, the label slid up over the template box.
    // A minimum of its real height at its width keeps its place.
    if (event->type() == QEvent::Resize && (watched == templateHint_ || watched == validationText_)) {
        auto* label = static_cast<QLabel*>(watched);
        // heightForWidth() gives -1 for a label that does not wrap, which the test for a positive
        // height rejects. Setting a minimum can cause another resize and bring the filter back
        // here; at the same width the height is then equal, so the second pass changes nothing and
        // the cycle ends.
        const int height = label->heightForWidth(label->width());
        if (height > 0 && label->minimumHeight() != height) {
            label->setMinimumHeight(height);
        }
    }
    // The resize is only observed: the base result is returned, so the label still handles the
    // event itself.
    return QDialog::eventFilter(watched, event);
}

void CustomActionEditor::keyPressEvent(QKeyEvent* event) {
    // Enter on the keypad carries KeypadModifier. Without removing it, that key would fail the
    // comparison with NoModifier and would not save. Return typed in the template box makes a new
    // line there and does not reach this handler.
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        // An invalid draft cannot be saved: Return does nothing then.
        save();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        reject();
        event->accept();
        return;
    }
    // Return with a modifier such as Shift is not handled above and goes to the base class with
    // the remaining keys.
    QDialog::keyPressEvent(event);
}

void CustomActionEditor::build() {
    // The colours taken from this theme are stored in palettes, style sheets and labels as the
    // parts are built. refresh() reads the theme again, but only to draw the badge.
    const GlimmetTheme theme = glimmetTheme(*this);
    // The title has to be set before addHeader() runs, because the header shows windowTitle() as
    // its heading.
    setWindowTitle(draft_.isNew ? editorText(zh_, "新建自定义动作", "New Custom Action")
                                : editorText(zh_, "编辑自定义动作", "Edit Custom Action"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.canvas());
    setPalette(palette);

    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(this).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(0);
    // The header and footer stay in place while the form between them scrolls and takes the
    // remaining height. The footer comes last and creates saveButton_, so refresh() cannot be
    // called until this sequence is finished.
    addHeader(column, theme);
    addRule(column, theme);
    addForm(column, theme);
    addRule(column, theme);
    addFooter(column, theme);
}

void CustomActionEditor::addHeader(QBoxLayout& column, const GlimmetTheme& theme) {
    auto* bar = addTo<SurfacePlate>(column, theme.surface(), QColor(Qt::transparent), 0);
    bar->layout().setContentsMargins(20, 16, 20, 16);
    bar->layout().setSpacing(10);
    auto* badge = addTo<SurfacePlate>(bar->layout(), theme.tint(), QColor(Qt::transparent), 9);
    badge->setFixedSize(34, 34);
    // The label starts without a picture; refresh() draws the icon once the whole dialog exists.
    badgeSymbol_ = addTo<QLabel>(badge->layout());
    badgeSymbol_->setObjectName(QStringLiteral("badgeSymbol"));
    badgeSymbol_->setAlignment(Qt::AlignCenter);
    QBoxLayout* titles = addColumn(bar->layout(), 2);
    addTo<SurfaceLabel>(*titles, windowTitle(), 16, QFont::Bold, theme.inkStrong())
        ->setObjectName(QStringLiteral("editorTitle"));
    addTo<SurfaceLabel>(*titles,
                        editorText(zh_, "保存后将立即同步至悬浮动作胶囊",
                                   "Changes apply immediately to the floating capsule"),
                        11.5, QFont::Normal, theme.muted());
    bar->layout().addStretch(1);
}

void CustomActionEditor::addForm(QBoxLayout& column, const GlimmetTheme& theme) {
    auto* scroll = addTo<QScrollArea>(column);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long labels wrap to the visible form. With the
    // horizontal scroll bar off, anything wider would be out of reach.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    column.setStretchFactor(scroll, 1);
    // The content has no parent while it is being filled, so the unique pointer owns it until
    // setWidget() takes it over at the end.
    auto content = std::make_unique<QWidget>();
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, theme.canvas());
    content->setPalette(palette);
    QVBoxLayout& form = *std::make_unique<QVBoxLayout>(content.get()).release();
    form.setContentsMargins(20, 20, 20, 20);
    form.setSpacing(16);

    QBoxLayout* name = addColumn(form, 6);
    addSectionTitle(*name, editorText(zh_, "动作名称", "Action Name"), theme);
    auto* nameField = addTo<QLineEdit>(*name, editorString(draft_.name));
    nameField->setObjectName(QStringLiteral("nameField"));
    nameField->setPlaceholderText(editorText(zh_, "例如：GitHub 代码搜索", "e.g. GitHub Code Search"));
    nameField->setFont(glimmetSystemFont(13));
    nameField->setStyleSheet(fieldStyle(theme, "QLineEdit", 8, 7, 9));
    setPlaceholderColor(*nameField, theme);
    // textEdited reports typing by the user but not setText(), so filling the field from code does
    // not come back through this handler.
    connect(nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.name = text.toStdString();
        refresh();
    });

    addIconSection(form, theme);
    addMatchSection(form, theme);
    addKindSections(form, theme);
    addTemplateSection(form, theme);

    // The symbol and the text share one container, so refresh() can hide both with a single call
    // and the row takes no space in the form.
    validationLine_ = addTo<QWidget>(form);
    validationLine_->setObjectName(QStringLiteral("validationLine"));
    QHBoxLayout& line = *std::make_unique<QHBoxLayout>(validationLine_).release();
    line.setContentsMargins(0, 0, 0, 0);
    line.setSpacing(6);
    auto* warning = addTo<SurfaceSymbol>(line, "exclamationmark.triangle.fill", 11, SymbolWeight::regular,
                                         theme.warning());
    // When the message wraps to two lines, the symbol stays beside the first one and is not
    // centred between them.
    line.setAlignment(warning, Qt::AlignTop);
    validationText_ =
        addTo<SurfaceLabel>(line, QString(), 11.5, QFont::Normal, theme.warningInk(), false, true);
    validationText_->setObjectName(QStringLiteral("validationText"));
    validationText_->installEventFilter(this);
    form.addStretch(1);
    // This comes after the layout is set and filled: a scroll area does not show content whose
    // layout is added after this call. The scroll area owns the content from here on.
    scroll->setWidget(content.release());
    nameField->setFocus();
}

void CustomActionEditor::addIconSection(QBoxLayout& form, const GlimmetTheme& theme) {
    QBoxLayout* section = addColumn(form, 8);
    QBoxLayout* row = addRow(*section, 8);
    addSectionTitle(*row, editorText(zh_, "图标（图标主题名称）", "Icon (Icon Theme Name)"), theme);
    row->addStretch(1);
    iconField_ = addTo<QLineEdit>(*row, editorString(draft_.iconName));
    iconField_->setObjectName(QStringLiteral("iconField"));
    iconField_->setPlaceholderText(QString::fromLatin1(CustomActionDraft::defaultIconName));
    iconField_->setFixedWidth(170);
    iconField_->setFont(glimmetMonospacedFont(11.5));
    // fieldStyle() writes the text in the ink colour, so the muted colour is swapped in
    // afterwards. The search depends on the exact "color: " spelling and the HexArgb form used
    // there. If either changed, nothing would match and the field would silently keep the ink
    // colour.
    iconField_->setStyleSheet(fieldStyle(theme, "QLineEdit", 6, 3, 7)
                                  .replace(QStringLiteral("color: ") + theme.ink().name(QColor::HexArgb),
                                           QStringLiteral("color: ") + theme.muted().name(QColor::HexArgb)));
    setPlaceholderColor(*iconField_, theme);
    connect(iconField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        draft_.iconName = text.toStdString();
        refresh();
    });

    auto grid = std::make_unique<QGridLayout>();
    grid->setSpacing(6);
    const auto& symbols = gridSymbols();
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        auto cell = std::make_unique<EditorChoiceTile>(std::string(symbols[i]), QString());
        cell->setObjectName(QStringLiteral("symbolCell.%1").arg(QString::fromLatin1(symbols[i])));
        cell->setToolTip(QString::fromLatin1(symbols[i]));
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // setText() does not emit textEdited, so the handler stores the name in the draft and
        // calls refresh() itself. The name is captured as a string of its own.
        connect(cell.get(), &QAbstractButton::clicked, this, [this, name = std::string(symbols[i])] {
            draft_.iconName = name;
            iconField_->setText(QString::fromStdString(name));
            refresh();
        });
        // The pointer is recorded before release() leaves cell empty. These pointers do not own
        // the cells; the dialog's widget tree does.
        symbolCells_.push_back(cell.get());
        // The index fills the rows from left to right: i = 10 goes to row 10 / 8 = 1, column 10 %
        // 8 = 2.
        grid->addWidget(cell.release(), static_cast<int>(i / 8), static_cast<int>(i % 8));
    }
    // Equal stretch, together with the expanding tiles, divides the full width evenly among the
    // eight columns.
    for (int c = 0; c < 8; ++c) {
        grid->setColumnStretch(c, 1);
    }
    section->addLayout(grid.release());
}

void CustomActionEditor::addMatchSection(QBoxLayout& form, const GlimmetTheme& theme) {
    QBoxLayout* section = addColumn(form, 6);
    addSectionTitle(*section, editorText(zh_, "匹配条件", "Match Condition"), theme);
    QBoxLayout* chips = addRow(*section, 6);
    for (const CustomActionMatchKind kind : EnumCases<CustomActionMatchKind>::values) {
        auto* chip = addTo<EditorChoiceTile>(*chips, std::string(),
                                             editorString(CustomActionTexts::matchKindLabel(kind, zh_)));
        chip->setObjectName(QStringLiteral("matchChip.%1").arg(QString::fromLatin1(rawValue(kind))));
        connect(chip, &QAbstractButton::clicked, this, [this, kind] {
            draft_.matchKind = kind;
            refresh();
        });
        // The chips are stored in the order of the enum's values, and refresh() relies on this
        // when it compares chip i with value i.
        matchChips_.push_back(chip);
    }
    chips->addStretch(1);
}

void CustomActionEditor::addKindSections(QBoxLayout& form, const GlimmetTheme& theme) {
    // A local copy lets the label callbacks capture the flag alone, without holding this.
    const bool zh = zh_;
    QBoxLayout* kindSection = addColumn(form, 6);
    addSectionTitle(*kindSection, editorText(zh_, "执行类型", "Execution Kind"), theme);
    // Linux runs addresses and shell scripts; a stored action of another system's kind keeps it
    // on offer (its hint says it does not run here) until another is chosen.
    std::vector<CustomActionExecutionKind> kinds{CustomActionExecutionKind::urlScheme,
                                                 CustomActionExecutionKind::shell};
    // A draft of kind shortcut is not among the two, so it is appended and the pill offers three
    // choices; a shell draft leaves the list at two. This way the pill's current value is always
    // one it lists.
    if (std::ranges::find(kinds, draft_.executionKind) == kinds.end()) {
        kinds.push_back(draft_.executionKind);
    }
    auto* kindPill = addTo<GlimmetModePill<CustomActionExecutionKind>>(
        *kindSection, std::move(kinds), draft_.executionKind, [zh](const CustomActionExecutionKind& kind) {
            return editorString(CustomActionTexts::executionKindLabel(kind, zh));
        });
    kindPill->setObjectName(QStringLiteral("executionKindPill"));
    kindPill->setOnChange([this](const CustomActionExecutionKind& kind) {
        draft_.executionKind = kind;
        refresh();
    });

    // The title and pill get a widget of their own, so that refresh() can hide the whole section
    // for the kinds that have no output to handle.
    outputSection_ = addTo<QWidget>(form);
    outputSection_->setObjectName(QStringLiteral("outputSection"));
    QVBoxLayout& output = *std::make_unique<QVBoxLayout>(outputSection_).release();
    output.setContentsMargins(0, 0, 0, 0);
    output.setSpacing(6);
    addSectionTitle(output, editorText(zh_, "输出处理方式", "Output Handling"), theme);
    const auto modes = EnumCases<CustomActionOutputMode>::values;
    auto* modePill = addTo<GlimmetModePill<CustomActionOutputMode>>(
        output, std::vector(modes.begin(), modes.end()), draft_.outputMode,
        [zh](const CustomActionOutputMode& mode) {
            return editorString(CustomActionTexts::outputModeLabel(mode, zh));
        });
    modePill->setObjectName(QStringLiteral("outputModePill"));
    modePill->setOnChange([this](const CustomActionOutputMode& mode) {
        draft_.outputMode = mode;
        refresh();
    });
    // Left alignment keeps both pills at their natural width; otherwise the column would stretch
    // them across the form. It can only be set once a pill is in its layout.
    output.setAlignment(modePill, Qt::AlignLeft);
    kindSection->setAlignment(kindPill, Qt::AlignLeft);
}

void CustomActionEditor::addTemplateSection(QBoxLayout& form, const GlimmetTheme& theme) {
    QBoxLayout* section = addColumn(form, 6);
    QBoxLayout* row = addRow(*section, 8);
    // The title, like the hint below the box, stays empty here because its text depends on the
    // execution kind; refresh() fills in both.
    templateTitle_ = addSectionTitle(*row, QString(), theme);
    templateTitle_->setObjectName(QStringLiteral("templateTitle"));
    row->addStretch(1);
    insertButton_ = addTo<SurfaceRowButton>(
        *row, 9,
        [theme](bool) {
            return SurfaceRowButton::Look{theme.tint(), QColor(Qt::transparent)};
        },
        [this] {
            // Appended at the end, whatever the caret: the executor fills every placeholder.
            QTextCursor end(templateEdit_->document());
            end.movePosition(QTextCursor::End);
            end.insertText(QStringLiteral("{{text}}"));
        });
    insertButton_->setObjectName(QStringLiteral("insertPlaceholder"));
    // Without focus on the button, the caret stays in the template box and typing can go on after
    // a click.
    insertButton_->setFocusPolicy(Qt::NoFocus);
    insertButton_->layout().setContentsMargins(8, 3, 8, 3);
    insertButton_->layout().setSpacing(4);
    addTo<SurfaceSymbol>(insertButton_->layout(), "curlybraces", 10, SymbolWeight::semibold, theme.tealInk());
    addTo<SurfaceLabel>(insertButton_->layout(), editorText(zh_, "插入 {{text}}", "Insert {{text}}"), 11,
                        QFont::Medium, theme.tealInk(), true);

    templateEdit_ = addTo<QPlainTextEdit>(*section);
    templateEdit_->setObjectName(QStringLiteral("templateEdit"));
    // The stored text is set before textChanged is connected. Connected earlier, the signal would
    // reach refresh() while the hint, the validation line and the Save button do not exist yet.
    templateEdit_->setPlainText(editorString(draft_.template_));
    templateEdit_->setFont(glimmetMonospacedFont(12));
    // Tab moves on to the next control and does not insert a tab character into the template.
    templateEdit_->setTabChangesFocus(true);
    templateEdit_->setStyleSheet(fieldStyle(theme, "QPlainTextEdit", 8, 4, 5));
    setPlaceholderColor(*templateEdit_, theme);
    templateEdit_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The first fit is made by hand, since the signal is not connected yet. It follows the font
    // and the style sheet, which both affect the measurement.
    fitTemplateHeight();
    connect(templateEdit_, &QPlainTextEdit::textChanged, this, [this] {
        draft_.template_ = templateEdit_->toPlainText().toStdString();
        fitTemplateHeight();
        refresh();
    });

    templateHint_ = addTo<SurfaceLabel>(*section, QString(), 11, QFont::Normal, theme.muted(), false, true);
    templateHint_->setObjectName(QStringLiteral("templateHint"));
    templateHint_->installEventFilter(this);
}

void CustomActionEditor::fitTemplateHeight() {
    // As tall as its lines, from 86 to 130 points; beyond that it scrolls. A fixed height, so the
    // form never gives the box less than it shows and the hint below it keeps its own place.
    const QFontMetrics metrics(templateEdit_->font());
    // A plain text edit's document reports its height in lines, not pixels, and counts wrapped
    // lines too, hence the multiplication by the line spacing. At least one line is assumed.
    const double lines = std::max(1.0, templateEdit_->document()->size().height());
    const QMargins frame = templateEdit_->contentsMargins();
    // With a line spacing of 16, a document margin of 4 and a frame of 1 on each side, the extras
    // come to 8 + 2 + 12 = 22. Three lines want 70 and get 86, six want 118 and get it, and eight
    // want 150 and get 130.
    const double wanted = lines * metrics.lineSpacing() + 2 * templateEdit_->document()->documentMargin() +
                          frame.top() + frame.bottom() + 12;
    const int height = static_cast<int>(std::clamp(std::ceil(wanted), 86.0, 130.0));
    // The minimum is compared as well, because the box can happen to have the right height before
    // it has been fixed. When both match, nothing is set and typing within a line causes no new
    // layout.
    if (templateEdit_->height() != height || templateEdit_->minimumHeight() != height) {
        templateEdit_->setFixedHeight(height);
    }
}

void CustomActionEditor::addFooter(QBoxLayout& column, const GlimmetTheme& theme) {
    auto* bar = addTo<SurfacePlate>(column, theme.surface(), QColor(Qt::transparent), 0);
    bar->layout().setContentsMargins(20, 14, 20, 14);
    bar->layout().setSpacing(8);
    addTo<SurfaceLabel>(bar->layout(), editorText(zh_, "启用此动作", "Enable Action"), 12, QFont::Medium,
                        theme.muted());
    auto* enabled = addTo<GlimmetSwitch>(bar->layout(), draft_.enabled);
    enabled->setObjectName(QStringLiteral("enabledSwitch"));
    // This handler changes the draft alone: no widget that refresh() updates is set from the
    // enabled flag directly.
    connect(enabled, &QAbstractButton::toggled, this, [this](bool on) { draft_.enabled = on; });
    bar->layout().addStretch(1);
    auto* cancel =
        addTo<GlimmetButton>(bar->layout(), editorText(zh_, "取消", "Cancel"), GlimmetButtonStyle::quiet);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Cancel goes through reject(), so it hides the dialog and runs the callback in the same order
    // as Escape.
    connect(cancel, &QAbstractButton::clicked, this, [this] { reject(); });
    saveButton_ =
        addTo<GlimmetButton>(bar->layout(), editorText(zh_, "保存", "Save"), GlimmetButtonStyle::primary);
    saveButton_->setObjectName(QStringLiteral("saveButton"));
    connect(saveButton_, &QAbstractButton::clicked, this, [this] { save(); });
}

// Brings the widgets in line with the draft and never changes the draft. It sets no text in the
// editable fields, so the caret does not move and their change signals do not lead back here. It
// reads every widget member that the build steps fill in.
void CustomActionEditor::refresh() {
    const GlimmetTheme theme = glimmetTheme(*this);
    // Trimming serves only the test for a blank name: two spaces show the default icon, while a
    // name with a leading space is looked up with that space.
    const bool blankIcon = unicode::trimWhitespaceAndNewlines(draft_.iconName).empty();
    badgeSymbol_->setPixmap(
        SymbolIcons::pixmap(blankIcon ? CustomActionDraft::defaultIconName : draft_.iconName,
                            SymbolWeight::semibold, 15, theme.teal(), devicePixelRatioF()));
    // A cell is selected only by its exact name; the badge takes the name as typed.
    const auto& symbols = gridSymbols();
    for (std::size_t i = 0; i < symbolCells_.size(); ++i) {
        // The comparison is exact, so "folder" marks its cell and "folder" followed by a space
        // marks none. Setting the property does not repaint the tile, which is why update()
        // follows.
        symbolCells_[i]->setProperty("selected", draft_.iconName == symbols[i]);
        symbolCells_[i]->update();
    }
    const auto matchKinds = EnumCases<CustomActionMatchKind>::values;
    for (std::size_t i = 0; i < matchChips_.size(); ++i) {
        matchChips_[i]->setProperty("selected", draft_.matchKind == matchKinds[i]);
        matchChips_[i]->update();
    }
    const CustomActionExecutionKind kind = draft_.executionKind;
    // The output mode stays in the draft while its section is hidden.
    outputSection_->setVisible(kind != CustomActionExecutionKind::urlScheme);
    templateTitle_->setText(editorString(CustomActionTexts::templateTitle(kind, zh_)));
    // The placeholder button is offered for every kind except shortcut.
    insertButton_->setVisible(kind != CustomActionExecutionKind::shortcut);
    templateEdit_->setPlaceholderText(editorString(CustomActionTexts::templateSample(kind, zh_)));
    templateHint_->setText(editorString(CustomActionTexts::templateHint(kind, zh_)));
    // Save follows the message alone, whereas the draft decides separately whether the line is
    // shown. The text is updated even while the line is hidden, so it is current when the line
    // appears.
    const auto message = draft_.validationMessage(zh_);
    validationLine_->setVisible(draft_.showsValidationLine(zh_));
    validationText_->setText(message ? editorString(*message) : QString());
    saveButton_->setEnabled(!message.has_value());
}

}  // namespace glimmet
