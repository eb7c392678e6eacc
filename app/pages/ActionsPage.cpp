/*
 * Builds the page of actions as one widget tree, from a header, a live capsule preview and a card
 * per action, and throws that tree away and builds it anew when the model or the surface reports a
 * change. Clicks, switches and drags go to the model, and the next build reads the outcome back
 * from the model and the surface's config. Pointers into the tree, such as the row cards and the
 * feedback label, therefore last for one build only. A row drag is started by a header but run by
 * the page, since the page outlives the rows that move under it.
 */
#include "app/pages/ActionsPage.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include "app/models/ActionsPageTexts.h"
#include "app/pages/AskAIDrawer.h"
#include "app/pages/PallidoSearchDrawer.h"
#include "app/pages/PolishDrawer.h"
#include "app/pages/RemindersDrawer.h"
#include "app/pages/ReorderIconButton.h"
#include "app/pages/RuvoRuleDrawer.h"
#include "app/pages/SearchEngineDrawer.h"
#include "app/pages/SkinChipButton.h"
#include "app/pages/TerminalDrawer.h"
#include "app/panels/ActionCapsulePreview.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"

namespace glimmet {
namespace {

QString actionsText(const std::string& text) {
    return QString::fromStdString(text);
}

// Both literals are read as UTF-8, which the Chinese text needs; only the chosen one is converted.
QString pickText(bool chinese, const char* zh, const char* en) {
    return QString::fromUtf8(chinese ? zh : en);
}

class ActionsCanvas final : public QWidget {
  protected:
    // The theme is looked up at each paint, so a repaint alone picks up a changed canvas colour.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }
};

// The header line of a row: pressing and moving past the drag distance starts the row's drag.
class ActionRowHeader final : public QWidget {
  public:
    // The page is held weakly and the row is known by its kind, not its index, so a queued drag
    // still names the right action after the order changes.
    ActionRowHeader(ActionsPage& page, ActionKind kind) : page_(&page), kind_(kind) {
        setObjectName(QStringLiteral("rowHeader.%1").arg(QString::fromLatin1(rawValue(kind))));
        setCursor(Qt::OpenHandCursor);
    }

  protected:
    // Only the left button arms a drag. The point is in header coordinates, the same as the move
    // events it is compared with.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            pressAt_ = event->position().toPoint();
        }
    }
    // An unset press point means not armed, so moves after another button's press do nothing. The
    // distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 3 down
    // stays a click, while 6 and 4 starts the drag.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressAt_ ||
            (event->position().toPoint() - *pressAt_).manhattanLength() < QApplication::startDragDistance()) {
            return;
        }
        // Disarmed before the drag is queued; otherwise further moves of the same press would
        // queue a second one.
        pressAt_.reset();
        // The drag runs from the page: rows are rebuilt while it moves them.
        QTimer::singleShot(0, page_, [page = page_, kind = kind_] {
            if (page) {
                page->runRowDrag(kind);
            }
        });
    }
    // A release short of the drag distance disarms the header, so the next press starts from a new
    // point.
    void mouseReleaseEvent(QMouseEvent*) override { pressAt_.reset(); }

  private:
    QPointer<ActionsPage> page_;
    ActionKind kind_;
    std::optional<QPoint> pressAt_;
};

// Returns the layout inside the new card, which is where the caller puts its content. The card
// itself is handed out through cardOut only when that is not null.
QBoxLayout& cardColumn(QBoxLayout& layout, double padding, double radius, int spacing, GlimmetCard** cardOut,
                       bool selected = false) {
    auto* card = addTo<GlimmetCard>(layout, selected, padding, radius);
    if (cardOut != nullptr) {
        *cardOut = card;
    }
    return card->setColumnContent(spacing);
}

}  // namespace

