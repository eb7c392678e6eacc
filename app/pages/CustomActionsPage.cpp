/*
 * Builds one scrolling page from the current settings: a header, the preset cards, the quick
 * templates and the list of custom actions. Buttons, switches and the address field hand what the
 * user does to the model, and the surface's stateChanged signal leads back here, where the page is
 * either rebuilt or, for a new address alone, updated in place. The last built settings and the
 * pointers to the address field and its warning are what that choice rests on, so build() renews
 * them together with the widgets. Creating or editing an action goes through a draft in the model
 * and an editor that reports back by callbacks.
 */
#include "app/pages/CustomActionsPage.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include "app/models/CustomActionTexts.h"
#include "app/pages/CustomActionEditor.h"
#include "app/pages/ElidedLabel.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetSwitch.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

// Both literals are read as UTF-8, which the Chinese ones need. The choice is made while a widget
// is being built, so a label changes language when the page is built again.
QString customText(bool zh, const char* chinese, const char* english) {
    return QString::fromUtf8(zh ? chinese : english);
}

QString customString(const std::string& text) {
    return QString::fromStdString(text);
}

// Lies behind the cards as the scroll area's content. The theme is looked up at every paint, not
// stored.
class CustomActionsCanvas final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }
};

// The row's outline while the pointer is over it, drawn over the card and never taking clicks.
// A row card is never selected, so it keeps only this much room above and below.
constexpr int customRowRoom = 4;

class CustomRowOutline final : public QWidget {
  public:
    // Starts hidden, because the pointer has not entered the row yet; the row's frame shows and
    // hides it afterwards.
    CustomRowOutline() {
        setObjectName(QStringLiteral("hoverOutline"));
        // The outline covers the whole row, including its switch and its edit and delete buttons,
        // so without this it would take the clicks meant for them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setVisible(false);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A row 600 wide and 80 high gets an outline 584 wide and 72 high, starting at (8, 4),
        // which follows the visible card and not the widget's bounds.
        painter.setRenderHint(QPainter::Antialiasing);
        // The card keeps 8 of room beside itself and customRowRoom above and below.
        strokeInside(painter, roundedPath(QRectF(rect()).adjusted(8, customRowRoom, -8, -customRowRoom), 12),
                     withOpacity(glimmetTheme(*this).tealBright(), 0.45), 1);
    }
};

// A custom action's card with its hover outline stacked over it.
class CustomActionRowFrame final : public QWidget {
  public:
    // The grid is a member whose parent is this widget. Members are destroyed before the QWidget
    // base, so the grid has left the parent's child list by the time the base deletes its
    // children, and it is not deleted twice.
    CustomActionRowFrame() : layout_(this) {
        layout_.setContentsMargins(0, 0, 0, 0);
        setAttribute(Qt::WA_Hover);
    }
    QGridLayout& layout() { return layout_; }
    void setOutline(CustomRowOutline* outline) { outline_ = outline; }

  protected:
    // Qt sends the frame no leave event when the pointer moves onto one of its children, so the
    // outline stays while the pointer is on the row's switch or buttons.
    void enterEvent(QEnterEvent*) override { showOutline(true); }
    void leaveEvent(QEvent*) override { showOutline(false); }

  private:
    void showOutline(bool shown) {
        // Enter and leave events can arrive before setOutline() was called. The raise keeps the
        // outline above the card, its sibling in the same grid cell.
        if (outline_ != nullptr) {
            outline_->setVisible(shown);
            outline_->raise();
        }
    }

    QGridLayout layout_;
    // Not owned here: the outline becomes a child widget of this frame when it is added to the
    // grid, and is deleted with it.
    CustomRowOutline* outline_ = nullptr;
};

// A square tile with a symbol at its centre.
SurfacePlate* addSymbolTile(QBoxLayout& layout, int side, double radius, QColor fill, std::string_view symbol,
                            double points, QColor ink) {
    // A radius of half the side makes the tile round, as the empty state does with 46 and 23. The
    // tile is returned so that the caller can name or align it.
    auto* tile = addTo<SurfacePlate>(layout, fill, QColor(Qt::transparent), radius);
    tile->setFixedSize(side, side);
    auto* image = addTo<SurfaceSymbol>(tile->layout(), symbol, points, SymbolWeight::semibold, ink);
    tile->layout().setAlignment(image, Qt::AlignCenter);
    return tile;
}

