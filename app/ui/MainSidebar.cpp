/*
 * Builds the sidebar as a fresh widget tree from the current state of the control surface, instead
 * of updating widgets in place. A state or page signal schedules a rebuild, and build() then reads
 * the theme, language, configuration and metrics anew and lays out header, status card, page list
 * and footer. Clicks go the other way: the buttons and pills call the surface directly and change
 * nothing in the sidebar themselves. Colours and the selected flag are copied into the callbacks
 * at build time, so they hold until the next build.
 */
#include "app/ui/MainSidebar.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

#include "app/models/EngineStatus.h"
#include "app/models/MetricTexts.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetSidebarTogglePill.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/SidebarSettingsUpdateDot.h"

namespace glimmet {
namespace {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}

// The brand mark drawn into a square, the symbol standing in when the image is missing.
class SidebarBrandMark final : public QWidget {
  public:
    // The widget is larger than the mark to leave a margin: a side of 38 gives 42 by 44, and
    // paintEvent() draws 38 by 38 at (2, 1), leaving 2 pixels left and right, 1 above and 5 below.
    explicit SidebarBrandMark(int side) : image_(QStringLiteral(":/glimmet/images/GlimmetMark-128.png")) {
        setFixedSize(side + 4, side + 6);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect target(2, 1, width() - 4, width() - 4);
        if (!image_.isNull()) {
            painter.drawPixmap(target, image_);
        } else {
            // The symbol is requested while painting, so it follows the theme and the pixel ratio
            // of the screen the widget is on at that time.
            painter.drawPixmap(target,
                               SymbolIcons::pixmap("sailboat.fill", SymbolWeight::semibold, target.width(),
                                                   glimmetTheme(*this).teal(), devicePixelRatioF()));
        }
    }

  private:
    QPixmap image_;
};

// The wordmark in its gradient.
class SidebarWordmark final : public QWidget {
  public:
    SidebarWordmark() {
        // The font, with its letter spacing, must be set before the size is measured, or the fixed
        // width would not match the text that is painted.
        font_ = glimmetSystemFontForWordmark();
        setFixedSize(QFontMetrics(font_).horizontalAdvance(QStringLiteral("Glimmet")) + 4,
                     QFontMetrics(font_).height());
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Text is turned into a path so that the gradient can fill the glyphs. addText() takes the
        // baseline as its y, hence the ascent: a y of 0 would put the letters above the widget.
        QPainterPath path;
        path.addText(0, QFontMetrics(font_).ascent(), font_, QStringLiteral("Glimmet"));
        painter.fillPath(path, glimmetTheme(*this).wordmarkGradient(QRectF(rect())));
    }

  private:
    static QFont glimmetSystemFontForWordmark() {
        QFont font = glimmetSystemFont(17, QFont::Bold);
        // Tightens the letters by 2% of the 17 unit font size: 17 * 0.02 = 0.34.
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.34);
        return font;
    }
    QFont font_;
};

}  // namespace

// The order matters beyond display: build() picks entries by index, 0 to 4 and 5 to 6 for the two
// groups and 7 for the footer, so moving or adding an entry means adjusting those ranges too.
const std::array<MainSidebar::Entry, 8>& MainSidebar::entries() {
    static const std::array<Entry, 8> list{{
        {MainPage::overview, "总览", "gauge.with.dots.needle.33percent"},
        {MainPage::actions, "动作库", "sparkles"},
        {MainPage::translate, "即时翻译", "translate"},
        {MainPage::ai, "AI 助手", "wand.and.stars"},
        {MainPage::rules, "规则", "shield.lefthalf.filled"},
        {MainPage::custom, "自定义动作", "bolt"},
        {MainPage::logs, "日志", "text.alignleft"},
        {MainPage::settings, "设置", "gearshape"},
    }};
    return list;
}

