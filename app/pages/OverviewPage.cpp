/*
 * Builds the overview as a scrolling column of cards, read from the control surface at the moment
 * of building. A state change schedules a rebuild, which makes a new widget tree instead of
 * adjusting the old one, so handlers change the surface and leave the page alone. The chosen
 * metrics layout is the one piece of state kept between builds: build() sets it from the width,
 * the status card lays itself out by it, and a resize compares against it. Handlers hold the
 * surface by pointer, which must outlive the page and the answers still pending.
 */
#include "app/pages/OverviewPage.h"

#include <QGridLayout>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>

#include "app/models/EngineStatus.h"
#include "app/models/HotkeyTakenTexts.h"
#include "app/models/MetricTexts.h"
#include "app/models/OverviewQuickRows.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetSparkline.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetUptimeText.h"
#include "app/ui/OverviewUpdateBanner.h"
#include "core/config/HotkeyKeyNames.h"

namespace glimmet {
namespace {

// Reads the text as UTF-8, which the Chinese strings here depend on.
QString qstr(const std::string& text) {
    return QString::fromStdString(text);
}

// A card whose content is a fresh column; returns that column.
QBoxLayout& addCardColumn(QBoxLayout& layout, double padding, double radius, int spacing,
                          const char* name = nullptr) {
    // The card belongs to the layout's widget tree, so the column returned below is valid just as
    // long as that tree is, until the next rebuild at the latest.
    auto* card = addTo<GlimmetCard>(layout, false, padding, radius);
    if (name != nullptr) {
        card->setObjectName(QString::fromLatin1(name));
    }
    return card->setColumnContent(spacing);
}

// The page's canvas behind the scrolling content.
class OverviewCanvas final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }
};

}  // namespace

// Takes the width inside the status card, not the page's. With the counters at about 330, the wide
// form needs 330 + 16 + 260 = 606 and fits in 640; the medium one needs 330 + 12 + 190 = 532 and
// fits in 540. Below that the curve goes under the counters. The bounds are inclusive: 640 is
// wide, 639 medium, 539 narrow. Change them together with the gaps and curve sizes in
// addStatusCard.
OverviewPage::MetricsLayout OverviewPage::metricsLayoutFor(int availableWidth) {
    // The three counters want about 330 wide; the curve 260 (wide) or 190 (medium) beside them.
    if (availableWidth >= 640) {
        return MetricsLayout::wide;
    }
    if (availableWidth >= 540) {
        return MetricsLayout::medium;
    }
    return MetricsLayout::narrow;
}

// Connects before asking about the dictionary service, so a state change that follows the answer
// is not missed. The first build runs here, where the virtual build() already resolves to this
// class. The width is not yet the one the window will give, so the first resize may schedule
// another build.
OverviewPage::OverviewPage(ControlSurface& surface, QWidget* parent)
    : RebuildingView(parent), surface_(surface) {
    setObjectName(QStringLiteral("page.overview"));
    connect(&surface_, &ControlSurface::stateChanged, this, &OverviewPage::scheduleRebuild);
    // A dictd started since the last look shows here: the page asks again (off the main thread).
    surface_.recheckDictionaryService();
    rebuildNow();
}

// Made anew at each call, so a build after a language change picks up the new language.
SurfaceTexts OverviewPage::texts() const {
    return SurfaceTexts(std::nullopt, surface_.config().language);
}

void OverviewPage::resizeEvent(QResizeEvent* event) {
    RebuildingView::resizeEvent(event);
    // The card's content is the page less its margins (28 each side) and the card's padding.
    if (metricsLayoutFor(event->size().width() - 56 - 52) != metricsLayout_) {
        // Reached just when a threshold is crossed, since a rebuild replaces the whole page. Going
        // from 760 to 750 wide leaves 652 and 642 for the card, both wide, and nothing happens;
        // going on to 740 leaves 632, which is medium, and the page is rebuilt.
        scheduleRebuild();
    }
}

