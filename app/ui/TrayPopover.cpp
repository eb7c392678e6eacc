/*
 * Shows the tray's control panel as a frameless popup whose widget tree is built from the state of
 * a ControlSurface. popUp() rebuilds the tree, sizes the window and shows it, and the surface's
 * stateChanged signal schedules further rebuilds. Clicks are written back to the same surface, so
 * most widgets keep the values of their build and are replaced rather than updated. The window is
 * larger than its visible body by a rim for the shadow; a compositor blends that rim, and without
 * one a mask cuts the window down to the body.
 */
#include "app/ui/TrayPopover.h"

#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QResizeEvent>

#include "app/models/EngineStatus.h"
#include "app/models/HotkeyTakenTexts.h"
#include "app/models/TimedPauseLook.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetIcons.h"
#include "app/ui/GlimmetMenu.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/MenuBarUpdateBanner.h"
#include "app/ui/PaintedRegion.h"
#include "app/ui/PhraseLabel.h"
#include "app/update/UpdateState.h"
#include "core/actions/AppRulePolicy.h"
#include "core/config/HotkeyKeyNames.h"

namespace glimmet {
namespace {

// fromStdString reads its input as UTF-8, so the Chinese texts held in std::string come through
// whole.
QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// The header's gradient with the faint brand mark.
class PopoverHeader final : public QWidget {
  public:
    // A new header is made with each build, so the mark is loaded again each time. If the image
    // cannot be loaded the pixmap is null, and paintEvent then leaves the mark out.
    PopoverHeader() : mark_(QStringLiteral(":/glimmet/images/GlimmetMark-128.png")) { setFixedHeight(124); }