QBoxLayout& customCardColumn(QBoxLayout& layout, double padding, int spacing,
                             GlimmetCard** cardOut = nullptr) {
    // The returned layout is the column inside the new card, where the caller adds its content.
    // cardOut is for callers that also need the card itself, for example to name it, and may be
    // left null.
    auto* card = addTo<GlimmetCard>(layout, false, padding, 12);
    if (cardOut != nullptr) {
        *cardOut = card;
    }
    return card->setColumnContent(spacing);
}

}  // namespace

CustomActionsPage::CustomActionsPage(ControlSurface& surface, QWidget* parent)
    : RebuildingView(parent), surface_(surface), model_(surface) {
    setObjectName(QStringLiteral("page.custom"));
    // builtConfig_ is still empty here, so a change signalled before the first build would ask for
    // a rebuild and not touch the missing address field.
    connect(&surface_, &ControlSurface::stateChanged, this, &CustomActionsPage::settingsChanged);
    // This has to wait for the constructor's body: build() is virtual and reads surface_ and
    // model_, which do not exist yet while the base is being constructed.
    rebuildNow();
}

// Defined here and not in the header because the unique_ptr members need the complete
// CustomActionEditor to delete it, and the header only declares that class.
CustomActionsPage::~CustomActionsPage() = default;

// Tells an address change from any other by putting the current address into a copy of the last
// built settings and comparing the two. If the address went from "nas" to "nas1" and nothing else
// changed, the copy equals the current settings and the field is updated in place. If a preset was
// switched as well, they differ and the page is rebuilt. A signal that came with no change in the
// settings also takes the in-place path.
void CustomActionsPage::settingsChanged() {
    AppConfig typed;
    if (builtConfig_) {
        typed = *builtConfig_;
        typed.ecosystem.pallidoBaseURL = surface_.config().ecosystem.pallidoBaseURL;
    }
    // Only the address changed: shown in place, so the text being typed and its cursor stay.
    if (builtConfig_ && addressField_ != nullptr && typed == surface_.config()) {
        builtConfig_ = typed;
        showAddress();
        return;
    }
    // The change may come from a switch or button on this page whose handler is still running, and
    // a rebuild replaces those widgets, so it is scheduled and not run directly as in the
    // constructor.
    scheduleRebuild();
}

// Needs both address pointers. The caller checks only the field, which is enough because
// addPresetCard() sets the two in the same call and build() clears them together.
void CustomActionsPage::showAddress() {
    const QString stored = customString(surface_.config().ecosystem.pallidoBaseURL);
    // A focused field is the one being typed in, and setText() would move its cursor to the end.
    // Writing the text here does not store it again, since QLineEdit emits textEdited for the
    // user's edits and not for setText().
    if (!addressField_->hasFocus() && addressField_->text() != stored) {
        addressField_->setText(stored);
    }
    // Outside the focus check, so the warning follows the address while it is still being typed.
    addressWarning_->setVisible(model_.showsPallidoAddressWarning());
}

void CustomActionsPage::presentNewActionEditor() {
    // The model prepares the draft first; openEditor() reads it from there and opens nothing if
    // there is none.
    model_.presentNewActionEditor();
    openEditor();
}

void CustomActionsPage::presentEditor(const CustomActionConfig& action) {
    model_.presentEditor(action);
    openEditor();
}

void CustomActionsPage::openEditor() {
    if (!model_.editorDraft()) {
        return;
    }
    // The callbacks live inside the editor, so deleting it from within one would destroy the
    // function that is running; closeEditor() therefore delays that. The page is both the Qt
    // parent and, through editor_, the owner. The members go before the base deletes its children,
    // so the editor is deleted once. The model hears of the save or cancel before the editor is
    // put away.
    editor_ = std::make_unique<CustomActionEditor>(
        *model_.editorDraft(), model_.isChineseUI(),
        [this](const CustomActionConfig& action) {
            model_.editorSaved(action);
            closeEditor();
        },
        [this] {
            model_.editorCancelled();
            closeEditor();
        },
        this);
    // open() returns at once, unlike exec(), so the editor has to outlive this function, which is
    // why it is a member.
    editor_->open();
}