// The model's callbacks are set before the first build, and the drawers are told that the page is
// shown before their content can be made. The callbacks hold a bare pointer to the page, which is
// why the destructor has to clear them.
ActionsPage::ActionsPage(ControlSurface& surface, QWidget* parent)
    : RebuildingView(parent), surface_(surface), model_(surface, surface.scheduler()) {
    setObjectName(QStringLiteral("page.actions"));
    setAcceptDrops(true);
    model_.onStateChanged = [this] { scheduleRebuild(); };
    // Feedback changes just one label, so it is written in place and the tree, with its focus and
    // running drags, is left alone.
    model_.onFeedbackChanged = [this] { showFeedback(); };
    connect(&surface_, &ControlSurface::stateChanged, this, [this] {
        // The drawers model takes in the published state first, so that the rebuild scheduled next
        // reads drawers that already match it. It is told which row is expanded.
        model_.drawers().statePublished(model_.expandedKind());
        scheduleRebuild();
    });
    model_.drawers().pageShown();
    // A dictd started since the last look shows here: the page asks again (off the main thread).
    surface_.recheckDictionaryService();
    rebuildNow();
}

// The callbacks go first: whatever the model reports from pageRemoved() must not reach a page that
// is being destroyed.
ActionsPage::~ActionsPage() {
    model_.onStateChanged = nullptr;
    model_.onFeedbackChanged = nullptr;
    model_.pageRemoved();
}

// Runs a whole drag from start to end. exec() returns only when the drag is over, and meanwhile
// its nested event loop delivers the enter, move, leave and drop events to the handlers below.
// beginDrag() comes first because isOwnDrag() refuses events while the model has no dragged kind.
void ActionsPage::runRowDrag(ActionKind kind) {
    model_.beginDrag(kind);
    QPointer<ActionsPage> alive(this);
    auto drag = std::make_unique<QDrag>(this);
    auto mime = std::make_unique<QMimeData>();
    mime->setText(QString::fromLatin1(rawValue(kind)));
    // This format is the one isOwnDrag() looks for; the plain text beside it carries the same raw
    // value.
    mime->setData(QString::fromLatin1(dragMimeType), QByteArray(rawValue(kind).data()));
    // The drag takes ownership of the mime data, hence the release.
    drag->setMimeData(mime.release());
    drag->exec(Qt::MoveAction);
    // The page can be destroyed inside the nested event loop of exec(). From here on members are
    // used, so this check has to come before them.
    if (!alive) {
        return;
    }
    // Also covers a drag that ended without a leave or drop event, so that no row is left over for
    // the next drag to compare with.
    dragRow_.reset();
    // Dropped, cancelled or released outside every row: the drag is over.
    model_.endDrag();
}

// Three things must hold: the drag came from this very page, the model is in the middle of a drag,
// and the page's own format is present. Text dragged in from another program fails the first test,
// as its source is null or a different object.
bool ActionsPage::isOwnDrag(const QDropEvent& event) const {
    return event.source() == this && model_.draggingKind().has_value() &&
           event.mimeData()->hasFormat(QString::fromLatin1(dragMimeType));
}

// Finds the card under a point given in page coordinates. Positions are mapped anew at each call,
// so scrolling and moved rows are accounted for. A card at y 200 with a height of 54 covers 200 to
// 253; a point in the gap between two cards gives no row.
std::optional<ActionKind> ActionsPage::rowAt(QPoint pagePosition) const {
    for (const auto& [kind, card] : rows_) {
        const QRect area(card->mapTo(this, QPoint(0, 0)), card->size());
        if (area.contains(pagePosition)) {
            return kind;
        }
    }
    return std::nullopt;
}