std::unique_ptr<QWidget> OverviewPage::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    // Set before the sections are added, because addStatusCard reads it. The 56 and 52 must match
    // those in resizeEvent: if they differed, a resize could keep finding another layout than the
    // one built.
    metricsLayout_ = metricsLayoutFor(width() - 56 - 52);

    auto scroll = std::make_unique<QScrollArea>();
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width. With the horizontal bar off as well, anything that
    // cannot shrink to that width is cut off, which is why the long texts below wrap.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto content = std::make_unique<OverviewCanvas>();
    // Constructed on the content widget, the layout is owned by it at once; release() gives up the
    // second ownership, which would otherwise delete it twice.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(content.get()).release();
    // Cards keep 8 of room for their shadow; everything else is inset by as much to line up.
    column.setContentsMargins(20, 16, 20, 24);
    column.setSpacing(8);

    addHero(column, theme);
    // The warnings and the banner are there just while their condition holds, decided at each
    // build. They stand above the status card, so they push the regular sections down rather than
    // cover them.
    if (!surface_.accessibilityTrusted()) {
        addPermissionCard(column, theme);
    }
    if (surface_.hotkeyTaken() || surface_.paletteHotkeyTaken()) {
        addHotkeyTakenCard(column, theme);
    }
    if (surface_.updateState().hasAvailableUpdate()) {
        // A plain row has no shadow margin of its own, so it adds the 8 by hand: 20 + 8 = 28 from
        // the page's edge, level with the visible edge of the cards.
        QBoxLayout* inset = addRow(column, 0);
        inset->setContentsMargins(8, 8, 8, 8);
        addTo<OverviewUpdateBanner>(*inset, surface_, texts(), theme);
    }
    addStatusCard(column, theme);
    addQuickRows(column, theme);
    addSummary(column, theme);
    // Takes up the height left over in a tall window, so the sections stay together at the top.
    column.addStretch(1);
    // Comes last because a scroll area wants the widget's layout in place before it is handed
    // over; from here on the scroll area owns the content.
    scroll->setWidget(content.release());
    return scroll;
}

void OverviewPage::addHero(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    QBoxLayout* hero = addRow(column, 16);
    hero->setContentsMargins(8, 8, 8, 0);
    QBoxLayout* titles = addColumn(*hero, 3);
    auto* title = addTo<SurfaceLabel>(*titles, qstr(t.key("触发总览")), 22, QFont::Bold, theme.inkStrong());
    QFont font = title->font();
    // Tightens the title by 2% of its size: 22 * 0.02 = 0.44. A change of the size above needs a
    // new value here, as the spacing is absolute.
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.44);
    title->setFont(font);
    // Wraps, so the longer English line never pushes the mode pill out of a narrow window.
    addTo<SurfaceLabel>(*titles, qstr(t.key("划词即现，轻点即达。观察响应状态，管理每一次选区操作。")), 12,
                        QFont::Normal, theme.muted(), false, true);
    // The titles take the spare width, which leaves the pill at its own size on the right.
    hero->setStretchFactor(titles, 1);
    std::vector<TriggerMode> modes(allCases<TriggerMode>().begin(), allCases<TriggerMode>().end());
    ControlSurface* surface = &surface_;
    // Both callbacks run after this function has returned, so the texts are captured by value and
    // the surface by pointer. A choice goes straight to the surface; the title and the status line
    // below are made from the configuration at the next build.
    auto* pill = addTo<GlimmetModePill<TriggerMode>>(
        *hero, modes, surface_.config().triggerMode,
        [t](const TriggerMode& mode) { return qstr(triggerModeName(mode, t)); },
        std::function<void(const TriggerMode&)>(
            [surface](const TriggerMode& mode) { surface->setTriggerMode(mode); }));
    pill->setObjectName(QStringLiteral("triggerModePill"));
    hero->setAlignment(pill, Qt::AlignTop);
}