void CustomActionsPage::closeEditor() {
    // A second call finds editor_ already moved away and does nothing.
    if (!editor_) {
        return;
    }
    // The editor is inside its own click or key handler: it goes once that returned.
    closingEditor_ = std::move(editor_);
    // hide() and not close(): QDialog answers a close event by calling reject(), which in this
    // editor means Cancel, even when the user has just saved.
    closingEditor_->hide();
    // With the page as context, the call is dropped if the page is destroyed first; the member's
    // own destructor then deletes the editor.
    QTimer::singleShot(0, this, [this] { closingEditor_.reset(); });
}

std::unique_ptr<QWidget> CustomActionsPage::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    // A rebuild while the address is typed keeps the field's focus and cursor.
    std::optional<int> typingAt;
    // On a rebuild the pointer still refers to the field of the previous content, so focus and
    // cursor must be read before it is cleared. On the first build it is null.
    if (addressField_ != nullptr && addressField_->hasFocus()) {
        typingAt = addressField_->cursorPosition();
    }
    // Both point into the content being replaced. addPresetCard() sets them again for the new
    // widgets.
    addressField_ = nullptr;
    addressWarning_ = nullptr;
    // Taken in the same pass that creates the widgets, so settingsChanged() compares later
    // settings with what the page really shows.
    builtConfig_ = surface_.config();

    auto scroll = std::make_unique<QScrollArea>();
    scroll->setFrameShape(QFrame::NoFrame);
    // The content takes the viewport's width, so long texts wrap or are shortened to fit, which
    // matters because horizontal scrolling is off.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto content = std::make_unique<CustomActionsCanvas>();
    // The layout belongs to the content widget, given as its parent, so the unique_ptr gives it up
    // at once and only a reference is kept.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(content.get()).release();
    // Cards keep 8 of room for their shadow; the page's margins and spacing give way by as much.
    column.setContentsMargins(20, 16, 20, 16);
    column.setSpacing(8);
    addHeader(column, theme);
    addPresets(column, theme);
    addQuickTemplates(column, theme);
    addActionList(column, theme);
    // Takes the height left over in a tall window, so the sections stay at the top and are not
    // spread apart.
    column.addStretch(1);
    // Comes after the layout is in place, as QScrollArea requires for the content to show. The
    // scroll area owns the content from here on.
    scroll->setWidget(content.release());

    // The new field is not yet part of the window while build() runs, so focus is given on a later
    // turn of the event loop. If another rebuild deletes the field before that, nothing happens. A
    // cursor at position 5 is put back at 5.
    if (typingAt && addressField_ != nullptr) {
        QTimer::singleShot(0, addressField_, [field = QPointer<QLineEdit>(addressField_), at = *typingAt] {
            if (field) {
                field->setFocus();
                field->setCursorPosition(at);
            }
        });
    }
    return scroll;
}

void CustomActionsPage::addHeader(QBoxLayout& column, const GlimmetTheme& theme) {
    const bool zh = model_.isChineseUI();
    QBoxLayout* header = addRow(column, 16);
    header->setContentsMargins(8, 8, 8, 8);
    QBoxLayout* titles = addColumn(*header, 4);
    QBoxLayout* titleLine = addRow(*titles, 8);
    auto* title = addTo<SurfaceLabel>(*titleLine, customText(zh, "自定义动作", "Custom Actions"), 22,
                                      QFont::Bold, theme.inkStrong());
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(font);
    addTo<GlimmetBadge>(*titleLine, customText(zh, "轻量脚本 · 零重插件", "Lightweight · Zero Bloat"), false,
                        false);
    titleLine->addStretch(1);
    addTo<SurfaceLabel>(
        *titles,
        customText(zh, "3 行配置即可创建 URL Scheme / Shell 动作，支持 {{text}} 模板与输出模式。",
                   "Create URL Scheme or Shell actions with {{text}} templates and custom output modes."),
        12.5, QFont::Normal, theme.muted(), false, true);
    // Added to the row's own spacing, to keep the button clear of the description.
    header->addSpacing(12);
    auto* create =
        addTo<GlimmetButton>(*header, customText(zh, "新建动作", "New Action"), GlimmetButtonStyle::primary);
    create->setObjectName(QStringLiteral("newActionButton"));
    create->setIcon(SymbolIcons::icon("plus", SymbolWeight::bold, 11.5, theme.primaryButtonForeground()));
    connect(create, &QAbstractButton::clicked, this, [this] { presentNewActionEditor(); });
    // Keeps the button level with the title when the description wraps and makes the text column
    // taller.
    header->setAlignment(create, Qt::AlignTop);
}