  protected:
    void paintEvent(QPaintEvent*) override {
        const GlimmetTheme theme = glimmetTheme(*this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.fillRect(rect(), theme.heroBannerGradient(QRectF(rect())));
        if (!mark_.isNull()) {
            painter.setOpacity(theme.isDark() ? 0.11 : 0.095);
            // The mark ends 10 short of the right edge and sits 4 below the vertical centre. With
            // the fixed height of 124 its top is (124 - 116) / 2 + 4 = 8, so its bottom is at 124,
            // flush with the header's.
            painter.drawPixmap(QRect(width() - 116 - 10, (height() - 116) / 2 + 4, 116, 116), mark_);
            // Back to full strength, or the separator below would be painted almost invisible.
            painter.setOpacity(1);
        }
        // Painted last, so that the line lies over the gradient and the foot of the mark.
        painter.fillRect(QRect(0, height() - 1, width(), 1), theme.lineSoft());
    }

  private:
    QPixmap mark_;
};

// Segments of a choice as buttons on a quiet plate; the selected one on the accent.
template <typename Option>
void addSegments(QBoxLayout& layout, const GlimmetTheme& theme,
                 const std::vector<std::pair<Option, QString>>& options, Option selected, double points,
                 int spacing, double plateRadius, double segmentRadius, QMargins segmentPadding,
                 std::function<void(Option)> choose, const QString& name) {
    auto* plate = addTo<SurfacePlate>(layout, theme.surfaceSubtle(), QColor(Qt::transparent), plateRadius, 0);
    plate->setObjectName(name);
    plate->layout().setContentsMargins(2, 2, 2, 2);
    plate->layout().setSpacing(spacing);
    for (const auto& [option, title] : options) {
        // The selection is fixed when the segment is built. A click does not repaint the plate;
        // the new choice appears with the rebuild that follows the surface's change.
        const bool isSelected = option == selected;
        auto* segment = addTo<SurfaceRowButton>(
            plate->layout(), segmentRadius,
            [theme, isSelected](bool) {
                return SurfaceRowButton::Look{isSelected ? theme.teal() : QColor(Qt::transparent),
                                              Qt::transparent};
            },
            [choose, option, isSelected] {
                // Clicking the segment that is already selected does nothing, so no needless write
                // reaches the surface.
                if (!isSelected) {
                    choose(option);
                }
            });
        // The title is the text shown to the user, so this object name changes with the language:
        // in English the first capsule style is "capsuleStyle.Icon". Code that looks a segment up
        // by name must allow for that.
        segment->setObjectName(name + QStringLiteral(".") + title);
        segment->setAccessibleName(title);
        segment->layout().setContentsMargins(segmentPadding);
        auto* label =
            addTo<SurfaceLabel>(segment->layout(), title, points, isSelected ? QFont::Bold : QFont::Medium,
                                isSelected ? theme.primaryButtonForeground() : theme.muted());
        label->setAlignment(Qt::AlignCenter);
        // The label covers the button's area and would receive the mouse itself; letting events
        // through gives clicks and hovering to the segment.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

}  // namespace

// The surface is kept by reference and captured by the click handlers, so it must outlive the
// popover. The command runner gets dismiss() as a callback, which lets it close the popover
// without knowing the class. Qt::Popup makes Qt close the window on a click outside it, so hiding
// does not always go through dismiss().
TrayPopover::TrayPopover(ControlSurface& surface, Scheduler& scheduler, IconSource icons, QWidget* parent)
    : RebuildingView(parent),
      surface_(surface),
      icons_(std::move(icons)),
      commands_(surface, scheduler, [this] { dismiss(); }) {
    setObjectName(QStringLiteral("GlimmetTrayPopover"));
    setWindowTitle(QStringLiteral("Glimmet Controls"));
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    // The margins keep the content off the shadow's rim. The fixed width grows by the same two
    // margins, so the visible body stays exactly popoverWidth wide.
    setContentsMargins(shadowRoom, shadowRoom, shadowRoom, shadowRoom);
    setFixedWidth(popoverWidth + 2 * shadowRoom);
    connect(&surface_, &ControlSurface::stateChanged, this, &TrayPopover::scheduleRebuild);
    rebuildNow();
}

// Defined here, where QMenu is a complete type, because destroying the pauseMenu_ pointer needs
// it.
TrayPopover::~TrayPopover() = default;

// Made afresh at each call from the current configuration, so a changed language takes effect with
// the next build.
SurfaceTexts TrayPopover::texts() const {
    return SurfaceTexts(surface_.config().language, surface_.config().language);
}

// The origin is where the visible body's top left corner goes, so the window itself is moved up
// and left by shadowRoom. The order matters: the rebuild brings in current state, adjustSize()
// measures that new content, and only then is the window shown, already in place. The sizing is
// explicit because rebuilt() skips it while the window is hidden.
void TrayPopover::popUp(QPoint origin) {
    mappedRefresh_.renewIfDue();
    rebuildNow();
    adjustSize();
    move(origin - QPoint(shadowRoom, shadowRoom));
    show();
    raise();
    activateWindow();
}

// Content can grow or shrink while the popover is open, for instance when the row with the end of
// a timed pause appears. A hidden window is left alone, since popUp() sizes it before showing.
void TrayPopover::rebuilt() {
    if (isVisible()) {
        adjustSize();
    }
}

void TrayPopover::dismiss() {
    hide();
}

// Permissions may have changed while the popover was closed, and both the warning card and the
// engine status depend on them, so they are asked for again at each showing.
void TrayPopover::showEvent(QShowEvent* event) {
    RebuildingView::showEvent(event);
    surface_.setPopoverVisible(true);
    surface_.refreshPermissions(nullptr);
}

// Reporting from the event rather than from dismiss() covers each way of closing, including Qt's
// own closing of a popup after a click outside.
void TrayPopover::hideEvent(QHideEvent* event) {
    RebuildingView::hideEvent(event);
    surface_.setPopoverVisible(false);
}

QSize TrayPopover::bodySize() const {
    return bodyRect().size();
}

// The window less the shadow's rim on all four sides. Size, painting and mask all derive from this
// rectangle, so they agree on where the body lies.
QRect TrayPopover::bodyRect() const {
    return rect().adjusted(shadowRoom, shadowRoom, -shadowRoom, -shadowRoom);
}

// One outline serves the shadow, the fill, the border and the mask. Changing the radius here
// changes them together; a separate radius in one of them would show at the corners.
QPainterPath TrayPopover::bodyShape() const {
    return roundedPath(QRectF(bodyRect()), 14);
}

void TrayPopover::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = bodyShape();
    // The shadow is half transparent and needs a compositor to blend it with what lies behind the
    // window. Without one the rim is masked off and nothing is drawn there.
    if (compositing_) {
        // The blur is costly: drawn once per size and scheme.
        const qreal ratio = devicePixelRatioF();
        // The cache is compared in device pixels, so a move to a screen of another scale redraws
        // it as well: a window of 300 by 400 at ratio 2 needs 600 by 800. The pixmap starts out
        // null, which makes the first painting fill it.
        if (shadow_.size() != size() * ratio || shadowIsDark_ != theme.isDark()) {
            shadow_ = QPixmap(size() * ratio);
            // Set before painting, so that the shape's logical coordinates land correctly on the
            // larger pixmap.
            shadow_.setDevicePixelRatio(ratio);
            // A new pixmap has undefined content; without the fill, leftovers could show around
            // the shadow.
            shadow_.fill(Qt::transparent);
            shadowIsDark_ = theme.isDark();
            QPainter blur(&shadow_);
            blur.setRenderHint(QPainter::Antialiasing);
            paintSoftShadow(blur, shape, withOpacity(QColor(0, 0, 0), theme.isDark() ? 0.42 : 0.2), 10,
                            QPointF(0, 3));
        }
        painter.drawPixmap(0, 0, shadow_);
    }
    // The body goes over the shadow, and the border last, so that the fill does not cover it.
    painter.fillPath(shape, theme.sidebar());
    strokeInside(painter, shape, theme.line(), 1);
}

void TrayPopover::resizeEvent(QResizeEvent* event) {
    RebuildingView::resizeEvent(event);
    // The mask is cut for one size, so it has to be made again whenever the window's size changes.
    applyMask();
}

// Takes over the monitor's present state and follows its changes. The lambda holds the monitor by
// reference, which is sound because the monitor is also the sender: once it is gone, the lambda is
// no longer called. The popover as context object ends the connection from the other side.
void TrayPopover::followCompositor(const CompositorMonitor& monitor) {
    connect(&monitor, &CompositorMonitor::changed, this, [this, &monitor] {
        // Only a change from no compositor to one asks for the renewal, and popUp() carries it out
        // when due. The test has to come before compositing_ is overwritten, or the old state
        // would be lost.
        if (monitor.isCompositing() && !compositing_) {
            mappedRefresh_.renewBeforeNextShowing();
        }
        compositing_ = monitor.isCompositing();
        applyMask();
        update();
    });
    // The signal reports later changes only, so the state at the time of the call is read here.
    compositing_ = monitor.isCompositing();
    applyMask();
}

// With a compositor the transparent rim and the smooth corners need the whole window, so any mask
// is removed. Without one the window is cut to the body's outline. An empty region is not applied,
// and the former mask then stays.
void TrayPopover::applyMask() {
    if (compositing_) {
        clearMask();
    } else if (const QRegion body = paintedRegion(bodyShape()); !body.isEmpty()) {
        setMask(body);
    }
}

// Builds a complete new tree and hands its ownership to the caller. Look and hover callbacks
// outlive this call, so they copy the theme instead of holding a reference to the local one.
std::unique_ptr<QWidget> TrayPopover::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    auto root = std::make_unique<QWidget>();
    // A layout created with a widget as parent is owned by that widget. release() gives up the
    // second claim, which would otherwise delete the layout at once; the other builders below do
    // the same.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(root.get()).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(0);
    column.setSizeConstraint(QLayout::SetMinimumSize);
    addHeader(column, theme);

