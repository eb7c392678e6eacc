/*
 * Shows the in-memory log entries as a page with a header, filter chips and a list, and lets a
 * person copy or clear them. The page is not updated piece by piece: signals from the surface and
 * changes of a filter ask for a rebuild, and build() makes the whole widget tree anew from the
 * surface and model_. Filters live in model_ rather than in the widgets, so they outlast a
 * rebuild. Clicks go through the public methods, which change the model or the surface first and
 * then ask for the rebuild.
 */
#include "app/pages/LogsPage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollArea>

#include "app/localization/Localization.h"
#include "app/ui/ChipsBar.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;

// The channels run from 0 to 255, but alpha is a fraction from 0 to 1.
QColor logsRgb(int r, int g, int b, double alpha = 1.0) {
    QColor color(r, g, b);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// Colours of this page that do not come from the theme; amber and red are the same in light and
// dark.
struct LogsColors {
    QColor heading, line, chipBorder, chipFill, amber, red, warningText;

    explicit LogsColors(const GlimmetTheme& theme) {
        const bool dark = theme.isDark();
        heading = dark ? logsRgb(255, 255, 255) : logsRgb(18, 55, 71);
        line = dark ? logsRgb(200, 232, 236, 0.1) : logsRgb(18, 55, 71, 0.1);
        chipBorder = dark ? logsRgb(200, 232, 236, 0.14) : logsRgb(213, 228, 225);
        chipFill = dark ? logsRgb(21, 34, 41) : logsRgb(255, 255, 255);
        amber = logsRgb(245, 158, 11);
        red = logsRgb(229, 72, 77);
        warningText = dark ? QColor::fromRgbF(0.99F, 0.84F, 0.48F) : QColor::fromRgbF(0.56F, 0.34F, 0.02F);
    }
};

struct LevelStyle {
    QColor badgeText, badgeFill, message, rowBackground;
};

// Gives the colours of one row. Debug and info rows have a transparent background, which LogsFill
// leaves unpainted; warnings and errors get a faint wash of their badge colour, stronger in the
// dark theme.
LevelStyle levelStyle(LogLevel level, const GlimmetTheme& theme) {
    const LogsColors c(theme);
    const bool dark = theme.isDark();
    switch (level) {
        case LogLevel::debug:
            return {theme.subtle(), theme.surfaceSubtle(), theme.muted(), Qt::transparent};
        case LogLevel::info:
            return {theme.tealInk(), theme.tint(), theme.ink(), Qt::transparent};
        case LogLevel::warning:
            return {c.amber, withOpacity(c.amber, dark ? 0.2 : 0.14), c.warningText,
                    withOpacity(c.amber, dark ? 0.06 : 0.03)};
        case LogLevel::error:
            return {c.red, withOpacity(c.red, dark ? 0.22 : 0.14), c.red,
                    withOpacity(c.red, dark ? 0.08 : 0.04)};
    }
    // Reached only by a value outside the listed levels. Without a default case the compiler can
    // warn when a new level has no style.
    return {};
}

// A flat fill behind its children.
class LogsFill final : public QWidget {
  public:
    explicit LogsFill(QColor color) : color_(color) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        // A fully transparent fill needs no painter, which spares most work for plain rows.
        if (color_.alpha() > 0) {
            // The temporary painter ends with this statement, so it is closed before the handler
            // returns.
            QPainter(this).fillRect(rect(), color_);
        }
    }

  private:
    QColor color_;
};

// Installs a layout on the widget, which then owns it. The margins start at zero instead of the
// style's default, so callers that want room set it afterwards.
QBoxLayout& fillLayout(QWidget& widget, QBoxLayout::Direction direction, int spacing) {
    QBoxLayout& layout = *std::make_unique<QBoxLayout>(direction, &widget).release();
    layout.setContentsMargins(0, 0, 0, 0);
    layout.setSpacing(spacing);
    return layout;
}

}  // namespace

LogsPage::LogsPage(ControlSurface& surface, QWidget* parent) : RebuildingView(parent), surface_(surface) {
    setObjectName(QStringLiteral("page.logs"));
    connect(&surface_, &ControlSurface::logEntriesChanged, this, &LogsPage::scheduleRebuild);
    // The page also reads the language and the engine's activity from the surface, so a change of
    // state rebuilds it just as new entries do.
    connect(&surface_, &ControlSurface::stateChanged, this, &LogsPage::scheduleRebuild);
    // Asked for before the first build; entries that come later arrive through logEntriesChanged.
    surface_.refreshLogs();
    rebuildNow();
}