void CustomActionsPage::addPresets(QBoxLayout& column, const GlimmetTheme& theme) {
    const bool zh = model_.isChineseUI();
    GlimmetCard* card = nullptr;
    QBoxLayout& body = customCardColumn(column, 16, 14, &card);
    card->setObjectName(QStringLiteral("presetsCard"));
    QBoxLayout* header = addRow(body, 8);
    addTo<SurfaceSymbol>(*header, "sparkles", 13, SymbolWeight::semibold, theme.teal());
    addTo<SurfaceLabel>(*header, customText(zh, "Harbisle 生态联动预设", "Harbisle Ecosystem Presets"), 13.5,
                        QFont::DemiBold, theme.inkStrong());
    header->addStretch(1);
    addTo<GlimmetMonoTag>(*header, QStringLiteral("Ruvo · Pallido"), true);
    QBoxLayout* cards = addColumn(body, 10);
    addPresetCard(*cards, theme, ActionKind::ruvoRule);
    addPresetCard(*cards, theme, ActionKind::pallidoSearch);
}

// Builds either preset from one layout; a kind other than ruvoRule gets the Pallido texts and
// switch. The Pallido card also has the address row and sets addressField_ and addressWarning_,
// which the rest of the page relies on.
void CustomActionsPage::addPresetCard(QBoxLayout& column, const GlimmetTheme& theme, ActionKind kind) {
    const bool zh = model_.isChineseUI();
    const bool ruvo = kind == ActionKind::ruvoRule;
    const bool on = ruvo ? model_.isRuvoPresetOn() : model_.isPallidoPresetOn();
    const QString raw = QString::fromLatin1(rawValue(kind));
    auto* card = addTo<SurfacePlate>(column, withOpacity(theme.surfaceSubtle(), theme.isDark() ? 0.85 : 0.72),
                                     on ? withOpacity(theme.tealBright(), 0.65) : theme.lineSoft(), 10,
                                     on ? 1.2 : 1.0);
    card->setObjectName(QStringLiteral("preset.%1").arg(raw));
    // The plate's layout is turned into a column so that the address row can go under the row with
    // the icon, texts and switch.
    card->layout().setDirection(QBoxLayout::TopToBottom);
    card->layout().setContentsMargins(12, 12, 12, 12);
    card->layout().setSpacing(10);

    QBoxLayout* row = addRow(card->layout(), 12);
    addSymbolTile(*row, 36, 9, on ? theme.tint() : theme.surfaceSubtle(),
                  ruvo ? "sailboat.fill" : "film.fill", 15, on ? theme.teal() : theme.subtle());
    QBoxLayout* texts = addColumn(*row, 3);
    QBoxLayout* firstLine = addRow(*texts, 8);
    addTo<SurfaceLabel>(*firstLine,
                        ruvo ? customText(zh, "发往 Ruvo 分流规则", "Send to Ruvo Routing Rules")
                             : customText(zh, "发往 Pallido 检索", "Search in Pallido"),
                        13.5, QFont::DemiBold, theme.inkStrong());
    addTo<GlimmetMonoTag>(*firstLine, ruvo ? QStringLiteral("domain | ipv4 | cidr") : QStringLiteral("URL"),
                          !on);
    if (!ruvo) {
        auto* warning = addTo<SurfaceLabel>(
            *firstLine, customText(zh, "请填写服务地址以在胶囊中展示", "Set Base URL to show in capsule"), 11,
            QFont::Medium, theme.warningInk());
        warning->setObjectName(QStringLiteral("addressWarning"));
        // The label is created even when it is not needed, so showAddress() can show or hide it
        // without a rebuild.
        warning->setVisible(model_.showsPallidoAddressWarning());
        addressWarning_ = warning;
    }
    firstLine->addStretch(1);
    if (ruvo) {
        // Shortened in the middle, so the scheme at the start and the policy at the end both stay
        // readable.
        addTo<ElidedLabel>(*texts, QStringLiteral("ruvo://rule/add?host={{text}}&policy=PROXY"),
                           glimmetMonospacedFont(11.5), on ? theme.tealInk() : theme.muted(),
                           Qt::ElideMiddle);
    } else {
        addTo<SurfaceLabel>(
            *texts,
            customText(zh, "选中影片名或关键字，一键跳转自托管 Pallido 媒体库检索。",
                       "Select a movie title or keyword to search directly in your self-hosted "
                       "Pallido."),
            11.5, QFont::Normal, theme.muted(), false, true);
    }
    row->addSpacing(8);
    // Given its state before the handler is connected, so building the card does not store the
    // preset again.
    auto* toggle = addTo<GlimmetSwitch>(*row, on);
    toggle->setObjectName(QStringLiteral("presetSwitch.%1").arg(raw));
    connect(toggle, &QAbstractButton::toggled, this, [this, ruvo](bool value) {
        ruvo ? model_.setRuvoPreset(value) : model_.setPallidoPreset(value);
    });
    // The address row below belongs to the Pallido preset alone.
    if (ruvo) {
        return;
    }

    QBoxLayout* address = addRow(card->layout(), 10);
    auto* label = addTo<SurfaceLabel>(*address, customText(zh, "Pallido 地址", "Pallido URL"), 11.5,
                                      QFont::Medium, theme.muted());
    label->setFixedWidth(82);
    addressField_ = addTo<QLineEdit>(*address, customString(surface_.config().ecosystem.pallidoBaseURL));
    addressField_->setObjectName(QStringLiteral("pallidoAddressField"));
    addressField_->setPlaceholderText(QStringLiteral("http://nas.local:8080"));
    addressField_->setFont(glimmetMonospacedFont(12));
    // HexArgb writes colours as #AARRGGBB, which keeps their alpha in the style sheet. They are
    // fixed as text here, so another theme reaches the field through a rebuild.
    addressField_->setStyleSheet(
        QStringLiteral(
            "QLineEdit { background: %1; border: 1px solid %2; border-radius: 8px; padding: 5px 9px; "
            "color: %3; }")
            .arg(theme.surface().name(QColor::HexArgb), theme.line().name(QColor::HexArgb),
                 theme.ink().name(QColor::HexArgb)));
    QPalette palette = addressField_->palette();
    palette.setColor(QPalette::PlaceholderText, theme.subtle());
    addressField_->setPalette(palette);
    // Every keystroke is stored as typed; the executor completes the address when it runs.
    connect(addressField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setPallidoBaseURL(text.toStdString()); });
}