    // Cards keep 8 of room for their shadow; everything else is inset by as much to line up.
    QBoxLayout* content = addColumn(column, 2);
    // The command rows bring 8 of bottom margin themselves, so 8 is taken off here and the sum is
    // commandRowsBottomInset. At the sides 6 plus the inset of 8 makes 14, the header's own
    // margin.
    content->setContentsMargins(6, 4, 6, commandRowsBottomInset - 8);
    const SurfaceTexts t = texts();
    ControlSurface* surface = &surface_;
    if (!surface_.accessibilityTrusted()) {
        QBoxLayout* inset = addRow(*content, 0);
        inset->setContentsMargins(8, 8, 8, 8);
        auto* warning =
            addTo<SurfacePlate>(*inset, withOpacity(theme.warning(), theme.isDark() ? 0.16 : 0.12),
                                withOpacity(theme.warning(), theme.isDark() ? 0.36 : 0.32), 9);
        warning->setObjectName(QStringLiteral("accessibilityWarning"));
        warning->layout().setContentsMargins(10, 8, 10, 8);
        warning->layout().setSpacing(8);
        addTo<SurfaceSymbol>(warning->layout(), "exclamationmark.shield.fill", 13, SymbolWeight::semibold,
                             theme.warning());
        // In a Wayland session no grant can help: the card says what can, and offers no button.
        const bool blocked = surface_.accessibilityBlockedBySession();
        const QString warningText =
            qtext(blocked ? t.pair("Wayland 会话无法划词，请改用 X11 会话登录",
                                   "Wayland blocks capture; log in to an X11 session")
                          : t.pair("需授予辅助功能权限", "Accessibility Access Required"));
        // The two labels are of different types, and the cast gives the conditional a common one.
        // The Wayland sentence is the longer text and gets the label that can wrap between
        // phrases.
        QLabel* warningLabel =
            blocked
                ? static_cast<QLabel*>(addTo<PhraseLabel>(warning->layout(), warningText, 11.5, QFont::Medium,
                                                          theme.inkStrong()))
                : addTo<SurfaceLabel>(warning->layout(), warningText, 11.5, QFont::Medium, theme.inkStrong());
        warningLabel->setObjectName(QStringLiteral("accessibilityWarningText"));
        warning->layout().addStretch(1);
        if (!blocked) {
            auto* grant = addTo<SurfaceRowButton>(
                warning->layout(), 10,
                [theme](bool) {
                    return SurfaceRowButton::Look{theme.warning(), Qt::transparent};
                },
                [surface] { surface->requestAccessibilityPrompt(); });
            grant->setObjectName(QStringLiteral("grant"));
            grant->layout().setContentsMargins(9, 3, 9, 3);
            addTo<SurfaceLabel>(grant->layout(), qtext(t.pair("授权", "Grant")), 11, QFont::DemiBold,
                                QColor(18, 33, 41))
                ->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
    if (surface_.updateState().hasAvailableUpdate()) {
        QBoxLayout* inset = addRow(*content, 0);
        inset->setContentsMargins(8, 8, 8, 8);
        // The popover is hidden first, so the settings do not open beneath a popup that still
        // holds the input.
        addTo<MenuBarUpdateBanner>(*inset, surface_.updateState(), t, theme, [this, surface] {
            dismiss();
            surface->openSettings();
        });
    }
    addStatusCard(*content, theme);
    addQuickCard(*content, theme);
    addCommandRows(*content, theme);
    return root;
}

void TrayPopover::addHeader(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    const AppConfig& config = surface_.config();
    auto* header = addTo<PopoverHeader>(column);
    QVBoxLayout& layout = *std::make_unique<QVBoxLayout>(header).release();
    layout.setContentsMargins(14, 14, 14, 12);
    layout.setSpacing(0);

    QBoxLayout* brandRow = addRow(layout, 8);
    QBoxLayout* brand = addColumn(*brandRow, 2);
    QBoxLayout* nameRow = addRow(*brand, 6);
    auto* name = addTo<SurfaceLabel>(*nameRow, QStringLiteral("Glimmet"), 16, QFont::Bold, theme.inkStrong());
    QFont nameFont = name->font();
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    name->setFont(nameFont);
    // Dot, wording and text colour come from one status, so they cannot contradict each other. It
    // weighs the trigger mode, the automatic popup switch and the accessibility state together.
    const EngineStatus status =
        popoverEngineStatus(config.triggerMode, config.autoPopupEnabled, surface_.accessibilityTrusted(), t,
                            surface_.accessibilityBlockedBySession());
    addTo<GlimmetStatusDot>(*nameRow, surfaceColor(theme, status.dot), 6);
    addTo<SurfaceLabel>(*nameRow, qtext(status.text), 10.5, QFont::DemiBold,
                        surfaceTextColor(theme, status.textColor))
        ->setObjectName(QStringLiteral("engineStatus"));
    nameRow->addStretch(1);
    addTo<SurfaceLabel>(*brand, qtext(t.key("划词即现，轻点即达")), 10.5, QFont::Medium, theme.subtle());
    brandRow->addStretch(1);
    ControlSurface* surface = &surface_;
    auto* glass = addTo<SurfaceRowButton>(
        *brandRow, 9,
        [theme](bool hovered) {
            // Hovering raises the white plate's opacity from 0.08 to 0.16 in the dark theme and
            // from 0.46 to 0.66 in the light one.
            const double opacity = hovered ? (theme.isDark() ? 0.16 : 0.66) : (theme.isDark() ? 0.08 : 0.46);
            return SurfaceRowButton::Look{withOpacity(Qt::white, opacity),
                                          withOpacity(Qt::white, theme.isDark() ? 0.22 : 0.68)};
        },
        [this] { commands_.run(PopoverCommand::showMainWindow); });
    glass->setObjectName(QStringLiteral("showMainWindow"));
    glass->setFixedSize(32, 32);
    glass->setToolTip(qtext(t.key("显示主窗口")));
    // The button shows only an icon, so a screen reader depends on this name.
    glass->setAccessibleName(qtext(t.key("显示主窗口")));
    auto* icon = addTo<QLabel>(glass->layout());
    icon->setPixmap(glimmetMenuBarIcon().pixmap(16, 16));
    icon->setAlignment(Qt::AlignCenter);
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The header's height is fixed, so the stretch takes what is left and pushes the tiles to the
    // bottom. The added spacing keeps at least 6 between them and the brand row.
    layout.addStretch(1);
    layout.addSpacing(6);

    auto* tiles = addTo<SurfacePlate>(layout, withOpacity(theme.surface(), theme.isDark() ? 0.78 : 0.8),
                                      theme.lineSoft(), 9);
    tiles->layout().setContentsMargins(6, 5, 6, 5);
    tiles->layout().setSpacing(6);
    // Builds one tile with a caption above its value. An accented tile keeps its colour; any other
    // takes the accent only under the pointer. The references captured here are used only during
    // addHeader(), while the callbacks stored in the tile hold copies.
    auto addTile = [&](const QString& objectName, const std::string& caption, const std::string& value,
                       bool alwaysAccent, const std::string& tooltip, std::function<void()> action) {
        auto* tile = addTo<SurfaceRowButton>(
            tiles->layout(), 6,
            [theme](bool hovered) {
                return SurfaceRowButton::Look{
                    hovered ? withOpacity(theme.tealSoft(), 0.6) : QColor(Qt::transparent), Qt::transparent};
            },
            std::move(action));
        tile->setObjectName(objectName);
        tile->setToolTip(qtext(tooltip));
        tile->layout().setContentsMargins(6, 3, 6, 3);
        QBoxLayout* stack = addColumn(tile->layout(), 1);
        addTo<SurfaceLabel>(*stack, qtext(caption), 10, QFont::Normal, theme.muted());
        auto* valueLabel = addTo<SurfaceLabel>(*stack, qtext(value), 13, QFont::Bold,
                                               alwaysAccent ? theme.tealInk() : theme.inkStrong(), true);
        // The search goes through all levels, so it reaches both labels, but only because it runs
        // after they were added. A child added later would swallow clicks meant for the tile.
        for (QWidget* child : tile->findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        if (!alwaysAccent) {
            // The guarded pointer turns null when the label is deleted, so a late hover callback
            // during a rebuild does not touch a dead widget.
            const QPointer<SurfaceLabel> ref(valueLabel);
            tile->onHoverChanged = [ref, theme](bool hovered) {
                if (ref) {
                    ref->setColor(hovered ? theme.tealInk() : theme.inkStrong());
                }
            };
        }
        // The tile just added is the last item, hence count() - 1. Both tiles get the same stretch
        // and share the width, while the divider between them stays 1 wide.
        tiles->layout().setStretch(tiles->layout().count() - 1, 1);
    };
    const std::string count = std::to_string(surface_.enabledBuiltInActionCount());
    addTile(QStringLiteral("actionsTile"), t.pair("已启动作", "Active Actions"),
            count + " " + t.pair("项", "on"), false,
            t.pair("点击配置悬浮胶囊动作", "Click to customize capsule actions"), [this, surface] {
                // The page is chosen before the main window is shown, so the window comes up on
                // the actions at once.
                surface->selectPage(MainPage::actions);
                dismiss();
                surface->showMainWindow();
            });
    auto* divider = addTo<QWidget>(tiles->layout());
    divider->setFixedSize(1, 24);
    // A plain widget paints no background of its own accord; with this set it is filled with the
    // palette's Window colour, which is how the line gets drawn.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, theme.lineSoft());
    divider->setPalette(palette);
    // A hotkey another program holds says so, and the tile records another.
    const bool taken = surface_.hotkeyTaken();
    // Label, tooltip and click all use the one value of taken read above, so the click does what
    // the tooltip promises. The English addition starts with a space because it is joined to the
    // explanation before it; the Chinese needs none.
    addTile(QStringLiteral("hotkeyTile"), t.pair("手动唤起", "Manual Hotkey"),
            HotkeyTakenTexts::label(config.hotkey, taken, t), true,
            taken ? HotkeyTakenTexts::explanation(config.hotkey, false, t) +
                        t.pair("点击录制新的快捷键。", " Click to record another.")
                  : t.pair("点击调整全局唤起快捷键", "Click to configure global trigger hotkey"),
            [this, surface, taken] {
                dismiss();
                if (taken) {
                    surface->recordAnotherHotkey(false);
                } else {
                    surface->openSettings();
                }
            });
}

void TrayPopover::addStatusCard(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    const AppConfig& config = surface_.config();
    auto* card = addTo<GlimmetCard>(column, false, 10, 9);
    card->setObjectName(QStringLiteral("statusCard"));
    auto body = std::make_unique<QWidget>();
    QVBoxLayout& stack = *std::make_unique<QVBoxLayout>(body.get()).release();
    stack.setContentsMargins(0, 0, 0, 0);
    stack.setSpacing(9);

    QBoxLayout* modeRow = addRow(stack, 6);
    ControlSurface* surface = &surface_;
    std::vector<std::pair<TriggerMode, QString>> modes;
    // Any mode other than the first two gets the label for paused, so a mode added to the
    // enumeration needs a branch of its own here.
    for (const TriggerMode mode : allCases<TriggerMode>()) {
        const char* key =
            mode == TriggerMode::auto_ ? "自动" : (mode == TriggerMode::hotkeyOnly ? "快捷键" : "暂停");
        modes.emplace_back(mode, qtext(t.key(key)));
    }
    addSegments<TriggerMode>(
        *modeRow, theme, modes, config.triggerMode, 11, 3, 7, 5, QMargins(0, 4, 0, 4),
        [surface](TriggerMode mode) { surface->setTriggerMode(mode); }, QStringLiteral("triggerMode"));
    // Item 0 is the plate with the modes; it takes the spare width, and the pause button keeps its
    // 26.
    modeRow->setStretch(0, 1);

    const TimedPauseLook look = timedPauseLook(config.triggerMode, surface_.timedPauseResumeDate());
    // No click handler is passed, because the menu needs the finished button as its anchor. The
    // handler is connected further down, once the pointer exists.
    auto* pauseButton = addTo<SurfaceRowButton>(
        *modeRow, 7,
        [theme](bool) {
            return SurfaceRowButton::Look{theme.surfaceSubtle(), Qt::transparent};
        },
        nullptr);
    pauseButton->setObjectName(QStringLiteral("timedPause"));
    pauseButton->setFixedSize(26, 26);
    pauseButton->setToolTip(qtext(t.pair("定时临时暂停", "Timed Pause")));
    addTo<SurfaceSymbol>(pauseButton->layout(), look.symbol, 12, SymbolWeight::semibold,
                         look.symbolIsWarning ? theme.warning() : theme.muted(), 26)
        ->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(pauseButton, &QAbstractButton::clicked, this,
            [this, pauseButton] { showPauseMenu(*pauseButton); });

    if (look.showsPausedUntilRow) {
        auto* row = addTo<SurfacePlate>(stack, withOpacity(theme.warning(), theme.isDark() ? 0.14 : 0.1),
                                        withOpacity(theme.warning(), 0.32), 6);
        row->setObjectName(QStringLiteral("pausedUntil"));
        row->layout().setContentsMargins(8, 5, 8, 5);
        row->layout().setSpacing(6);
        addTo<SurfaceSymbol>(row->layout(), "clock.badge.checkmark", 10.5, SymbolWeight::semibold,
                             theme.warning());
        // The resume date is dereferenced without a test, so timedPauseLook() may ask for this row
        // only when a date is set.
        addTo<SurfaceLabel>(
            row->layout(),
            qtext(t.pair("定时暂停至 ", "Paused until ") + pausedUntilTime(*surface_.timedPauseResumeDate())),
            10.5, QFont::Medium, theme.inkStrong(), true)
            ->setObjectName(QStringLiteral("pausedUntilText"));
        row->layout().addStretch(1);
        // Resuming asks for the automatic mode, whatever mode was on before the pause, just as the
        // pause menu's own entry does.
        auto* resume = addTo<SurfaceRowButton>(
            row->layout(), 9,
            [theme](bool) {
                return SurfaceRowButton::Look{theme.tint(), Qt::transparent};
            },
            [surface] { surface->setTriggerMode(TriggerMode::auto_); });
        resume->setObjectName(QStringLiteral("resume"));
        resume->layout().setContentsMargins(7, 2, 7, 2);
        addTo<SurfaceLabel>(resume->layout(), qtext(t.pair("恢复", "Resume")), 10, QFont::DemiBold,
                            theme.tealInk())
            ->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    addFrontmostRow(stack, theme);
    card->setContent(std::move(body));
}

// popup() returns while the menu is still open, so the menu is held in a member; a local one would
// vanish at once. Opening it again destroys the previous menu and builds one from the current
// state.
void TrayPopover::showPauseMenu(QWidget& anchor) {
    const SurfaceTexts t = texts();
    pauseMenu_ = std::make_unique<QMenu>(this);
    pauseMenu_->setObjectName(QStringLiteral("timedPauseMenu"));
    styleGlimmetMenu(*pauseMenu_, glimmetTheme(*this));
    ControlSurface* surface = &surface_;
    const std::array<std::pair<const char*, const char*>, 4> titles{{
        {"临时暂停 15 分钟", "Pause for 15 Minutes"},
        {"临时暂停 30 分钟", "Pause for 30 Minutes"},
        {"临时暂停 1 小时", "Pause for 1 Hour"},
        {"临时暂停 2 小时", "Pause for 2 Hours"},
    }};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // Titles and durations are matched by position: both lists must keep the same order, and
        // timedPauseDurations needs an entry for each title. The minutes are copied, as the action
        // runs long after the loop.
        const std::int64_t minutes = timedPauseDurations[i];
        pauseMenu_->addAction(qtext(t.pair(titles[i].first, titles[i].second)),
                              [surface, minutes] { surface->pauseTemporarily(minutes); });
    }
    if (timedPauseLook(surface_.config().triggerMode, surface_.timedPauseResumeDate()).offersResumeNow) {
        pauseMenu_->addSeparator();
        pauseMenu_->addAction(qtext(t.pair("立即恢复", "Resume Now")),
                              [surface] { surface->setTriggerMode(TriggerMode::auto_); });
    }
    // The point is the anchor's lower left corner, so the menu opens directly beneath the button
    // and in line with its left edge.
    pauseMenu_->popup(anchor.mapToGlobal(QPoint(0, anchor.height())));
}

void TrayPopover::addFrontmostRow(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    const std::optional<std::string> published = surface_.frontmostBundleID();
    const std::optional<std::string> live = surface_.liveFrontmostBundleID();
    // The live application is preferred for the protection check, with the published one as
    // fallback. Icon, status and the exclude button go by the published one, so the two must not
    // be swapped carelessly.
    const std::optional<std::string> identity = live ? live : published;
    const std::optional<std::string> name = surface_.frontmostAppName();
    const bool isProtected = identity && AppRulePolicy::isProtectedApp(std::string_view(*identity));

    QBoxLayout* row = addRow(column, 8);
    QBoxLayout* content = addRow(*row, 9);
    // The icon source may be empty, and it may find nothing; both cases lead to the placeholder.
    const std::optional<QPixmap> icon = icons_ ? icons_(published) : std::nullopt;
    if (icon) {
        auto* image = addTo<QLabel>(*content);
        image->setObjectName(QStringLiteral("frontmostIcon"));
        // The proportions are kept, so a 64 by 32 picture becomes 28 by 14. The label is still 28
        // square, which keeps the names aligned.
        image->setPixmap(icon->scaled(28, 28, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        image->setFixedSize(28, 28);
    } else {
        auto* placeholder = addTo<SurfacePlate>(*content, theme.tint(), QColor(Qt::transparent), 7, 0);
        placeholder->setObjectName(QStringLiteral("frontmostPlaceholder"));
        placeholder->setFixedSize(28, 28);
        // Spaces are trimmed first, so a name made of blanks counts as no name and gets the window
        // symbol instead of an empty initial.
        const QString trimmed = name ? QString::fromStdString(*name).trimmed() : QString();
        if (!trimmed.isEmpty()) {
            auto* initial = addTo<SurfaceLabel>(placeholder->layout(), trimmed.left(1).toUpper(), 12,
                                                QFont::Bold, theme.teal());
            initial->setAlignment(Qt::AlignCenter);
            initial->setObjectName(QStringLiteral("frontmostInitial"));
        } else {
            addTo<SurfaceSymbol>(placeholder->layout(), "macwindow", 12, SymbolWeight::semibold, theme.teal(),
                                 28);
        }
    }
    QBoxLayout* texts2 = addColumn(*content, 1);
    auto* nameLabel = addTo<SurfaceLabel>(
        *texts2, name && !name->empty() ? qtext(*name) : qtext(t.pair("当前无前景应用", "No Active App")), 12,
        QFont::DemiBold, theme.inkStrong());
    nameLabel->setObjectName(QStringLiteral("frontmostName"));
    nameLabel->setMaximumWidth(170);
    std::string statusLine;
    // The order decides: no published application comes first, then protection, which outranks an
    // exclusion, and what remains may pop up automatically.
    if (!published) {
        statusLine = t.pair("前景应用 · 等待切换应用", "Frontmost App · Waiting for app");
    } else if (isProtected) {
        statusLine = t.pair("系统安全保护 · 强制静默", "System Security Guard · Always Silent");
    } else if (surface_.isFrontmostAppExcluded()) {
        statusLine = t.key("前景应用 · 已在此 App 暂停");
    } else {
        statusLine = t.key("前景应用 · 允许自动弹出");
    }
    // The status is ours: whole, on a second line where it needs one, broken between its phrases
    // only.
    auto* statusLabel = addTo<PhraseLabel>(*texts2, qtext(statusLine), 10, QFont::Normal, theme.muted());
    statusLabel->setObjectName(QStringLiteral("frontmostStatus"));
    statusLabel->setMaximumWidth(170);
    // An application's name may be longer than the column: it ends in an ellipsis, whole in its
    // tooltip.
    const QString fullName = nameLabel->text();
    nameLabel->setText(
        nameLabel->fontMetrics().elidedText(fullName, Qt::ElideRight, nameLabel->maximumWidth()));
    // elidedText() returns a name that fits unchanged, so a difference means it was cut and only
    // then needs the tooltip.
    if (nameLabel->text() != fullName) {
        nameLabel->setToolTip(fullName);
    }
    row->addStretch(1);

    ControlSurface* surface = &surface_;
    if (isProtected) {
        auto* badge = addTo<SurfacePlate>(*row, theme.surfaceSubtle(), QColor(Qt::transparent), 6, 0);
        badge->setObjectName(QStringLiteral("protectedBadge"));
        badge->layout().setContentsMargins(9, 3, 9, 3);
        addTo<SurfaceLabel>(badge->layout(), qtext(t.pair("已保护", "Protected")), 11, QFont::Medium,
                            theme.muted(), true);
        // A protected application cannot be switched by the user, so the row ends with the badge
        // and the exclude button is never made.
        return;
    }
    const bool hasApp = published.has_value();
    auto* exclude = addTo<SurfaceRowButton>(
        *row, 6,
        [theme, hasApp](bool hovered) {
            QColor fill = hovered ? theme.tealSoft() : theme.tint();
            return SurfaceRowButton::Look{hasApp ? fill : theme.surfaceSubtle(), Qt::transparent};
        },
        [surface] { surface->toggleFrontmostAppExclusion(); });
    exclude->setObjectName(QStringLiteral("exclude"));
    exclude->setEnabled(hasApp);
    exclude->layout().setContentsMargins(9, 3, 9, 3);
    auto* label = addTo<SurfaceLabel>(exclude->layout(),
                                      qtext(t.key(surface_.isFrontmostAppExcluded() ? "恢复" : "排除")), 11,
                                      QFont::Medium, hasApp ? theme.tealInk() : theme.muted(), true);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (!hasApp) {
        exclude->setWindowOpacity(0.5);
    }
}

void TrayPopover::addQuickCard(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    const AppConfig& config = surface_.config();
    auto* card = addTo<GlimmetCard>(column, false, 10, 9);
    card->setObjectName(QStringLiteral("quickCard"));
    auto body = std::make_unique<QWidget>();
    QVBoxLayout& stack = *std::make_unique<QVBoxLayout>(body.get()).release();
    stack.setContentsMargins(0, 0, 0, 0);
    stack.setSpacing(0);
    ControlSurface* surface = &surface_;
    auto divider = [&] {
        auto* line = addTo<QWidget>(stack);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, theme.lineSoft());
        line->setPalette(palette);
        stack.addSpacing(2);
    };
    // The switch gets its state on construction and is connected afterwards, so building the row
    // cannot trigger a write; only a later toggle does.
    auto switchRow = [&](const char* key, bool on, const QString& objectName,
                         std::function<void(bool)> write) {
        QBoxLayout* row = addRow(stack, 8);
        row->setContentsMargins(0, 4, 0, 4);
        addTo<SurfaceLabel>(*row, qtext(t.key(key)), 11.5, QFont::Medium, theme.ink());
        row->addStretch(1);
        auto* toggle = addTo<GlimmetSwitch>(*row, on);
        toggle->setObjectName(objectName);
        toggle->setAccessibleName(qtext(t.key(key)));
        connect(toggle, &QAbstractButton::toggled, this, std::move(write));
    };
    switchRow("划词自动弹出", config.autoPopupEnabled, QStringLiteral("switch.autoPopup"), [surface](bool v) {
        // Switching the popup on while paused also moves the mode to automatic, in the same
        // update, since the pause would otherwise still hold. The hotkey mode is left as it is,
        // and switching off changes no mode.
        surface->updateConfig([v](AppConfig& c) {
            c.autoPopupEnabled = v;
            if (v && c.triggerMode == TriggerMode::paused) {
                c.triggerMode = TriggerMode::auto_;
            }
        });
    });
    divider();
    switchRow("剪贴板自动还原", config.clipboardProtectionEnabled, QStringLiteral("switch.clipboardRestore"),
              [surface](bool v) {
                  surface->updateConfig([v](AppConfig& c) { c.clipboardProtectionEnabled = v; });
              });
    divider();
    QBoxLayout* styleRow = addRow(stack, 6);
    styleRow->setContentsMargins(0, 4, 0, 4);
    addTo<SurfaceLabel>(*styleRow, qtext(t.pair("胶囊样式", "Style")), 11.5, QFont::Medium, theme.ink());
    styleRow->addStretch(1);
    const std::vector<std::pair<CapsuleDisplayMode, QString>> styles{
        {CapsuleDisplayMode::iconOnly, qtext(t.pair("仅图标", "Icon"))},
        {CapsuleDisplayMode::iconAndText, qtext(t.pair("图文", "Both"))},
        {CapsuleDisplayMode::textOnly, qtext(t.pair("仅文", "Text"))},
    };
    // The stretch before the plate takes the spare width here, so the segments get theirs from the
    // side padding of 8. The mode plate in the status card is stretched instead and has no side
    // padding.
    addSegments<CapsuleDisplayMode>(
        *styleRow, theme, styles, config.capsuleDisplayMode, 10.5, 2, 6.5, 4.5, QMargins(8, 3, 8, 3),
        [surface](CapsuleDisplayMode mode) {
            surface->updateConfig([mode](AppConfig& c) { c.capsuleDisplayMode = mode; });
        },
        QStringLiteral("capsuleStyle"));
    card->setContent(std::move(body));
}

void TrayPopover::addCommandRows(QBoxLayout& column, const GlimmetTheme& theme) {
    QBoxLayout* rows = addColumn(column, 1);
    rows->setContentsMargins(8, 6, 8, 8);
    for (const PopoverMenuRowContent& content : popoverMenuRows(surface_, texts())) {
        if (content.separatorBefore) {
            auto* line = addTo<QWidget>(*rows);
            line->setFixedHeight(1);
            line->setContentsMargins(6, 0, 6, 0);
            line->setAutoFillBackground(true);
            QPalette palette = line->palette();
            palette.setColor(QPalette::Window, theme.lineSoft());
            line->setPalette(palette);
        }
        // The row's content belongs to the loop, while the callbacks live as long as the button,
        // so they copy the two values they need.
        const bool destructive = content.isDestructive;
        const PopoverCommand command = content.command;
        auto* row = addTo<SurfaceRowButton>(
            *rows, 6,
            [theme, destructive](bool hovered) {
                if (!hovered) {
                    return SurfaceRowButton::Look{Qt::transparent, Qt::transparent};
                }
                return SurfaceRowButton::Look{destructive
                                                  ? withOpacity(theme.danger(), theme.isDark() ? 0.16 : 0.11)
                                                  : theme.tealSoft(),
                                              Qt::transparent};
            },
            [this, command] { commands_.run(command); });
        // The name comes from the command's raw value and not its title, so it stays the same in
        // each language. Only the data pointer is passed on, so raw values have to end in a zero
        // byte.
        row->setObjectName(QStringLiteral("command.") + QString::fromUtf8(rawValue(command).data()));
        row->setAccessibleName(qtext(content.title));
        row->layout().setContentsMargins(8, 0, 8, 0);
        row->layout().setSpacing(8);
        row->setFixedHeight(commandRowHeight);
        auto* title = addTo<SurfaceLabel>(row->layout(), qtext(content.title), 11.5, QFont::Medium,
                                          destructive ? theme.danger() : theme.ink());
        row->layout().addStretch(1);
        // A destructive row keeps its danger colour even if its shortcut is taken; the warning
        // colour is for the other rows.
        const QColor shortcutColor = destructive             ? withOpacity(theme.danger(), 0.75)
                                     : content.shortcutTaken ? theme.warning()
                                                             : theme.subtle();
        auto* shortcut = addTo<SurfaceLabel>(row->layout(), qtext(content.shortcut), 10, QFont::Normal,
                                             shortcutColor, true);
        title->setAttribute(Qt::WA_TransparentForMouseEvents);
        shortcut->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Destructive rows get no hover callback: their text stays in the danger colour, and only
        // the background answers the pointer.
        if (!destructive) {
            const QPointer<SurfaceLabel> titleRef(title);
            const QPointer<SurfaceLabel> shortcutRef(shortcut);
            row->onHoverChanged = [titleRef, shortcutRef, theme](bool hovered) {
                if (titleRef && shortcutRef) {
                    titleRef->setColor(hovered ? theme.tealInk() : theme.ink());
                    shortcutRef->setColor(hovered ? withOpacity(theme.tealInk(), 0.85) : theme.subtle());
                }
            };
        }
    }
}

}  // namespace glimmet