bool LogsPage::isChinese() const {
    return isChineseLanguage(surface_.config().language);
}

// Looks the language up at each call, so a rebuild after a language change shows the other text.
// Both arguments must be UTF-8.
QString LogsPage::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(isChinese() ? chinese : english);
}

// An empty category stands for all of them.
void LogsPage::selectCategory(std::optional<MemoryLogRing::LogCategory> category) {
    model_.selectedCategory = category;
    scheduleRebuild();
}

void LogsPage::setLevelFilter(LogLevelFilter filter) {
    model_.levelFilter = filter;
    scheduleRebuild();
}

void LogsPage::resetFilters() {
    model_.resetFilters();
    scheduleRebuild();
}

// Rebuilds at once rather than by schedule, so the row times are already in the new zone when this
// returns.
void LogsPage::setTimeZone(const QTimeZone& zone) {
    timeZone_ = zone;
    rebuildNow();
}

void LogsPage::copyAllLogs() {
    // The export comes from the surface and knows nothing of the filters here, so a filtered page
    // still copies beyond what it shows. With nothing to export, the clipboard keeps its content
    // and no notice appears.
    const std::string exported = surface_.exportLogsText();
    if (exported.empty()) {
        return;
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(exported));
    surface_.showNotice(text("已复制全部日志", "Copied all logs").toStdString());
}

void LogsPage::clearAllLogs() {
    surface_.clearLogs();
    surface_.showNotice(text("已清空内存日志", "Cleared in-memory logs").toStdString());
    scheduleRebuild();
}

std::unique_ptr<QWidget> LogsPage::build() {
    const GlimmetTheme theme = glimmetTheme(*this);
    // Filtered once and handed on, so the count in the header and the rows in the list agree.
    const auto entries = model_.filtered(surface_.logEntries());
    auto page = std::make_unique<LogsFill>(theme.canvas());
    QBoxLayout& column = fillLayout(*page, QBoxLayout::TopToBottom, 16);
    column.setContentsMargins(28, 24, 28, 24);
    addHeader(column, theme, entries.size());
    addFilterBar(column, theme);
    // Added last: the card takes the height that the header and filter bar leave.
    addListCard(column, theme, entries);
    return page;
}

// The number shown is the count after filtering, while the buttons look at the whole log.
void LogsPage::addHeader(QBoxLayout& column, const GlimmetTheme& theme, std::size_t shown) {
    const LogsColors colors(theme);
    QBoxLayout* header = addRow(column, 16);
    QBoxLayout* titles = addColumn(*header, 4);
    QBoxLayout* titleRow = addRow(*titles, 8);
    auto* title =
        addTo<SurfaceLabel>(*titleRow, text("执行日志", "Execution Logs"), 22, QFont::Bold, colors.heading);
    // Changes a copy of the title's font, so the size and weight set above stay as they are.
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(font);
    auto* tag =
        addTo<GlimmetMonoTag>(*titleRow, LogsPageModel::countTag(shown, surface_.logCapacity()), true);
    tag->setObjectName(QStringLiteral("logs.countTag"));
    titleRow->addStretch(1);
    // The 300 in this text is fixed, whereas the tag above asks the surface for its capacity; a
    // change of capacity needs both languages edited here.
    addTo<SurfaceLabel>(
        *titles,
        text("所有记录仅保留在本机内存中（最多 300 条，严格脱敏，绝不落盘选区正文）。",
             "All entries stay strictly in local memory (up to 300 sanitized entries; selected "
             "text is never written to disk)."),
        12.5, QFont::Normal, theme.muted(), false, true);
    header->addSpacing(12);
    QBoxLayout* buttons = addRow(*header, 8);
    buttons->setAlignment(Qt::AlignTop);
    // Taken from the unfiltered entries, so copying and clearing stay possible when a filter hides
    // every row.
    const bool empty = surface_.logEntries().empty();
    auto* copy =
        addTo<GlimmetButton>(*buttons, text("复制日志", "Copy Logs"), GlimmetButtonStyle::quiet, true);
    copy->setObjectName(QStringLiteral("logs.copy"));
    copy->setIcon(SymbolIcons::icon("doc.on.doc", SymbolWeight::medium, 11, theme.inkStrong()));
    copy->setEnabled(!empty);
    connect(copy, &QAbstractButton::clicked, this, &LogsPage::copyAllLogs);
    auto* clear = addTo<GlimmetButton>(*buttons, text("清空", "Clear"), GlimmetButtonStyle::quiet, true);
    clear->setObjectName(QStringLiteral("logs.clear"));
    clear->setDestructive(true);
    clear->setIcon(SymbolIcons::icon("trash", SymbolWeight::medium, 11, theme.danger()));
    clear->setEnabled(!empty);
    connect(clear, &QAbstractButton::clicked, this, &LogsPage::clearAllLogs);
}