void CustomActionsPage::addQuickTemplates(QBoxLayout& column, const GlimmetTheme& theme) {
    const bool zh = model_.isChineseUI();
    QBoxLayout* section = addColumn(column, 10);
    section->setContentsMargins(8, 8, 8, 0);
    QBoxLayout* header = addRow(*section, 8);
    addTo<SurfaceLabel>(*header, customText(zh, "快捷模板（一键添加）", "Quick Templates (One-Click Add)"),
                        13, QFont::DemiBold, theme.inkStrong());
    header->addStretch(1);
    addTo<SurfaceLabel>(
        *header, customText(zh, "点击即可加入到下方自定义列表", "Click any snippet to add to your actions"),
        11.5, QFont::Normal, theme.subtle());

    auto grid = std::make_unique<QGridLayout>();
    grid->setSpacing(10);
    const auto& presets = QuickTemplatePreset::defaultPresets();
    for (std::size_t i = 0; i < presets.size(); ++i) {
        // The click handler keeps a reference to this preset, not a copy, so the list from
        // defaultPresets() must outlive the cards.
        const QuickTemplatePreset& preset = presets[i];
        // Affects only how the card looks; an added template can still be clicked, and the model
        // decides what that does.
        const bool added = model_.isTemplateAdded(preset);
        // The theme is captured by value because it is a local of build(), while the card calls
        // this function long after build() has returned.
        auto card = std::make_unique<SurfaceRowButton>(
            12,
            [theme](bool hovered) {
                return SurfaceRowButton::Look{theme.surface(), hovered ? theme.tealBright() : theme.line()};
            },
            [this, &preset] { model_.addQuickTemplate(preset); });
        card->setObjectName(QStringLiteral("template.%1").arg(customString(preset.id)));
        card->setProperty("added", added);
        // Two columns of equal width, whatever their texts ask for.
        card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        card->layout().setContentsMargins(12, 10, 12, 10);
        card->layout().setSpacing(10);
        addSymbolTile(card->layout(), 32, 8, added ? theme.tint() : theme.surfaceSubtle(), preset.iconName,
                      13, added ? theme.teal() : theme.inkStrong());
        QBoxLayout* texts = addColumn(card->layout(), 2);
        QBoxLayout* titleLine = addRow(*texts, 6);
        addTo<ElidedLabel>(*titleLine, customString(zh ? preset.titleZH : preset.titleEN),
                           glimmetSystemFont(12.5, QFont::DemiBold), theme.inkStrong());
        addTo<GlimmetMonoTag>(
            *titleLine, customString(CustomActionTexts::executionKindTag(preset.executionKind, zh)), true);
        titleLine->addStretch(1);
        addTo<ElidedLabel>(*texts, customString(zh ? preset.summaryZH : preset.summaryEN),
                           glimmetSystemFont(11), theme.muted());
        card->layout().addSpacing(4);
        if (added) {
            QBoxLayout* mark = addRow(card->layout(), 3);
            addTo<SurfaceSymbol>(*mark, "checkmark.circle.fill", 12, SymbolWeight::regular, theme.teal());
            addTo<SurfaceLabel>(*mark, customText(zh, "已添加", "Added"), 11, QFont::DemiBold, theme.teal())
                ->setObjectName(QStringLiteral("addedMark"));
        } else {
            auto* plus = addTo<SurfaceSymbol>(card->layout(), "plus.circle.fill", 15, SymbolWeight::regular,
                                              theme.subtle());
            // Set only on cards that show the plus. The captured symbol sits inside this card, so
            // it is there whenever the card reports hovering. Its picture is made again in the new
            // colour, at the screen's pixel ratio to stay sharp.
            card->onHoverChanged = [plus, theme](bool hovered) {
                plus->setPixmap(SymbolIcons::pixmap("plus.circle.fill", SymbolWeight::regular, 15,
                                                    hovered ? theme.teal() : theme.subtle(),
                                                    plus->devicePixelRatioF()));
            };
        }
        // Fills the grid row by row: index 2 goes to row 1, column 0 and index 3 to row 1, column
        // 1. With an odd number the last card stands alone on the left.
        grid->addWidget(card.release(), static_cast<int>(i / 2), static_cast<int>(i % 2));
    }
    // Equal stretch for both columns, together with the cards' ignored width hints, makes the
    // halves equal.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    section->addLayout(grid.release());
}