namespace {

// The look the permission card and the hotkey card share: a warning badge beside a column of a
// heading with its tag, an explanation and a row of buttons; returns that row.
QBoxLayout& addWarningCard(QBoxLayout& column, const GlimmetTheme& theme, const char* name,
                           std::string_view symbol, const std::string& heading, const std::string& tag,
                           const std::string& explanation) {
    // The name goes to the card and is the stem for its parts: "permissionCard" gives
    // "permissionCard.tag" and "permissionCard.explanation". It is converted as Latin-1, so keep
    // it to plain ASCII.
    QBoxLayout& card = addCardColumn(column, 16, 14, 0, name);
    QBoxLayout* row = addRow(card, 14);
    auto* badge =
        addTo<SurfacePlate>(*row, withOpacity(theme.warning(), 0.14), QColor(Qt::transparent), 10, 0);
    // The badge is a fixed square and the symbol's box has the same 38, so the two sizes must
    // change together. Aligned to the top below, it stays beside the heading when the explanation
    // wraps onto more lines.
    badge->setFixedSize(38, 38);
    addTo<SurfaceSymbol>(badge->layout(), symbol, 16, SymbolWeight::semibold, theme.warning(), 38);
    row->setAlignment(badge, Qt::AlignTop);
    QBoxLayout* body = addColumn(*row, 10);
    QBoxLayout* headingRow = addRow(*body, 8);
    addTo<SurfaceLabel>(*headingRow, qstr(heading), 14.5, QFont::DemiBold, theme.inkStrong());
    auto* tagPlate =
        addTo<SurfacePlate>(*headingRow, withOpacity(theme.warning(), 0.14), QColor(Qt::transparent), 9, 0);
    tagPlate->layout().setContentsMargins(8, 2, 8, 2);
    addTo<SurfaceLabel>(tagPlate->layout(), qstr(tag), 10.5, QFont::DemiBold, theme.warningInk())
        ->setObjectName(QString::fromLatin1(name) + QStringLiteral(".tag"));
    // Keeps the tag right next to the heading instead of letting the two share out the row's
    // width.
    headingRow->addStretch(1);
    addTo<SurfaceLabel>(*body, qstr(explanation), 12, QFont::Normal, theme.muted(), false, true)
        ->setObjectName(QString::fromLatin1(name) + QStringLiteral(".explanation"));
    // The row comes back empty. Callers add their buttons and then a stretch, which keeps the
    // buttons at the left at their natural width.
    return *addRow(*body, 8);
}

}  // namespace

// Has two forms under one object name: an explanation without buttons when the session blocks
// access, and one with a request and a recheck button otherwise. The blocked case must be tested
// first, since access is missing in both.
void OverviewPage::addPermissionCard(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    if (surface_.accessibilityBlockedBySession()) {
        // No grant can help: the session itself keeps other programs out of reach.
        addWarningCard(column, theme, "permissionCard", "hand.raised.fill",
                       t.pair("需要 X11 会话", "X11 Session Required"), t.pair("Wayland", "Wayland"),
                       t.pair("当前是 Wayland 会话：它不让任何程序读取其他程序的选区与输入，因此 Glimmet "
                              "无法在这里划词。请在登录界面选择 X11（Xorg）会话后再登录；托盘、设置与 "
                              "glimmet:// 命令照常可用。",
                              "This is a Wayland session: it lets no program read other programs' selections "
                              "or input, so Glimmet cannot capture here. Choose an X11 (Xorg) session at the "
                              "login screen; the tray, the settings and glimmet:// commands still work."))
            .addStretch(1);
        return;
    }
    QBoxLayout& buttons = addWarningCard(
        column, theme, "permissionCard", "hand.raised.fill", t.key("需要辅助功能权限"), t.key("需授权"),
        t.key("Glimmet 需要「辅助功能」权限以零污染读取选区文本并精准定位悬浮胶囊。"));
    // A local pointer, so that the handlers capture the surface and not this page, which may be
    // gone when a late answer arrives.
    ControlSurface* surface = &surface_;
    auto* request =
        addTo<GlimmetButton>(buttons, qstr(t.pair("请求辅助功能授权", "Request Accessibility Access")),
                             GlimmetButtonStyle::primary, true);
    request->setObjectName(QStringLiteral("requestAccessibility"));
    // The button is also the connection's context, so the connection ends with the button when a
    // rebuild replaces it.
    QObject::connect(request, &QAbstractButton::clicked, request,
                     [surface] { surface->requestAccessibilityPrompt(); });
    // The settings pane the original opens here has no counterpart on Linux: no button for it.
    auto* recheck = addTo<GlimmetButton>(buttons, qstr(t.key("重新检测")), GlimmetButtonStyle::quiet, true);
    recheck->setObjectName(QStringLiteral("recheckAccessibility"));
    QObject::connect(recheck, &QAbstractButton::clicked, recheck, [surface] {
        // Said once the system has answered; the surface outlives the page.
        surface->refreshPermissions([surface] {
            // Made when the answer comes, not when the button was clicked, because the language
            // may have changed in between. Whether access is granted is likewise read at that
            // moment.
            const SurfaceTexts now(std::nullopt, surface->config().language);
            surface->showNotice(
                now.key(surface->accessibilityTrusted() ? "系统权限正常" : "等待授予辅助功能权限"));
        });
    });
    buttons.addStretch(1);
}