// Ignoring a foreign drag here shows that the page does not take it.
void ActionsPage::dragEnterEvent(QDragEnterEvent* event) {
    if (!isOwnDrag(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void ActionsPage::dragMoveEvent(QDragMoveEvent* event) {
    if (!isOwnDrag(*event)) {
        event->ignore();
        return;
    }
    // The action is set explicitly, so accept() must follow it; acceptProposedAction() would put
    // the proposed action back in its place.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    const auto row = rowAt(event->position().toPoint());
    // Move events come in large numbers, but the model hears only of changes of row. Staying
    // within a gap compares empty with empty and stops here too.
    if (row == dragRow_) {
        return;
    }
    // The old row is left before the new one is entered. Going from row A through a gap to row B
    // gives dragExited(A) at the gap, then dragEntered(B) alone, because dragRow_ was empty in
    // between.
    if (dragRow_) {
        model_.dragExited(*dragRow_);
    }
    dragRow_ = row;
    if (row) {
        model_.dragEntered(*row);
    }
}

// The pointer left the page with the drag still running. Forgetting the row lets dragMoveEvent()
// report it as entered again if the pointer comes back over it.
void ActionsPage::dragLeaveEvent(QDragLeaveEvent*) {
    if (dragRow_) {
        model_.dragExited(*dragRow_);
        dragRow_.reset();
    }
}

void ActionsPage::dropEvent(QDropEvent* event) {
    if (!isOwnDrag(*event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
    // The row is dropped from memory without a dragExited(), since the drag ended on it rather
    // than leaving it. performDrop() gets no row either: what the model knows of the target comes
    // from the enter and exit calls made before.
    dragRow_.reset();
    model_.performDrop();
}

// Writes the model's feedback into the existing label, or the standing hint when there is none. It
// is called both by the model and by addPreviewCard(), so a rebuild in the middle of a feedback
// message shows that message again.
void ActionsPage::showFeedback() {
    // There is no label before the first build, nor in the early part of a later one;
    // addPreviewCard() calls this again once it has made it.
    if (feedbackLabel_ == nullptr) {
        return;
    }
    const GlimmetTheme theme = glimmetTheme(*this);
    if (const auto& text = model_.previewFeedbackText()) {
        feedbackLabel_->setText(actionsText(*text));
        feedbackLabel_->setColor(theme.tealInk());
        return;
    }
    feedbackLabel_->setText(pickText(model_.isChineseUI(),
                                     "顺序、样式与材质实时生效；链接、路径、命令等强语境会自动前置高亮",
                                     "Order, style, and skin update live; links, paths, and commands "
                                     "auto-promote when selected"));
    feedbackLabel_->setColor(theme.muted());
}

// Makes the complete tree and hands it to the caller. The stored pointers are cleared first, as
// they belong to the outgoing tree, and the focus is noted while that tree is still the body.
std::unique_ptr<QWidget> ActionsPage::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    rows_.clear();
    feedbackLabel_ = nullptr;
    rememberViewState();

    auto scroll = std::make_unique<QScrollArea>();
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto content = std::make_unique<ActionsCanvas>();
    // The layout is created with the content widget as its parent, which owns it from then on; the
    // release merely ends the temporary pointer's claim.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(content.get()).release();
    // Cards keep 8 of room for their shadow; the page's margins are inset by as much.
    column.setContentsMargins(20, 16, 20, 16);
    column.setSpacing(8);
    addHeader(column, theme);
    addPreviewCard(column, theme);
    addActionList(column, theme);
    // Takes up spare height below the last row, so the cards stay at the top of a tall window.
    column.addStretch(1);
    scroll->setWidget(content.release());
    restoreViewState(*scroll);
    return scroll;
}

// Notes the focused line edit by object name and cursor, since the widget itself will not survive.
// A field without a name cannot be found again and is skipped, as is one outside this page's body.
// The old note is cleared first, so a focus that has since moved elsewhere is not pulled back.
void ActionsPage::rememberViewState() {
    // A rebuild replaces every widget: the field being typed in carries over (the view keeps the
    // scroll position itself).
    focusedField_.reset();
    if (const auto* field = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        field != nullptr && body() != nullptr && body()->isAncestorOf(field) &&
        !field->objectName().isEmpty()) {
        focusedField_ = FocusedField{field->objectName(), field->cursorPosition()};
    }
}

void ActionsPage::restoreViewState(QScrollArea& scroll) {
    if (focusedField_) {
        // Waits for the event loop, by which time build() has returned its tree. The scroll area
        // is the timer's context, so if this tree is replaced before the timer fires, the call is
        // dropped and the captured reference is never used. A field that no longer exists is
        // passed over.
        QTimer::singleShot(0, &scroll, [&scroll, focus = *focusedField_] {
            if (auto* field = scroll.findChild<QLineEdit*>(focus.name)) {
                field->setFocus();
                field->setCursorPosition(focus.cursor);
            }
        });
    }
}

// Makes the drawer for a kind from the current config, or returns null for a kind that has none.
// This switch has to agree with ActionsPageModel::hasDrawer(): a kind listed there but not here
// would open to a dividing line with nothing under it.
std::unique_ptr<QWidget> ActionsPage::drawerContent(ActionKind kind, const GlimmetTheme& theme) {
    ActionDrawersModel& drawers = model_.drawers();
    const AppConfig& config = surface_.config();
    switch (kind) {
        case ActionKind::askAI: {
            // Asked anew each time the drawer is built: the user may have installed it meanwhile.
            const AskAITargetConfig active = config.ai.activeAskAITarget();
            // The surface is asked only when the target is opened as a desktop app; for other
            // launch modes the result is false without a lookup.
            const bool installed = active.launchMode == AskAILaunchMode::desktopApp &&
                                   surface_.isDesktopAppInstalled(active.bundleIdentifier, active.appPath);
            return std::make_unique<AskAIDrawer>(drawers, config, theme, installed);
        }
        case ActionKind::polish:
            return std::make_unique<PolishDrawer>(drawers, config, theme);
        case ActionKind::search:
            return std::make_unique<SearchEngineDrawer>(drawers, config, theme);
        case ActionKind::terminal:
            return std::make_unique<TerminalDrawer>(drawers, config, theme,
                                                    surface_.terminalProgramName(config.terminal.app));
        case ActionKind::reminders:
            // The last two flags come from one service state but are not opposites. While the
            // state is checking both are true; with noLists both are false; in other states only
            // the last is true.
            return std::make_unique<RemindersDrawer>(
                drawers, config, theme, surface_.isRemindersServiceAvailable(),
                surface_.remindersAuthorized(),
                surface_.remindersServiceState() == RemindersServiceState::checking,
                surface_.remindersServiceState() != RemindersServiceState::noLists);
        case ActionKind::ruvoRule:
            // Built with the last answer; asked anew, since the user may have installed it meanwhile.
            askRuvoInstalled();
            return std::make_unique<RuvoRuleDrawer>(drawers, config, theme, ruvoInstalled_);
        case ActionKind::pallidoSearch:
            return std::make_unique<PallidoSearchDrawer>(drawers, config, theme);
        default:
            return nullptr;
    }
}

// Asks whether Ruvo is installed, with one question in flight at a time, because a rebuild of an
// open drawer calls this again.
void ActionsPage::askRuvoInstalled() {
    if (ruvoCheckRunning_) {
        return;
    }
    // Set before the question is put, so that an answer given at once would clear it rather than
    // be overwritten.
    ruvoCheckRunning_ = true;
    // The answer may come after the page is gone, so it holds the page weakly.
    surface_.checkRuvoInstalled([page = QPointer<ActionsPage>(this)](bool installed) {
        if (!page) {
            return;
        }
        page->ruvoCheckRunning_ = false;
        // Only a changed answer rebuilds, which is what ends the cycle. If the stored value is
        // false and the answer is true, the page rebuilds and the drawer asks again; the second
        // true matches the stored value and nothing more is scheduled.
        if (page->ruvoInstalled_ != installed) {
            page->ruvoInstalled_ = installed;
            page->scheduleRebuild();
        }
    });
}

void ActionsPage::addHeader(QBoxLayout& column, const GlimmetTheme& theme) {
    const bool zh = model_.isChineseUI();
    QBoxLayout* header = glimmet::addRow(column, 16);
    header->setContentsMargins(8, 8, 8, 0);
    QBoxLayout* titles = addColumn(*header, 4);
    auto* title =
        addTo<SurfaceLabel>(*titles, pickText(zh, "动作库", "Actions"), 22, QFont::Bold, theme.inkStrong());
    // The font is copied, changed and set back, so the tighter spacing keeps the size and weight
    // given above.
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(font);
    addTo<SurfaceLabel>(*titles,
                        pickText(zh, "按选区内容智能浮现常用动作，支持自由开关、拖拽排序与参数微调。",
                                 "Context-aware native actions that adapt to your selection—toggle, reorder, "
                                 "and customize anytime."),
                        12, QFont::Normal, theme.muted(), false, true);
    // The titles take the free width, so the subtitle wraps only when the window is narrow.
    header->setStretchFactor(titles, 1);
    header->addSpacing(12);
    QBoxLayout* controls = glimmet::addRow(*header, 8);
    addTo<GlimmetBadge>(*controls, pickText(zh, "调整顺序即时同步胶囊", "Order syncs live to capsule"), false,
                        true);
    auto* reset = addTo<GlimmetButton>(*controls, pickText(zh, "恢复默认排序", "Reset Order"),
                                       GlimmetButtonStyle::quiet, true);
    reset->setObjectName(QStringLiteral("resetOrderButton"));
    reset->setIcon(
        SymbolIcons::icon("arrow.counterclockwise", SymbolWeight::semibold, 10.5, theme.inkStrong()));
    // Off while the order is already the default. It is worked out at build time, so a change of
    // order has to lead to a rebuild for the button to follow.
    reset->setEnabled(!model_.isDefaultOrder());
    QObject::connect(reset, &QAbstractButton::clicked, this, [this] { model_.restoreDefaultOrder(); });
    // Keeps the controls level with the title when the subtitle wraps and the header grows taller.
    header->setAlignment(controls, Qt::AlignTop);
}

void ActionsPage::addPreviewCard(QBoxLayout& column, const GlimmetTheme& theme) {
    const bool zh = model_.isChineseUI();
    const AppConfig& config = surface_.config();
    GlimmetCard* card = nullptr;
    QBoxLayout& body = cardColumn(column, 18, 14, 14, &card);
    card->setObjectName(QStringLiteral("previewCard"));

    // Header: texts, then the display-mode strip and the skin chips on a line of their own, so the
    // page never gets wider than the window.
    QBoxLayout* header = addColumn(body, 10);
    QBoxLayout* texts = addColumn(*header, 2);
    addTo<SurfaceLabel>(*texts, pickText(zh, "实时悬浮胶囊排序预览", "Live Floating Capsule Preview"), 13,
                        QFont::DemiBold, theme.inkStrong());
    // Made empty and filled by showFeedback(), which alone decides between feedback and hint. The
    // member has to be set before that call, or it returns without writing.
    feedbackLabel_ = addTo<SurfaceLabel>(*texts, QString(), 11, QFont::Normal, theme.muted());
    feedbackLabel_->setObjectName(QStringLiteral("previewFeedback"));
    showFeedback();
    QBoxLayout* controls = glimmet::addRow(*header, 8);
    const std::vector<CapsuleDisplayMode> modes{CapsuleDisplayMode::iconAndText, CapsuleDisplayMode::iconOnly,
                                                CapsuleDisplayMode::textOnly};
    // The strip shows the modes in the order of the list above and starts on the one in the
    // config.
    auto* strip = addTo<GlimmetModePill<CapsuleDisplayMode>>(
        *controls, modes, config.capsuleDisplayMode,
        [zh](const CapsuleDisplayMode& mode) {
            return actionsText(ActionsPageTexts::displayModeTitle(mode, zh));
        },
        std::function<void(const CapsuleDisplayMode&)>(
            [this](const CapsuleDisplayMode& mode) { model_.setDisplayMode(mode); }));
    strip->setObjectName(QStringLiteral("displayModeStrip"));
    for (const CapsuleSkin skin :
         {CapsuleSkin::deepNavy, CapsuleSkin::porcelainLight, CapsuleSkin::liquidGlass}) {
        auto* chip =
            addTo<SkinChipButton>(*controls, actionsText(ActionsPageTexts::skinTitle(skin, zh)),
                                  config.capsuleSkin == skin, [this, skin] { model_.setSkin(skin); });
        chip->setObjectName(QStringLiteral("skinChip.%1").arg(QString::fromLatin1(rawValue(skin))));
    }
    controls->addStretch(1);

    // Stage.
    auto* stage = addTo<SurfacePlate>(body, theme.surfaceSubtle(), theme.lineSoft(), 12);
    stage->setObjectName(QStringLiteral("previewStage"));
    stage->setMinimumHeight(108);
    // The plan comes from the model and decides the stage's content: an empty one gives a note
    // instead of a capsule.
    const ActionBarPlan plan = model_.previewPlan();
    if (plan.isEmpty()) {
        QBoxLayout& empty = stage->layout();
        empty.setContentsMargins(0, 28, 0, 28);
        empty.setSpacing(6);
        auto* symbol =
            addTo<SurfaceSymbol>(empty, "sparkles.rectangle.stack", 18, SymbolWeight::medium, theme.subtle());
        empty.setAlignment(symbol, Qt::AlignHCenter);
        auto* text =
            addTo<SurfaceLabel>(empty,
                                pickText(zh, "请至少启用 1 项动作以预览悬浮胶囊",
                                         "Enable at least one action to preview the floating capsule"),
                                12, QFont::Normal, theme.muted());
        text->setObjectName(QStringLiteral("previewEmpty"));
        empty.setAlignment(text, Qt::AlignHCenter);
    } else {
        // A scroll area does not pass its content's width on as its own minimum, so a capsule
        // wider than the window cannot widen the page. Both bars are hidden, and the content fills
        // the viewport when there is room, which lets the capsule be centred.
        auto scroller = std::make_unique<QScrollArea>();
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidgetResizable(true);
        scroller->setStyleSheet(QStringLiteral("background: transparent"));
        auto holder = std::make_unique<QWidget>();
        QHBoxLayout& centred = *std::make_unique<QHBoxLayout>(holder.get()).release();
        centred.setContentsMargins(8, 6, 8, 6);
        auto preview = std::make_unique<ActionCapsulePreview>(
            surface_.scheduler(), plan, config.capsuleSkin, config.capsuleSize, config.capsuleDisplayMode,
            CapsuleArrowDirection::down,
            [this](const ActionDescriptor& action) { model_.handlePreviewAction(action); });
        preview->setObjectName(QStringLiteral("capsulePreview"));
        preview->setDarkAppearance(theme.isDark());
        centred.addWidget(preview.release(), 0, Qt::AlignCenter);
        scroller->setWidget(holder.release());
        // With no vertical bar and no minimum passed up from the content, the layout could
        // otherwise squeeze this area and cut the capsule off.
        scroller->setMinimumHeight(96);
        stage->layout().addWidget(scroller.release());
    }

    // Info row.
    const ActionsPageModel::PreviewInfo info = model_.previewInfo();
    QBoxLayout* infoRow = glimmet::addRow(body, 8);
    addTo<GlimmetMonoTag>(*infoRow, actionsText(info.countTag), info.countMuted)
        ->setObjectName(QStringLiteral("countTag"));
    // The split and skin tags exist only when the model gives a text for them, so a search by
    // their object names may find nothing.
    if (info.splitTag) {
        addTo<GlimmetMonoTag>(*infoRow, actionsText(*info.splitTag), true)
            ->setObjectName(QStringLiteral("splitTag"));
    }
    if (info.skinTag) {
        addTo<GlimmetMonoTag>(*infoRow, actionsText(*info.skinTag), true)
            ->setObjectName(QStringLiteral("skinTag"));
    }
    infoRow->addStretch(1);
    addTo<SurfaceLabel>(*infoRow, actionsText(info.sizeText), 11, QFont::Medium, theme.subtle(), true)
        ->setObjectName(QStringLiteral("sizeText"));
}

// Lists the actions in the model's order, those switched off included. Each row gets its index and
// the row count so that it can tell whether it is at an end of the list.
void ActionsPage::addActionList(QBoxLayout& column, const GlimmetTheme& theme) {
    const bool zh = model_.isChineseUI();
    QBoxLayout* list = addColumn(column, 2);
    QBoxLayout* header = glimmet::addRow(*list, 8);
    header->setContentsMargins(10, 6, 10, 0);
    addTo<SurfaceLabel>(*header, pickText(zh, "内置动作排序与配置", "Built-In Actions & Ordering"), 13,
                        QFont::DemiBold, theme.inkStrong());
    header->addStretch(1);
    addTo<SurfaceSymbol>(*header, "arrow.up.arrow.down", 10.5, SymbolWeight::medium, theme.subtle());
    addTo<SurfaceLabel>(
        *header, pickText(zh, "拖拽手柄或点击箭头调整胶囊顺序", "Drag handle or use arrows to reorder"), 11,
        QFont::Normal, theme.subtle());
    const auto rows = model_.orderedPreferences();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        addRow(*list, theme, rows[i], static_cast<int>(i), static_cast<int>(rows.size()));
    }
}

// Builds one action's card: a header line on top, then the dictionary note if there is one, then
// the drawer if the row is expanded. Nothing here changes the row afterwards; a new state shows up
// through the next build.
void ActionsPage::addRow(QBoxLayout& list, const GlimmetTheme& theme, const ActionPreference& entry,
                         int index, int count) {
    const bool zh = model_.isChineseUI();
    const ActionKind kind = entry.id;
    const bool on = entry.enabled;
    // Both tests are needed, since the model's expanded kind alone does not say that the kind has
    // a drawer.
    const bool expanded = model_.expandedKind() == kind && ActionsPageModel::hasDrawer(kind);
    GlimmetCard* card = nullptr;
    QBoxLayout& body = cardColumn(list, 12, 12, 0, &card, model_.isRowHighlighted(kind));
    const QString raw = QString::fromLatin1(rawValue(kind));
    card->setObjectName(QStringLiteral("actionRow.%1").arg(raw));
    // Lets rowAt() find this card during a drag; a card left out of the map could not be dropped
    // on.
    rows_[kind] = card;

    // Dragging starts from this top line only. The note and the drawer go into the body below it,
    // so pressing and moving in a drawer's field does not drag the row.
    auto* header = addTo<ActionRowHeader>(body, *this, kind);
    QHBoxLayout& line = *std::make_unique<QHBoxLayout>(header).release();
    line.setContentsMargins(0, 0, 0, 0);
    line.setSpacing(10);
    auto* handle =
        addTo<SurfaceSymbol>(line, "line.3.horizontal", 11, SymbolWeight::semibold, theme.subtle());
    handle->setFixedSize(16, 24);
    handle->setToolTip(pickText(zh, "拖拽调整顺序", "Drag to reorder"));
    QBoxLayout* arrows = glimmet::addRow(line, 3);
    // The first row cannot go up and the last cannot go down: of three rows, index 0 has no up and
    // index 2 no down, and a single row has neither. The handlers keep the kind rather than the
    // index, which would go stale when rows move.
    auto* up = addTo<ReorderIconButton>(*arrows, "chevron.up", pickText(zh, "上移", "Move Up"), index == 0,
                                        [this, kind] { model_.moveAction(kind, -1); });
    up->setObjectName(QStringLiteral("moveUp.%1").arg(raw));
    auto* down = addTo<ReorderIconButton>(*arrows, "chevron.down", pickText(zh, "下移", "Move Down"),
                                          index >= count - 1, [this, kind] { model_.moveAction(kind, +1); });
    down->setObjectName(QStringLiteral("moveDown.%1").arg(raw));
    QColor dot = theme.subtle();
    dot.setAlphaF(0.42);
    addTo<GlimmetStatusDot>(line, on ? theme.tealBright() : dot, 6);
    // Only the askAI tile has a visible border, bright when on and soft when off; the others get a
    // transparent one.
    auto* tile = addTo<SurfacePlate>(
        line, on ? theme.tint() : theme.surfaceSubtle(),
        kind == ActionKind::askAI ? (on ? theme.tealBright() : theme.lineSoft()) : QColor(Qt::transparent),
        8);
    tile->setFixedSize(30, 30);
    tile->layout().setContentsMargins(0, 0, 0, 0);
    if (kind == ActionKind::askAI) {
        auto* ai = addTo<SurfaceLabel>(tile->layout(), QStringLiteral("AI"), 11.5, QFont::Black,
                                       on ? theme.tealInk() : theme.muted());
        tile->layout().setAlignment(ai, Qt::AlignCenter);
    } else {
        auto* icon = addTo<SurfaceSymbol>(tile->layout(), defaultSystemImage(kind), 13.5,
                                          SymbolWeight::semibold, on ? theme.tealInk() : theme.muted());
        tile->layout().setAlignment(icon, Qt::AlignCenter);
    }
    QBoxLayout* titles = glimmet::addRow(line, 8);
    addTo<SurfaceLabel>(*titles, actionsText(ActionsPageTexts::actionTitle(kind, zh)), 13.5, QFont::DemiBold,
                        on ? theme.inkStrong() : theme.muted());
    addTo<GlimmetMonoTag>(*titles,
                          actionsText(ActionsPageTexts::actionSummary(kind, surface_.config(), zh,
                                                                      surface_.remindersServiceState(),
                                                                      surface_.dictionaryServiceState())),
                          !on)
        ->setObjectName(QStringLiteral("summary.%1").arg(raw));
    line.addStretch(1);
    // The button depends on the kind: one with a drawer opens or closes it, translate leads to its
    // own page, and the rest have the switch alone.
    if (ActionsPageModel::hasDrawer(kind)) {
        auto* configure =
            addTo<GlimmetButton>(line, pickText(zh, "配置", "Configure"), GlimmetButtonStyle::quiet, true);
        configure->setObjectName(QStringLiteral("configure.%1").arg(raw));
        configure->setIcon(SymbolIcons::icon(expanded ? "chevron.up" : "slider.horizontal.3",
                                             SymbolWeight::semibold, 10.5, theme.inkStrong()));
        QObject::connect(configure, &QAbstractButton::clicked, this,
                         [this, kind] { model_.toggleExpanded(kind); });
    } else if (kind == ActionKind::translate) {
        auto* jump = addTo<GlimmetButton>(line, pickText(zh, "翻译设置", "Translate"),
                                          GlimmetButtonStyle::quiet, true);
        jump->setObjectName(QStringLiteral("translateSettings"));
        jump->setIcon(SymbolIcons::icon("arrow.up.right", SymbolWeight::semibold, 10.5, theme.inkStrong()));
        QObject::connect(jump, &QAbstractButton::clicked, this,
                         [this] { surface_.selectPage(MainPage::translate); });
    }
    // The switch is created in its current state and connected afterwards, so building the page
    // does not call setActionEnabled().
    auto* toggle = addTo<GlimmetSwitch>(line, on);
    toggle->setObjectName(QStringLiteral("enable.%1").arg(raw));
    QObject::connect(toggle, &QAbstractButton::toggled, this,
                     [this, kind](bool value) { model_.setActionEnabled(kind, value); });

    // The note depends on the service state, not on the switch, so it also shows for a dictionary
    // action that is off.
    if (kind == ActionKind::dictionary) {
        if (const auto note =
                ActionsPageTexts::dictionaryServiceNote(surface_.dictionaryServiceState(), zh)) {
            // Under the title: a warning sign and the text, whose command can be selected and copied.
            body.addSpacing(8);
            // This line is a new row in the card's body and hides the header's line of the same
            // name within this block.
            QBoxLayout* line = glimmet::addRow(body, 6);
            line->setContentsMargins(96, 0, 0, 0);
            auto* sign = addTo<SurfaceSymbol>(*line, "exclamationmark.triangle", 11.5, SymbolWeight::semibold,
                                              theme.warning());
            line->setAlignment(sign, Qt::AlignTop);
            auto* label =
                addTo<SurfaceLabel>(*line, actionsText(*note), 11.5, QFont::Normal, theme.ink(), false, true);
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
            label->setObjectName(QStringLiteral("dictionaryServiceNote"));
            line->setStretchFactor(label, 1);
        }
    }

    if (expanded) {
        body.addSpacing(12);
        auto* rule = addTo<QWidget>(body);
        rule->setFixedHeight(1);
        // A plain widget paints no background by itself; without this the palette colour set below
        // would not show.
        rule->setAutoFillBackground(true);
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, theme.lineSoft());
        rule->setPalette(palette);
        body.addSpacing(12);
        if (auto drawer = drawerContent(kind, theme)) {
            // The layout gives the drawer to the card as its parent, so it is deleted with the row
            // at the next rebuild.
            body.addWidget(drawer.release());
        }
    }
}

}  // namespace glimmet