void CustomActionsPage::addActionList(QBoxLayout& column, const GlimmetTheme& theme) {
    const bool zh = model_.isChineseUI();
    // A reference into the live settings, used only while the rows are built; handlers that run
    // later keep their own copies.
    const auto& actions = surface_.config().customActions;
    QBoxLayout* section = addColumn(column, 2);
    QBoxLayout* header = addRow(*section, 8);
    header->setContentsMargins(8, 8, 8, 0);
    addTo<SurfaceLabel>(*header, customText(zh, "已创建的自定义动作", "Your Custom Actions"), 13,
                        QFont::DemiBold, theme.inkStrong());
    addTo<GlimmetMonoTag>(*header, QString::number(actions.size()), true)
        ->setObjectName(QStringLiteral("actionCount"));
    header->addStretch(1);

    if (actions.empty()) {
        GlimmetCard* card = nullptr;
        QBoxLayout& empty = customCardColumn(*section, 24, 10, &card);
        card->setObjectName(QStringLiteral("emptyState"));
        auto* badge = addSymbolTile(empty, 46, 23, theme.tint(), "bolt.badge.automatic", 26, theme.teal());
        empty.setAlignment(badge, Qt::AlignHCenter);
        auto* title = addTo<SurfaceLabel>(empty, customText(zh, "暂无自定义动作", "No Custom Actions Yet"),
                                          14, QFont::DemiBold, theme.inkStrong());
        empty.setAlignment(title, Qt::AlignHCenter);
        // The hint wraps inside its own row, so its height follows the lines it needs.
        QBoxLayout* hintRow = addRow(empty, 0);
        hintRow->addStretch(1);
        auto* hint = addTo<SurfaceLabel>(
            *hintRow,
            customText(
                zh, "点击右上角「新建动作」编写专属 URL / Shell 动作，或直接点击上方快捷模板一键添加。",
                "Click \"New Action\" to create your own URL or Shell button, or pick a quick template "
                "above."),
            12, QFont::Normal, theme.muted(), false, true);
        hint->setAlignment(Qt::AlignHCenter);
        hint->setObjectName(QStringLiteral("emptyHint"));
        // The hint takes nearly all the width until it reaches 460, because its stretch of 100
        // outweighs the 1 on each side; the side stretches then share the rest. In a row 800 wide
        // that leaves 170 on either side, which centres it.
        hint->setMaximumWidth(460);
        hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        hintRow->setStretchFactor(hint, 100);
        hintRow->addStretch(1);
        empty.addSpacing(2);
        auto* create = addTo<GlimmetButton>(empty, customText(zh, "新建动作", "New Action"),
                                            GlimmetButtonStyle::quiet, true);
        create->setObjectName(QStringLiteral("emptyNewActionButton"));
        create->setIcon(SymbolIcons::icon("plus", SymbolWeight::semibold, 10.5, theme.inkStrong()));
        connect(create, &QAbstractButton::clicked, this, [this] { presentNewActionEditor(); });
        empty.setAlignment(create, Qt::AlignHCenter);
        // The empty state replaces the list, so the spacing worked out below applies only when
        // there are cards.
        return;
    }
    // The heading stands 10 above the first card and the cards 9 apart, counting the room each
    // card keeps above and below.
    header->setContentsMargins(8, 8, 8, 10 - 2 - customRowRoom);
    // The spacing comes to 9 - 2 * 4 = 1: with 4 of room under one card and 4 over the next, the
    // cards look 9 apart. For the heading, a bottom margin of 4, the section's spacing of 2 and
    // the card's room of 4 make 10. Changing customRowRoom keeps both sums as long as neither
    // result falls below zero.
    QBoxLayout* list = addColumn(*section, 9 - 2 * customRowRoom);
    for (const CustomActionConfig& action : actions) {
        addActionRow(*list, theme, action);
    }
}