void OverviewPage::addHotkeyTakenCard(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    const AppConfig& config = surface_.config();
    std::string explanation;
    // Either hotkey or both may be taken, and the explanations are joined in this order. The
    // separator is added just when the first one is present, and depends on the language, as
    // English needs a space between sentences.
    if (surface_.hotkeyTaken()) {
        explanation = HotkeyTakenTexts::explanation(config.hotkey, false, t);
    }
    if (surface_.paletteHotkeyTaken()) {
        explanation += (explanation.empty() ? "" : t.pair("", " ")) +
                       HotkeyTakenTexts::explanation(config.paletteHotkey, true, t);
    }
    QBoxLayout& buttons =
        addWarningCard(column, theme, "hotkeyTakenCard", "keyboard", t.pair("快捷键被占用", "Hotkey Taken"),
                       t.pair("未生效", "Not Bound"), explanation);
    ControlSurface* surface = &surface_;
    // One button serves both hotkeys, the main one first. The card is added just when at least one
    // is taken, so a main hotkey that is not taken means that it is the palette's. With both taken
    // the button records the main hotkey; once that is resolved, the next build points it at the
    // palette's.
    const bool palette = !surface_.hotkeyTaken();
    auto* record = addTo<GlimmetButton>(buttons, qstr(HotkeyTakenTexts::recordAnother(t)),
                                        GlimmetButtonStyle::primary, true);
    record->setObjectName(QStringLiteral("recordAnotherHotkey"));
    QObject::connect(record, &QAbstractButton::clicked, record,
                     [surface, palette] { surface->recordAnotherHotkey(palette); });
    buttons.addStretch(1);
}