MainSidebar::MainSidebar(ControlSurface& surface, QWidget* parent)
    : RebuildingView(parent), surface_(surface) {
    setObjectName(QStringLiteral("GlimmetMainSidebar"));
    setMinimumWidth(minimumColumnWidth);
    setMaximumWidth(maximumColumnWidth);
    connect(&surface_, &ControlSurface::stateChanged, this, &MainSidebar::scheduleRebuild);
    connect(&surface_, &ControlSurface::selectedPageChanged, this, &MainSidebar::scheduleRebuild);
    // Fills the column at once, so it has content before the first signal arrives.
    rebuildNow();
}

// Reads the language from the configuration on each call, so a rebuild after a language change
// picks up the new wording.
SurfaceTexts MainSidebar::texts() const {
    return SurfaceTexts(std::nullopt, surface_.config().language);
}

QString MainSidebar::actionsBadgeText() const {
    return QString::number(surface_.enabledBuiltInActionCount());
}

void MainSidebar::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.fillRect(rect(), theme.sidebar());
    // Drawn after the background fill, as a one pixel divider in the rightmost column, x = width()
    // - 1.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), theme.lineSoft());
}

// Adds one page row whose look is settled for the selection at build time. A click only asks the
// surface for the page; the highlight moves when selectedPageChanged leads to a rebuild.
void MainSidebar::addNavButton(QBoxLayout& layout, const Entry& entry, const GlimmetTheme& theme) {
    const bool selected = surface_.selectedPage() == entry.page;
    // The selected row keeps its fill whether hovered or not; the others get a faint teal only
    // under the pointer.
    auto look = [theme, selected](bool hovered) {
        if (selected) {
            return SurfaceRowButton::Look{theme.activeNav(), Qt::transparent};
        }
        return SurfaceRowButton::Look{
            hovered ? withOpacity(theme.tealBright(), 0.08) : QColor(Qt::transparent), Qt::transparent};
    };
    // The click callback captures the surface and the page by value rather than `this` or `entry`,
    // so it needs the surface to outlive the button but not the reference passed in here.
    ControlSurface* surface = &surface_;
    const MainPage page = entry.page;
    auto* button = addTo<SurfaceRowButton>(layout, 8, look, [surface, page] { surface->selectPage(page); });
    button->setObjectName(QStringLiteral("nav.") + QString::fromUtf8(rawValue(entry.page).data()));
    button->setFixedHeight(34);
    button->setCheckable(false);
    button->setAccessibleName(qs(texts().key(entry.titleKey)));
    QBoxLayout& row = button->layout();
    row.setContentsMargins(12, 0, 12, 0);
    row.setSpacing(9);
    const QFont::Weight weight = selected ? QFont::DemiBold : QFont::Medium;
    const QColor iconColor = selected ? theme.teal() : theme.muted();
    const QColor titleColor = selected ? theme.tealInk() : theme.muted();
    auto* icon = addTo<SurfaceSymbol>(
        row, entry.symbol, 13, selected ? SymbolWeight::semibold : SymbolWeight::medium, iconColor, 16);
    auto* title = addTo<SurfaceLabel>(row, qs(texts().key(entry.titleKey)), 13, weight, titleColor);
    // Icon and title let mouse events through, so hovering or clicking on them counts for the
    // button beneath.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    row.addStretch(1);
    // Only the actions entry carries a count. Its plate is fixed in size so that the stretch
    // before it takes the spare width and keeps it at the right end.
    if (entry.page == MainPage::actions) {
        auto* plate = addTo<SurfacePlate>(row, selected ? withOpacity(theme.surface(), 0.75) : theme.tint(),
                                          QColor(Qt::transparent), 5, 0);
        plate->setObjectName(QStringLiteral("actionsBadge"));
        plate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        plate->layout().setContentsMargins(6, 2, 6, 2);
        auto* badge = addTo<SurfaceLabel>(plate->layout(), actionsBadgeText(), 10, QFont::Medium,
                                          selected ? theme.tealInk() : theme.muted(), true);
        badge->setObjectName(QStringLiteral("actionsBadgeText"));
        // Set on the plate, this covers the badge label inside it as well.
        plate->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The callback holds the title weakly, so a hover change that comes after the label is gone
    // does nothing. The selected title keeps its colour.
    const QPointer<SurfaceLabel> titleRef(title);
    button->onHoverChanged = [titleRef, theme, selected](bool hovered) {
        if (titleRef && !selected) {
            titleRef->setColor(hovered ? theme.inkStrong() : theme.muted());
        }
    };
}

std::unique_ptr<QWidget> MainSidebar::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const SurfaceTexts t = texts();
    const AppConfig& config = surface_.config();
    const bool trusted = surface_.accessibilityTrusted();

    auto root = std::make_unique<QWidget>();
    auto column = std::make_unique<QVBoxLayout>(root.get());
    // The layout already belongs to `root` through its parent, so the unique_ptr must let go of
    // it; otherwise it would be deleted twice. The card body below follows the same pattern.
    QVBoxLayout& col = *column.release();
    col.setContentsMargins(14, 12, 14, 14);
    col.setSpacing(0);

    // Brand header.
    QBoxLayout* brand = addRow(col, 10);
    brand->setContentsMargins(6, 2, 6, 12);
    addTo<SidebarBrandMark>(*brand, 38);
    QBoxLayout* brandText = addColumn(*brand, 1);
    addTo<SidebarWordmark>(*brandText);
    addTo<SurfaceLabel>(*brandText, qs(t.key("划词即现，轻点即达")), 10, QFont::Medium, theme.muted());
    brand->addStretch(1);

    // Engine status card.
    auto* card = addTo<GlimmetCard>(col, false, 11, 11);
    card->setObjectName(QStringLiteral("engineCard"));
    auto cardBody = std::make_unique<QWidget>();
    auto cardColumn = std::make_unique<QVBoxLayout>(cardBody.get());
    QVBoxLayout& cc = *cardColumn.release();
    cc.setContentsMargins(0, 0, 0, 0);
    cc.setSpacing(8);

    const bool blocked = surface_.accessibilityBlockedBySession();
    // The status line and the accessibility row below use the same `trusted` and `blocked` values,
    // read once per build, so the two cannot disagree within a build.
    const EngineStatus status = sidebarEngineStatus(config.triggerMode, trusted, t, blocked);
    QBoxLayout* statusRow = addRow(cc, 6);
    addTo<GlimmetStatusDot>(*statusRow, surfaceColor(theme, status.dot), 6);
    auto* statusText = addTo<SurfaceLabel>(*statusRow, qs(status.text), 11, QFont::DemiBold,
                                           surfaceTextColor(theme, status.textColor));
    statusText->setObjectName(QStringLiteral("engineStatus"));
    statusRow->addStretch(1);
    auto* activity = addTo<SurfaceLabel>(
        *statusRow,
        qs(sidebarActivityText(surface_.metrics().todayTriggerCount, surface_.metrics().averageLatencyMs, t)),
        10, QFont::Normal, theme.muted(), true);
    activity->setObjectName(QStringLiteral("activity"));

    QBoxLayout* toggles = addRow(cc, 7);
    ControlSurface* surface = &surface_;
    auto* autoPopup = addTo<GlimmetSidebarTogglePill>(
        *toggles, qs(t.key("划词弹出")), config.autoPopupEnabled, [surface] { surface->toggleAutoPopup(); });
    autoPopup->setObjectName(QStringLiteral("toggle.autoPopup"));
    auto* protection =
        addTo<GlimmetSidebarTogglePill>(*toggles, qs(t.key("剪贴板保护")), config.clipboardProtectionEnabled,
                                        [surface] { surface->toggleClipboardProtection(); });
    protection->setObjectName(QStringLiteral("toggle.clipboardProtection"));
    // Each pill starts from its own title's width, so a longer translation is not cut.

    auto* axRow = addTo<SurfacePlate>(cc, theme.surfaceSubtle(),
                                      trusted ? theme.line() : withOpacity(theme.warning(), 0.35), 8);
    axRow->setFixedHeight(30);
    axRow->layout().setContentsMargins(10, 0, 10, 0);
    axRow->layout().setSpacing(6);
    addTo<GlimmetStatusDot>(axRow->layout(), trusted ? theme.teal() : theme.warning(), 6);
    addTo<SurfaceLabel>(axRow->layout(), qs(t.key("辅助功能")), 11, QFont::DemiBold, theme.inkStrong());
    axRow->layout().addStretch(1);
    // Granted access is tested first, so `blocked` matters only without it. The button that asks
    // for access appears only when access is missing and the session does not rule it out.
    if (trusted) {
        addTo<SurfaceLabel>(axRow->layout(), qs(t.pair("已授权", "Granted")), 9.5, QFont::Medium,
                            theme.muted())
            ->setObjectName(QStringLiteral("accessibilityGranted"));
    } else if (blocked) {
        // A Wayland session lets no program read others: no grant to offer, the session to change.
        addTo<SurfaceLabel>(axRow->layout(), qs(t.pair("需 X11 会话", "Needs X11")), 9.5, QFont::DemiBold,
                            theme.warningInk())
            ->setObjectName(QStringLiteral("accessibilityNeedsX11"));
    } else {
        auto* authorize = addTo<SurfaceRowButton>(
            axRow->layout(), 9,
            [theme](bool) {
                return SurfaceRowButton::Look{withOpacity(theme.warning(), 0.14), Qt::transparent};
            },
            [surface] { surface->requestAccessibilityPrompt(); });
        authorize->setObjectName(QStringLiteral("authorize"));
        authorize->layout().setContentsMargins(7, 2, 7, 2);
        // The label passes clicks on to the button, which would otherwise lose those that land on
        // its text.
        addTo<SurfaceLabel>(authorize->layout(), qs(t.pair("去授权", "Authorize")), 10, QFont::DemiBold,
                            theme.warningInk())
            ->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Ownership of the finished body passes to the card here; the references to its layout are not
    // used afterwards.
    card->setContent(std::move(cardBody));
    // Adds 2 pixels; with the 2 of the navigation's top margin and the 6 above the first header's
    // text, the set space comes to 10.
    col.addSpacing(10 - 8);

    // Navigation.
    QBoxLayout* nav = addColumn(col, 2);
    nav->setContentsMargins(0, 2, 0, 2);
    // `extraTop` sets a later group apart: the first header has 6 pixels above its text, the
    // second 6 + 8 = 14.
    auto header = [&](std::string_view key, int extraTop) {
        auto* label = addTo<SurfaceLabel>(*nav, qs(t.key(key)), 10, QFont::DemiBold, theme.subtle());
        label->setContentsMargins(10, 6 + extraTop, 10, 4);
    };
    header("常用", 0);
    for (std::size_t i = 0; i < 5; ++i) {
        addNavButton(*nav, entries()[i], theme);
    }
    header("效率与工具", 8);
    for (std::size_t i = 5; i < 7; ++i) {
        addNavButton(*nav, entries()[i], theme);
    }
    // The stretch takes the spare height and pushes the footer to the bottom, while the fixed 10
    // pixels keep a gap when no height is left over.
    col.addStretch(1);
    col.addSpacing(10);

    // Footer.
    QBoxLayout* footer = addColumn(col, 8);
    // Settings goes through the same row builder as the other pages, so selection and hover work
    // alike in the footer.
    addNavButton(*footer, entries()[7], theme);
    QBoxLayout* version = addRow(*footer, 6);
    version->setContentsMargins(10, 0, 10, 0);
    addTo<GlimmetStatusDot>(*version, theme.tealBright(), 6);
    auto* versionText =
        addTo<SurfaceLabel>(*version, QStringLiteral("Glimmet ") + qs(surface_.appVersionString()), 10.5,
                            QFont::Medium, theme.subtle());
    versionText->setObjectName(QStringLiteral("versionLine"));
    version->addStretch(1);
    addTo<SidebarSettingsUpdateDot>(*version, surface_.updateState());
    return root;
}

}  // namespace glimmet