void LogsPage::addFilterBar(QBoxLayout& column, const GlimmetTheme& theme) {
    const LogsColors colors(theme);
    // The chips wrap onto further lines rather than scroll: a row scrolled sideways without
    // indicators cannot be reached with a mouse wheel, and every chip stays whole at any width.
    auto chips = std::make_unique<QWidget>();
    chips->setObjectName(QStringLiteral("logs.chips"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets the parent layout ask how high the chips are at a given width, since the height grows
    // when they wrap.
    policy.setHeightForWidth(true);
    chips->setSizePolicy(policy);
    FlowLayout& row = *std::make_unique<FlowLayout>(6, 6, Qt::AlignVCenter, chips.get()).release();
    row.setContentsMargins(0, 1, 0, 1);

    const auto addChip = [&](const QString& title, bool selected, const QString& name, auto action) {
        // The look can be asked for after this function has returned, so the theme and colours are
        // captured by value; the theme is a reference here, and the capture copies the object. The
        // argument is ignored, so selection alone decides the colours.
        auto look = [selected, theme, colors](bool) {
            return SurfaceRowButton::Look{selected ? theme.tint() : colors.chipFill,
                                          selected ? theme.tealBright() : colors.chipBorder};
        };
        auto chip = std::make_unique<SurfaceRowButton>(8, look, action);
        chip->setObjectName(name);
        chip->setCheckable(true);
        // Each build sets the mark from the model, so a chip does not have to keep track of the
        // others.
        chip->setChecked(selected);
        chip->layout().setContentsMargins(10, 5, 10, 5);
        auto* label =
            addTo<SurfaceLabel>(chip->layout(), title, 11.5, selected ? QFont::DemiBold : QFont::Medium,
                                selected ? theme.tealInk() : theme.muted());
        // One height for Latin and CJK titles alike.
        keepLineHeight(*label);
        row.addWidget(chip.release());
    };
    addChip(text("全部", "All"), !model_.selectedCategory, QStringLiteral("logs.chip.all"),
            [this] { selectCategory(std::nullopt); });
    for (const auto category : allCases<MemoryLogRing::LogCategory>()) {
        // Comparing the optional with a category is false while it is empty, so with no category
        // chosen only the first chip is marked.
        addChip(LogsPageModel::chipTitle(category, isChinese()), model_.selectedCategory == category,
                QStringLiteral("logs.chip.") + QString::fromLatin1(rawValue(category).data()),
                [this, category] { selectCategory(category); });
    }

    // Copied into a local so that the title function needs no pointer to the page.
    const bool chinese = isChinese();
    auto pill = std::make_unique<GlimmetModePill<LogLevelFilter>>(
        std::vector<LogLevelFilter>{LogLevelFilter::all, LogLevelFilter::warningPlus}, model_.levelFilter,
        [chinese](const LogLevelFilter& f) {
            return f == LogLevelFilter::all ? QString::fromUtf8(chinese ? "全部" : "All")
                                            : QStringLiteral("Warning+");
        });
    pill->setObjectName(QStringLiteral("logs.levelPill"));
    pill->setOnChange([this](const LogLevelFilter& f) { setLevelFilter(f); });
    // The chips stay one row beside the pill, or one row above it where the two do not fit side by
    // side: never a chip or two on a line of their own beside it.
    auto* bar = addTo<ChipsBar>(column, *chips.release(), *pill.release());
    bar->setObjectName(QStringLiteral("logs.filterBar"));
}

void LogsPage::addListCard(QBoxLayout& column, const GlimmetTheme& theme,
                           const std::vector<MemoryLogRing::LogEntry>& entries) {
    const LogsColors colors(theme);
    auto* card = addTo<GlimmetCard>(column, false, 0, 12);
    // Never selected, so no shadow: its edge lines up with the header and the chips.
    card->setHorizontalRoom(0);
    // The card alone in the column has a stretch, so spare height goes to the list.
    column.setStretchFactor(card, 1);
    auto body = std::make_unique<QWidget>();
    QBoxLayout& stack = fillLayout(*body, QBoxLayout::TopToBottom, 0);

    auto* strip = addTo<LogsFill>(stack, withOpacity(theme.surfaceSubtle(), theme.isDark() ? 0.7 : 0.65));
    QBoxLayout& stripRow = fillLayout(*strip, QBoxLayout::LeftToRight, 8);
    stripRow.setContentsMargins(14, 9, 14, 9);
    QBoxLayout* live = addRow(stripRow, 6);
    // The colour is fixed when the page is built; the rebuild on stateChanged is what brings it up
    // to date.
    auto* dot =
        addTo<GlimmetStatusDot>(*live, surface_.isEngineActive() ? theme.tealBright() : theme.subtle(), 6);
    dot->setObjectName(QStringLiteral("logs.consoleDot"));
    addTo<SurfaceLabel>(*live, text("实时诊断控制台", "Live Diagnostic Console"), 11.5, QFont::DemiBold,
                        colors.heading);
    stripRow.addStretch(1);
    QBoxLayout* privacy = addRow(stripRow, 5);
    addTo<SurfaceSymbol>(*privacy, "lock.shield", 10.5, SymbolWeight::regular, theme.subtle());
    addTo<SurfaceLabel>(*privacy,
                        text("隐私保护：仅脱敏元数据，不落盘、不上传",
                             "Privacy-first: sanitized metadata only, never saved or uploaded"),
                        11, QFont::Normal, theme.subtle());

    auto* line = addTo<LogsFill>(stack, colors.line);
    line->setFixedHeight(1);

    // Decided by the filtered entries, so the empty state also stands in when the log has entries
    // but none match; makeEmptyState() tells the two cases apart.
    std::unique_ptr<QWidget> content = entries.empty() ? makeEmptyState(theme) : makeList(theme, entries);
    // Holds for the list and the empty state alike, so switching a filter cannot shrink the card
    // below this height.
    content->setMinimumHeight(340);
    stack.addWidget(content.release(), 1);
    // Moving the pointer leaves the widget and its layout where they are, so the content added
    // through the stack reference goes with it.
    card->setContent(std::move(body));
}

// Makes one row per entry in the order given, with a hairline between neighbours, inside a
// vertical scroll area.
std::unique_ptr<QWidget> LogsPage::makeList(const GlimmetTheme& theme,
                                            const std::vector<MemoryLogRing::LogEntry>& entries) const {
    const LogsColors colors(theme);
    auto scroll = std::make_unique<QScrollArea>();
    scroll->setObjectName(QStringLiteral("logs.list"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The list follows the width of the view, which lets long messages wrap; sideways scrolling is
    // off, so they could not be reached otherwise.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Clears the background of the scroll area and the list, so the card shows through. The washes
    // of the rows remain, because LogsFill paints them itself.
    scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto list = std::make_unique<QWidget>();
    QBoxLayout& rows = fillLayout(*list, QBoxLayout::TopToBottom, 0);
    rows.setContentsMargins(0, 6, 0, 6);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        const LevelStyle style = levelStyle(entry.level, theme);
        auto* row = addTo<LogsFill>(rows, style.rowBackground);
        row->setObjectName(QStringLiteral("logs.row"));
        QBoxLayout& cells = fillLayout(*row, QBoxLayout::LeftToRight, 8);
        cells.setContentsMargins(14, 6, 14, 6);
        cells.setAlignment(Qt::AlignTop);
        auto* time = addTo<SurfaceLabel>(cells, LogsPageModel::rowTime(entry.timestamp, timeZone_), 11.5,
                                         QFont::Medium, theme.teal(), true);
        time->setObjectName(QStringLiteral("logs.rowTime"));
        // Fixed widths here and on the badge line the columns up: each category label starts at 14
        // + 60 + 8 + 34 + 8 = 124.
        time->setFixedWidth(60);
        auto* badge = addTo<SurfacePlate>(cells, style.badgeFill, Qt::transparent, 4, 0);
        badge->setObjectName(QStringLiteral("logs.rowBadge"));
        badge->setFixedWidth(34);
        // One line tall beside the first line of a message that wraps.
        cells.setAlignment(badge, Qt::AlignTop);
        badge->layout().setContentsMargins(0, 2, 0, 2);
        auto* badgeText = addTo<SurfaceLabel>(badge->layout(), LogsPageModel::badgeText(entry.level), 10,
                                              QFont::Bold, style.badgeText, true);
        badgeText->setAlignment(Qt::AlignCenter);
        addTo<SurfaceLabel>(
            cells,
            QStringLiteral("[") + LogsPageModel::rowLabel(entry.category, isChinese()) + QStringLiteral("]"),
            11.5, QFont::Medium, theme.muted(), true);
        auto* message = addTo<SurfaceLabel>(cells, QString::fromStdString(entry.message), 12, QFont::Normal,
                                            style.message, true, true);
        message->setObjectName(QStringLiteral("logs.rowMessage"));
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // The message takes all the width left over by the other cells.
        cells.setStretchFactor(message, 1);
        // No line follows the last row: three entries get two separators.
        if (i + 1 < entries.size()) {
            QBoxLayout* separatorRow = addRow(rows, 0);
            // Indents the line by the left margin of the rows, so it starts where the time does.
            separatorRow->addSpacing(14);
            auto* separator = addTo<LogsFill>(*separatorRow, withOpacity(colors.line, 0.65));
            separator->setObjectName(QStringLiteral("logs.separator"));
            separator->setFixedHeight(1);
        }
    }
    // Takes up the spare height, so a few rows stay at the top instead of spreading out.
    rows.addStretch(1);
    // The scroll area takes ownership. The list already has its layout here, which Qt needs to
    // size it properly.
    scroll->setWidget(list.release());
    return scroll;
}

// Explains why there are no rows: either a filter hides them or nothing was logged. That one flag
// picks the symbol, both texts and whether a reset button appears.
std::unique_ptr<QWidget> LogsPage::makeEmptyState(const GlimmetTheme& theme) {
    const LogsColors colors(theme);
    const bool filtering = model_.isFiltering();
    auto empty = std::make_unique<QWidget>();
    empty->setObjectName(QStringLiteral("logs.empty"));
    QBoxLayout& stack = fillLayout(*empty, QBoxLayout::TopToBottom, 10);
    stack.setContentsMargins(24, 24, 24, 24);
    // Together with the equal stretch at the end, this centres the block vertically.
    stack.addStretch(1);
    auto* badge = addTo<SurfacePlate>(stack, theme.tint(), Qt::transparent, 24, 0);
    // Where the symbol takes 26 by 26, the margins make the plate 26 + 22 = 48 across, twice its
    // radius of 24, so it looks like a circle.
    badge->layout().setContentsMargins(11, 11, 11, 11);
    auto* symbol =
        addTo<SurfaceSymbol>(badge->layout(), filtering ? "line.3.horizontal.decrease.circle" : "terminal",
                             26, SymbolWeight::medium, theme.teal());
    symbol->setObjectName(
        QString::fromLatin1(filtering ? "logs.emptySymbol.filter" : "logs.emptySymbol.terminal"));
    stack.setAlignment(badge, Qt::AlignHCenter);
    auto* title =
        addTo<SurfaceLabel>(stack,
                            filtering ? text("当前筛选条件下无匹配日志", "No Logs Match Current Filter")
                                      : text("暂无日志记录", "No Log Entries Yet"),
                            14, QFont::DemiBold, colors.heading);
    title->setObjectName(QStringLiteral("logs.emptyTitle"));
    title->setAlignment(Qt::AlignCenter);
    // A row of its own: the wrapped lines get the width they are laid out at (up to 420, centred)
    // and the full height of those lines.
    QBoxLayout* hintRow = addRow(stack, 0);
    hintRow->addStretch(1);
    auto* hint = addTo<SurfaceLabel>(
        *hintRow,
        filtering ? text("请尝试切换日志分类或将级别切换为「全部」。",
                         "Try choosing another category or switching level filter to \"All\".")
                  : text("触发划词或执行动作后，诊断记录将实时显示在此处。",
                         "Trigger a text selection or run an action to see live diagnostic entries here."),
        12, QFont::Normal, theme.muted(), false, true);
    hint->setObjectName(QStringLiteral("logs.emptyHint"));
    hint->setAlignment(Qt::AlignCenter);
    hint->setMaximumWidth(420);
    // The hint far outweighs the stretches of 1 at its sides, so it takes nearly the whole row
    // until it meets its maximum. In a row 600 wide it gets 420 and each side 90; in one 300 wide
    // it gets about 294.
    hintRow->setStretchFactor(hint, 100);
    hintRow->addStretch(1);
    // Without an active filter there is nothing to reset, so the button is left out.
    if (filtering) {
        stack.addSpacing(2);
        auto* reset =
            addTo<GlimmetButton>(stack, text("重置筛选", "Reset Filters"), GlimmetButtonStyle::quiet, true);
        reset->setObjectName(QStringLiteral("logs.reset"));
        connect(reset, &QAbstractButton::clicked, this, &LogsPage::resetFilters);
        stack.setAlignment(reset, Qt::AlignHCenter);
    }
    stack.addStretch(1);
    return empty;
}

}  // namespace glimmet