void OverviewPage::addStatusCard(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    const AppConfig& config = surface_.config();
    const RuntimeMetrics& metrics = surface_.metrics();
    QBoxLayout& card = addCardColumn(column, 18, 14, 16, "statusCard");

    // The hotkey goes in as a ready label that already reflects whether it is taken. The summary
    // further down uses the same call, so the two places agree.
    const EngineStatus status =
        overviewEngineStatus(config.triggerMode, surface_.accessibilityTrusted(),
                             HotkeyTakenTexts::label(config.hotkey, surface_.hotkeyTaken(), t), t,
                             surface_.accessibilityBlockedBySession());
    QBoxLayout* statusLine = addRow(card, 8);
    QBoxLayout* statusLeft = addRow(*statusLine, 7);
    // The status names its colours by role and the theme resolves them here, which keeps the
    // choice of status independent of the theme.
    addTo<GlimmetStatusDot>(*statusLeft, surfaceColor(theme, status.dot), 6);
    addTo<SurfaceLabel>(*statusLeft, qstr(status.text), 12, QFont::DemiBold,
                        surfaceTextColor(theme, status.textColor))
        ->setObjectName(QStringLiteral("engineStatus"));
    statusLine->addStretch(1);
    // The text around the time is fixed at build time and captured by value: the clock widget
    // supplies just the time and has it wrapped by the callback. The number of enabled actions
    // therefore changes with a rebuild, not with the clock.
    const std::string uptimePrefix = t.key("运行时间") + " ";
    const std::string uptimeSuffix =
        " · " + t.key("已启用动作") + " " + std::to_string(surface_.enabledBuiltInActionCount());
    auto* uptime = addTo<GlimmetUptimeText>(*statusLine, surface_.uptimeClock(),
                                            [uptimePrefix, uptimeSuffix](const std::string& text) {
                                                return qstr(uptimePrefix + text + uptimeSuffix);
                                            });
    uptime->setFont(glimmetMonospacedFont(11.5));
    QPalette palette = uptime->palette();
    palette.setColor(QPalette::WindowText, theme.muted());
    uptime->setPalette(palette);

    // Mode row.
    QBoxLayout* modeRow = addRow(card, 14);
    auto* mark = addTo<QLabel>(*modeRow);
    const QPixmap image(QStringLiteral(":/glimmet/images/GlimmetMark-128.png"));
    // An image that could not be loaded is null; a drawn symbol then takes its place, so the row
    // keeps its shape.
    mark->setPixmap(image.isNull()
                        ? SymbolIcons::pixmap("sailboat.fill", SymbolWeight::semibold, 48, theme.teal())
                        : image.scaled(48 * 2, 48 * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    // The image was scaled to fit 96 by 96 and is shown in a 48 by 48 label, which leaves two
    // image pixels per logical one for a dense screen. Without scaled contents the label would
    // show just a part of it.
    mark->setScaledContents(true);
    mark->setFixedSize(48, 48);
    QBoxLayout* modeTexts = addColumn(*modeRow, 2);
    // Automatic is the default and the two other modes replace it, so a mode added later would be
    // shown as automatic until it gets a branch here.
    std::string modeTitle = t.key("自动弹出模式");
    if (config.triggerMode == TriggerMode::hotkeyOnly) {
        modeTitle = t.key("仅快捷键触发");
    } else if (config.triggerMode == TriggerMode::paused) {
        modeTitle = t.key("已暂停监听");
    }
    addTo<SurfaceLabel>(*modeTexts, qstr(modeTitle), 19, QFont::Bold, theme.inkStrong())
        ->setObjectName(QStringLiteral("modeTitle"));
    // Used in both languages of the summary: a limit of 5 reads "Up to 5 actions per row" in
    // English, followed by the display mode, the clipboard setting and the hotkey, separated by
    // dots.
    const std::string maxActions = std::to_string(config.maxVisibleActions);
    const std::string summary =
        t.pair("单行最多 " + maxActions + " 项动作", "Up to " + maxActions + " actions per row") + " · " +
        capsuleDisplayModeName(config.capsuleDisplayMode, t) + " · " +
        (config.clipboardProtectionEnabled ? t.pair("剪贴板自动还原", "Auto-restore clipboard")
                                           : t.key("剪贴板保护") + " " + t.key("关闭")) +
        " · " + t.pair("快捷键", "Hotkey") + " " +
        HotkeyTakenTexts::label(config.hotkey, surface_.hotkeyTaken(), t);
    addTo<SurfaceLabel>(*modeTexts, qstr(summary), 12, QFont::Normal, theme.muted(), false, true)
        ->setObjectName(QStringLiteral("capsuleSummary"));
    // Item 1 is the column of texts, after the mark at 0. It takes the spare width, so the summary
    // wraps as late as possible.
    modeRow->setStretch(1, 1);

    // Metrics.
    const std::array<std::pair<std::string, std::string>, 3> values{{
        {t.key("今日触发"), std::to_string(metrics.todayTriggerCount) + " " + t.key("次")},
        {t.key("平均响应"), overviewLatencyText(metrics.averageLatencyMs)},
        {t.key("剪贴板还原"), std::to_string(clipboardRestorePercent(metrics.clipboardRestoreSuccessCount,
                                                                     metrics.clipboardRestoreTotalCount)) +
                                  "%"},
    }};
    // The container holds the counters and then the curve: one above the other when narrow, side
    // by side otherwise. The counters form a row in each case.
    const bool narrow = metricsLayout_ == MetricsLayout::narrow;
    QBoxLayout* container =
        narrow ? addColumn(card, 12) : addRow(card, metricsLayout_ == MetricsLayout::wide ? 16 : 12);
    QBoxLayout* stack = addRow(*container, metricsLayout_ == MetricsLayout::wide
                                               ? 32
                                               : (metricsLayout_ == MetricsLayout::medium ? 20 : 24));
    // The position in the array becomes part of the object name: "metric.0" is today's count,
    // "metric.1" the latency and "metric.2" the restore percentage. Reordering the values renames
    // them.
    for (std::size_t i = 0; i < values.size(); ++i) {
        QBoxLayout* metric = addColumn(*stack, 2);
        addTo<SurfaceLabel>(*metric, qstr(values[i].first), 11, QFont::Normal, theme.muted());
        addTo<SurfaceLabel>(*metric, qstr(values[i].second), 17, QFont::DemiBold, theme.inkStrong(), true)
            ->setObjectName(QStringLiteral("metric.%1").arg(i));
    }
    // The stretch has a different job in each form. Narrow, it sits inside the counters' row and
    // keeps them at the left; otherwise it sits between the counters and the curve and pushes the
    // curve to the right edge, so it must be added before the curve.
    if (narrow) {
        stack->addStretch(1);
    } else {
        container->addStretch(1);
    }
    auto* sparkline = addTo<GlimmetSparkline>(*container, metrics.sparklineSamples);
    sparkline->setObjectName(QStringLiteral("sparkline"));
    if (metricsLayout_ == MetricsLayout::wide) {
        sparkline->setFixedSize(260, 68);
    } else if (metricsLayout_ == MetricsLayout::medium) {
        sparkline->setFixedSize(190, 64);
    } else {
        // Just the height is fixed here: under the counters the curve spreads over the card's
        // whole width.
        sparkline->setFixedHeight(60);
    }
    // Lines the foot of the curve up with the counters. The alignment is vertical alone, so it
    // does not stop the narrow curve from filling the width.
    container->setAlignment(sparkline, Qt::AlignBottom);
}

void OverviewPage::addQuickRows(QBoxLayout& column, const GlimmetTheme& theme) {
    QBoxLayout* rows = addColumn(column, 9);
    rows->setContentsMargins(8, 8, 8, 8);
    ControlSurface* surface = &surface_;
    // Numbers the rows in the order they are delivered, from "quickRow.0" on.
    int index = 0;
    for (const auto& content : overviewQuickRows(
             surface_.config(), surface_.enabledBuiltInActionCount(), surface_.remindersServiceState(),
             surface_.dictionaryServiceState(), texts(), surface_.actionAvailability().translate)) {
        // Copied out because the row's content lives no longer than this loop, while the click
        // comes later.
        const MainPage target = content.target;
        // The look is worked out from the hover state each time it is asked for, so the theme is
        // captured by value. Just the border differs: a translucent teal when hovered, the plain
        // line colour otherwise.
        auto* row = addTo<SurfaceRowButton>(
            *rows, 12,
            [theme](bool hovered) {
                return SurfaceRowButton::Look{theme.surface(),
                                              hovered ? withOpacity(theme.tealBright(), 0.45) : theme.line()};
            },
            [surface, target] { surface->selectPage(target); });
        row->setObjectName(QStringLiteral("quickRow.%1").arg(index++));
        QBoxLayout& line = row->layout();
        line.setContentsMargins(14, 11, 14, 11);
        line.setSpacing(10);
        // An active row gets a tinted tile with a teal symbol, an inactive one a subtle tile with
        // a muted symbol; both tests use the same flag and belong together.
        auto* tile = addTo<SurfacePlate>(line, content.isActive ? theme.tint() : theme.surfaceSubtle(),
                                         QColor(Qt::transparent), 8, 0);
        tile->setFixedSize(28, 28);
        addTo<SurfaceSymbol>(tile->layout(), content.symbol, 12.5, SymbolWeight::semibold,
                             content.isActive ? theme.tealInk() : theme.muted(), 28);
        addTo<SurfaceLabel>(line, qstr(content.title), 14, QFont::Medium, theme.inkStrong());
        addTo<GlimmetMonoTag>(line, qstr(content.tag), content.tagMuted);
        line.addStretch(1);
        // The line's spacing is 10, so adding 8 - 10 = -2 brings the least gap before the trailing
        // text down to 8. The stretch before it takes the rest of the width and keeps the trailing
        // text at the right.
        line.addSpacing(8 - 10);
        addTo<SurfaceLabel>(line, qstr(content.trailingText), 12.5, QFont::Medium,
                            surfaceTextColor(theme, content.trailingColor), true)
            ->setObjectName(QStringLiteral("trailing"));
        auto* chevron = addTo<SurfaceSymbol>(line, "chevron.right", 10, SymbolWeight::semibold,
                                             withOpacity(theme.subtle(), 0.65));
        (void)chevron;
        // Lets the mouse through to the row, so that hovering or clicking a label or symbol counts
        // as the row itself. The search goes through all depths and so reaches the symbol inside
        // the tile. It has to run after the last child is added, since a later one would not be
        // covered.
        for (QWidget* child : row->findChildren<QWidget*>()) {
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
    }
}

void OverviewPage::addSummary(QBoxLayout& column, const GlimmetTheme& theme) {
    const SurfaceTexts t = texts();
    const AppConfig& config = surface_.config();
    const std::string count = std::to_string(surface_.enabledBuiltInActionCount());
    const std::string maxActions = std::to_string(config.maxVisibleActions);
    // Each entry is a caption, a value and a detail line, in the order the loop below reads them.
    // With 4 actions enabled and a limit of 6, the first card reads "4 Active" and "Max 6/row ·
    // Context-aware" in English.
    const std::array<std::array<std::string, 3>, 3> cards{{
        {t.pair("动作胶囊", "Action Capsule"), t.pair(count + " 项已启用", count + " Active"),
         t.pair("单行最多 " + maxActions + " 项 · 强语境自动前置",
                "Max " + maxActions + "/row · Context-aware")},
        {t.key("剪贴板保护"),
         config.clipboardProtectionEnabled ? t.pair("自动还原", "Auto-Restore")
                                           : t.pair("已关闭", "Disabled"),
         t.pair("划词取词后无损恢复原剪贴板", "Restores original clipboard seamlessly")},
        {t.pair("胶囊样式", "Capsule Style"), capsuleSkinName(config.capsuleSkin, t),
         capsuleDisplayModeName(config.capsuleDisplayMode, t) + " · " +
             capsuleSizeName(config.capsuleSize, t)},
    }};
    QBoxLayout* grid = addRow(column, 12);
    for (std::size_t i = 0; i < cards.size(); ++i) {
        auto* card = addTo<GlimmetCard>(*grid, false, 15, 12);
        card->setObjectName(QStringLiteral("summaryCard.%1").arg(i));
        // Owned here until it is filled, then moved into the card at the end of the loop; its
        // layout belongs to it from construction on.
        auto body = std::make_unique<QWidget>();
        QVBoxLayout& inner = *std::make_unique<QVBoxLayout>(body.get()).release();
        inner.setContentsMargins(0, 0, 0, 0);
        inner.setSpacing(0);
        addTo<SurfaceLabel>(inner, qstr(cards[i][0]), 11.5, QFont::Normal, theme.muted());
        auto* value = addTo<SurfaceLabel>(inner, qstr(cards[i][1]), 16, QFont::DemiBold, theme.inkStrong());
        // The column's spacing is 0, so these margins alone set the value apart: 4 below the
        // caption and 3 above the detail.
        value->setContentsMargins(0, 4, 0, 3);
        value->setObjectName(QStringLiteral("summaryValue"));
        // Whole, on as many lines as the column needs: the three columns stay equal in a narrow
        // window and the longer English line is never cut.
        addTo<SurfaceLabel>(inner, qstr(cards[i][2]), 10.5, QFont::Normal, theme.subtle(), true, true)
            ->setObjectName(QStringLiteral("summaryDetail"));
        card->setContent(std::move(body));
        // The same factor for each card shares the width evenly. The index matches the card
        // because the row holds nothing else; a widget put in before the cards would shift it.
        grid->setStretch(static_cast<int>(i), 1);
    }
}

}  // namespace glimmet