void CustomActionsPage::addActionRow(QBoxLayout& list, const GlimmetTheme& theme,
                                     const CustomActionConfig& action) {
    const bool on = action.enabled;
    const QString id = customString(action.id);
    auto* frame = addTo<CustomActionRowFrame>(list);
    frame->setObjectName(QStringLiteral("customRow.%1").arg(id));
    auto card = std::make_unique<GlimmetCard>(false, 13, 12);
    // Must be the same value the outline uses for its inset, or the outline would no longer follow
    // the card's edge.
    card->setVerticalRoom(customRowRoom);
    auto body = std::make_unique<QWidget>();
    QHBoxLayout& row = *std::make_unique<QHBoxLayout>(body.get()).release();
    row.setContentsMargins(0, 0, 0, 0);
    row.setSpacing(12);

    // A name of nothing but whitespace counts as blank and gets the bolt. Any other name is passed
    // on as stored, without trimming.
    const bool blankIcon = unicode::trimWhitespaceAndNewlines(action.iconName).empty();
    addSymbolTile(row, 36, 9, on ? theme.tint() : theme.surfaceSubtle(),
                  blankIcon ? "bolt.fill" : action.iconName, 15, on ? theme.teal() : theme.subtle())
        ->setObjectName(QStringLiteral("tile"));
    QBoxLayout* texts = addColumn(row, 4);
    QBoxLayout* titleLine = addRow(*texts, 7);
    addTo<ElidedLabel>(*titleLine, customString(action.name), glimmetSystemFont(13.5, QFont::DemiBold),
                       on ? theme.inkStrong() : theme.muted());
    addTo<GlimmetMonoTag>(
        *titleLine,
        customString(CustomActionTexts::executionKindTag(action.executionKind, model_.isChineseUI())), !on)
        ->setObjectName(QStringLiteral("kindTag"));
    addTo<GlimmetMonoTag>(*titleLine, customString(model_.matchKindLabel(action.matchKind)), true)
        ->setObjectName(QStringLiteral("matchTag"));
    // The output mode is shown for the kinds other than a URL scheme.
    if (action.executionKind != CustomActionExecutionKind::urlScheme) {
        addTo<GlimmetMonoTag>(*titleLine, customString(model_.outputModeLabel(action.outputMode)), true)
            ->setObjectName(QStringLiteral("outputTag"));
    }
    titleLine->addStretch(1);
    // Works on a copy, so the stored template keeps its lines; "a", a newline and "b" show as "a
    // b".
    QString oneLine = customString(action.template_);
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    addTo<ElidedLabel>(*texts, oneLine, glimmetMonospacedFont(11.5), theme.muted())
        ->setObjectName(QStringLiteral("templateLine"));
    // An empty result means there is nothing to report, and the row then has no note line.
    if (const auto note =
            CustomActionTexts::unavailableNote(action, surface_.actionAvailability(), model_.isChineseUI())) {
        addTo<SurfaceLabel>(*texts, customString(*note), 11.5, QFont::Medium, theme.warningInk(), false, true)
            ->setObjectName(QStringLiteral("unavailableNote"));
    }
    // Index 1 is the text column, after the tile at index 0, so an item inserted before it would
    // need this index changed. The column takes the free width and pushes the controls to the
    // right edge.
    row.setStretch(1, 1);
    row.addSpacing(10);

    const bool zh = model_.isChineseUI();
    // The handlers capture this copy because the action parameter refers into the settings, which
    // switching or deleting an action can change while the handler still needs the id.
    const std::string actionID = action.id;
    auto* toggle = addTo<GlimmetSwitch>(row, on);
    toggle->setObjectName(QStringLiteral("enabled"));
    connect(toggle, &QAbstractButton::toggled, this,
            [this, actionID](bool value) { model_.setCustomActionEnabled(actionID, value); });
    auto* edit = addTo<GlimmetButton>(row, QString(), GlimmetButtonStyle::quiet, true);
    edit->setObjectName(QStringLiteral("edit"));
    edit->setIcon(SymbolIcons::icon("pencil", SymbolWeight::medium, 11.5, theme.inkStrong()));
    edit->setToolTip(customText(zh, "编辑", "Edit"));
    // Captures the whole action as it was when the row was built. A change to the action differs
    // from the built settings and so leads to a new row with a new copy.
    connect(edit, &QAbstractButton::clicked, this, [this, action] { presentEditor(action); });
    auto* remove = addTo<GlimmetButton>(row, QString(), GlimmetButtonStyle::quiet, true);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setDestructive(true);
    remove->setIcon(SymbolIcons::icon("trash", SymbolWeight::medium, 11.5, theme.danger()));
    remove->setToolTip(customText(zh, "删除", "Delete"));
    connect(remove, &QAbstractButton::clicked, this,
            [this, actionID] { model_.deleteCustomAction(actionID); });

    card->setContent(std::move(body));
    frame->layout().addWidget(card.release(), 0, 0);
    // Card and outline share cell (0, 0), so the grid gives them the same rectangle and they
    // overlap. The outline is added second, which stacks it on top, and the frame is given its
    // pointer before ownership passes to the widget tree.
    auto outline = std::make_unique<CustomRowOutline>();
    frame->setOutline(outline.get());
    frame->layout().addWidget(outline.release(), 0, 0);
}

}  // namespace glimmet
