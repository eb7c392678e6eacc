// Draws every shared control, the symbol icons and the capsule skins in light and dark and in
// both interface languages, one PNG per sheet, so a person can look at them:
//   design_gallery OUTPUT_FOLDER
#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "app/localization/Localization.h"
#include "app/pages/MainWindow.h"
#include "app/panels/CapsuleSizeMetrics.h"
#include "app/panels/CapsuleSkinColors.h"
#include "app/platform/MemoryUserDefaults.h"
#include "app/platform/StandardUserDefaults.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetAppearanceBinding.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetSidebarTogglePill.h"
#include "app/ui/GlimmetSparkline.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/GlimmetWindowChrome.h"
#include "app/ui/SymbolIcons.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/PageShots.h"

namespace glimmet {
namespace {

// For each page style, main fills a GallerySheet through buildControls, opens the real main window
// over a fake control surface and makes a CapsuleSkinSheet, and saveGrab shows each window and
// writes its picture. The symbol sheets follow once per scheme, after the styles. GallerySheet is
// built from live widgets and has to be finished after its rows are added, since finish sizes the
// window to them. The two painted sheets take their state in the constructor and draw it in
// paintEvent, so a repaint gives the same picture. All the pictures go through the one ShotFolder
// in `run`, which also gives the exit code.
struct Texts {
    bool chinese;
    // Both wordings stand at the place of use and the flag picks one; the bytes are read as UTF-8,
    // which the Chinese literals need.
    QString pick(const char* zh, const char* en) const { return QString::fromUtf8(chinese ? zh : en); }
};

// A sheet: a canvas-coloured window holding rows of controls; owns every widget it shows.
class GallerySheet {
  public:
    GallerySheet() : layout_(&window_) {
        window_.setAutoFillBackground(true);
        layout_.setContentsMargins(20, 20, 20, 20);
        layout_.setSpacing(14);
    }

    // Builds the control, puts it in `into` and keeps ownership in widgets_. The returned
    // reference stays good when widgets_ grows, because the vector moves the pointers and not the
    // widgets. `into` must belong to this sheet's window, so that the layout makes the control a
    // child of that window.
    template <typename W, typename... Args>
    W& add(QLayout& into, Args&&... args) {
        auto widget = std::make_unique<W>(std::forward<Args>(args)...);
        W& ref = *widget;
        into.addWidget(widget.get());
        widgets_.push_back(std::move(widget));
        return ref;
    }

    // Adds a caption and, below it, an empty row for the caller to fill with add(). The row joins
    // layout_ before it is returned, so controls added later become children of window_ at once.
    QHBoxLayout& row(const QString& caption) {
        auto& label = add<QLabel>(layout_, caption);
        label.setFont(glimmetSystemFont(11, QFont::DemiBold));
        rows_.push_back(std::make_unique<QHBoxLayout>());
        QHBoxLayout& row = *rows_.back();
        row.setSpacing(10);
        // Aligned as a whole, the row keeps its own width at the left edge instead of being
        // stretched across the sheet with its controls spread out.
        row.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout_.addLayout(&row);
        return row;
    }

    // Call this once the rows are complete: adjustSize measures what is there, and a row added
    // later would not be counted.
    void finish(bool dark, const std::string& language) {
        glimmetAppearance(window_, dark ? AppearanceScheme::dark : AppearanceScheme::light, language,
                          SystemColorScheme::light, true);
        // The palette is read back after the appearance is applied, so only the Window colour is
        // replaced. That colour shows as the background because the constructor turned
        // autoFillBackground on.
        QPalette palette = window_.palette();
        palette.setColor(QPalette::Window, GlimmetTheme(dark).canvasWindowColor());
        window_.setPalette(palette);
        window_.adjustSize();
    }

    QWidget& window() { return window_; }

  private:
    // The order of these members matters. They are destroyed from the last to the first, so the
    // widgets and rows go before the layout and window that are their Qt parents. Each then leaves
    // its parent first, and the parent does not delete it a second time.
    QWidget window_;
    QVBoxLayout layout_;
    std::vector<std::unique_ptr<QHBoxLayout>> rows_;
    std::vector<std::unique_ptr<QWidget>> widgets_;
};

// Adds the rows from top to bottom, with the states a person cannot bring about in a still picture
// set by hand: selected, disabled, pressed and focused. References are kept only for controls that
// need a further call after add().
void buildControls(GallerySheet& sheet, const Texts& t) {
    auto& cards = sheet.row(t.pick("卡片", "Cards"));
    for (const bool selected : {false, true}) {
        auto& card = sheet.add<GlimmetCard>(cards, selected, 14, 12);
        auto content = std::make_unique<QLabel>(
            selected ? t.pick("已选中的卡片：翻译引擎", "Selected card: translation engine")
                     : t.pick("普通卡片：自定义动作", "Plain card: custom actions"));
        // The card takes over the label here, so the label is not in the sheet's widgets_ as the
        // other controls are.
        card.setContent(std::move(content));
        card.setMinimumWidth(260);
    }

    auto& pills = sheet.row(t.pick("模式切换", "Mode pill"));
    const std::vector<QString> modes{t.pick("自动", "Auto"), t.pick("仅快捷键", "Hotkey only"),
                                     t.pick("暂停", "Paused")};
    // The pill's values are already the words to show, so the function that turns a value into its
    // label returns it unchanged.
    auto label = [](const QString& s) { return s; };
    sheet.add<GlimmetModePill<QString>>(pills, modes, modes[1], label);
    auto& disabledPill = sheet.add<GlimmetModePill<QString>>(pills, modes, modes[0], label);
    disabledPill.setEnabled(false);

    auto& toggles = sheet.row(t.pick("侧栏开关", "Sidebar toggle pill"));
    auto& on =
        sheet.add<GlimmetSidebarTogglePill>(toggles, t.pick("划词已开启", "Selection on"), true, [] {});
    auto& off = sheet.add<GlimmetSidebarTogglePill>(toggles, t.pick("已暂停", "Paused"), false, [] {});
    auto& disabledToggle =
        sheet.add<GlimmetSidebarTogglePill>(toggles, t.pick("不可用", "Unavailable"), true, [] {});
    disabledToggle.setEnabled(false);
    // The casts give the list one element type, QWidget*. The shared width makes the three pills
    // comparable whatever the length of their text, in either language.
    for (QWidget* w :
         {static_cast<QWidget*>(&on), static_cast<QWidget*>(&off), static_cast<QWidget*>(&disabledToggle)}) {
        w->setFixedWidth(170);
    }

    auto& badges = sheet.row(t.pick("状态点、徽标与标签", "Dots, badges and tags"));
    sheet.add<GlimmetStatusDot>(badges, GlimmetTheme::light().tealBright(), 8);
    sheet.add<GlimmetStatusDot>(badges, GlimmetTheme::light().warning(), 8);
    sheet.add<GlimmetBadge>(badges, t.pick("运行中", "Running"), false, true);
    sheet.add<GlimmetBadge>(badges, t.pick("已停用", "Disabled"), true, true);
    sheet.add<GlimmetBadge>(badges, QStringLiteral("AI"), false, false);
    sheet.add<GlimmetMonoTag>(badges, QStringLiteral("Alt+Space"));
    sheet.add<GlimmetMonoTag>(badges, QStringLiteral("v0.1.0"), true);

    auto& switches =
        sheet.row(t.pick("开关", "Switches") + QStringLiteral(" (") + QString::fromStdString(L("开启")) +
                  QStringLiteral(" / ") + QString::fromStdString(L("关闭")) + QStringLiteral(")"));
    sheet.add<GlimmetSwitch>(switches, true);
    sheet.add<GlimmetSwitch>(switches, false);
    auto& disabledOn = sheet.add<GlimmetSwitch>(switches, true);
    disabledOn.setEnabled(false);
    auto& disabledOff = sheet.add<GlimmetSwitch>(switches, false);
    disabledOff.setEnabled(false);

    auto& lines = sheet.row(t.pick("活动曲线", "Sparkline"));
    // Three cases for the curve: no samples at all, ten ordinary ones, and two samples of which
    // one is below zero. The fixed size gives the empty one the same box as the others.
    for (const std::vector<std::int64_t>& samples :
         {std::vector<std::int64_t>{}, std::vector<std::int64_t>{2, 5, 3, 9, 4, 12, 7, 8, 15, 6},
          std::vector<std::int64_t>{-3, 6}}) {
        auto& sparkline = sheet.add<GlimmetSparkline>(lines, samples);
        sparkline.setFixedSize(150, 48);
    }

    auto& buttons = sheet.row(t.pick("按钮", "Buttons"));
    sheet.add<GlimmetButton>(buttons, t.pick("保存设置", "Save Settings"), GlimmetButtonStyle::primary);
    auto& focused = sheet.add<GlimmetButton>(buttons, t.pick("测试连接 (焦点)", "Test Connection (focus)"),
                                             GlimmetButtonStyle::quiet);
    // saveGrab looks for a child of this name and gives it the keyboard focus before the picture
    // is taken. Rename it in both places or the focused state is lost, without any error.
    focused.setObjectName(QStringLiteral("focused"));
    sheet.add<GlimmetButton>(buttons, t.pick("导出", "Export"), GlimmetButtonStyle::primary, true);
    sheet.add<GlimmetButton>(buttons, t.pick("取消", "Cancel"), GlimmetButtonStyle::quiet, true);
    auto& pressed = sheet.add<GlimmetButton>(buttons, t.pick("按下", "Pressed"), GlimmetButtonStyle::primary);
    // Holds the button in its pressed state without a mouse press.
    pressed.setDown(true);

    auto& more = sheet.row(t.pick("危险与停用按钮", "Destructive and disabled buttons"));
    auto& deletePrimary =
        sheet.add<GlimmetButton>(more, t.pick("删除全部", "Delete All"), GlimmetButtonStyle::primary);
    deletePrimary.setDestructive(true);
    auto& deleteQuiet =
        sheet.add<GlimmetButton>(more, t.pick("恢复默认", "Reset"), GlimmetButtonStyle::quiet);
    deleteQuiet.setDestructive(true);
    auto& disabledPrimary =
        sheet.add<GlimmetButton>(more, t.pick("检查更新", "Check Now"), GlimmetButtonStyle::primary);
    disabledPrimary.setEnabled(false);
    auto& disabledQuiet =
        sheet.add<GlimmetButton>(more, t.pick("打开日志", "Open Logs"), GlimmetButtonStyle::quiet);
    disabledQuiet.setEnabled(false);
}

// Every mapped symbol (and an unknown one) in the ink colour, regular and filled, with its name.
class SymbolSheet final : public QWidget {
  public:
    // Sizes the sheet to the names, rounding the rows up so that a last, partly filled row has
    // room. With 13 names, (13 + 5) / 6 gives 3 rows, so the sheet is 6 * 190 + 20 = 1160 wide and
    // 3 * 40 + 20 = 140 high.
    explicit SymbolSheet(bool dark) : theme_(dark) {
        names_ = SymbolIcons::knownNames();
        // Shows what SymbolIcons draws for a name it does not know. names_ holds views, not
        // copies, so a name added here must outlive the sheet, as a literal does.
        names_.push_back("no.such.symbol");
        resize(columns * cellWidth + 20,
               static_cast<int>((names_.size() + columns - 1) / columns) * cellHeight + 20);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), theme_.canvas());
        painter.setFont(glimmetSystemFont(9));
        for (std::size_t i = 0; i < names_.size(); ++i) {
            // Cells fill from left to right, then down. The eighth name, i = 7, is in column 1 of
            // row 1, so its corner is at 10 + 190 = 200 and 10 + 40 = 50.
            const int x = 10 + static_cast<int>(i % columns) * cellWidth;
            const int y = 10 + static_cast<int>(i / columns) * cellHeight;
            const std::string name(names_[i]);
            // Three icons stand side by side, 24 apart at a size of 18: regular, bold, then the
            // ".fill" symbol in teal. The name goes below them, from y + 20 to y + 34, inside the
            // cell's 40.
            painter.drawPixmap(
                x, y,
                SymbolIcons::pixmap(name, SymbolWeight::regular, 18, theme_.ink(), devicePixelRatioF()));
            painter.drawPixmap(
                x + 24, y,
                SymbolIcons::pixmap(name, SymbolWeight::bold, 18, theme_.ink(), devicePixelRatioF()));
            painter.drawPixmap(x + 48, y,
                               SymbolIcons::pixmap(name + ".fill", SymbolWeight::regular, 18, theme_.teal(),
                                                   devicePixelRatioF()));
            painter.setPen(theme_.muted());
            painter.drawText(QRect(x, y + 20, cellWidth - 4, 14), Qt::AlignLeft | Qt::AlignVCenter,
                             QString::fromStdString(name));
        }
    }

  private:
    static constexpr int columns = 6;
    static constexpr int cellWidth = 190;
    static constexpr int cellHeight = 40;
    GlimmetTheme theme_;
    std::vector<std::string_view> names_;
};

// A rough capsule per resolved skin and size, to see the skin tables' colours together (the real
// capsule views draw these; here only the body, border, highlight, arrow, labels and icons).
class CapsuleSkinSheet final : public QWidget {
  public:
    CapsuleSkinSheet(SystemColorScheme scheme, bool chinese) : scheme_(scheme), chinese_(chinese) {
        // Room for three skins across and three sizes down, 940 by 310. These threes are not taken
        // from the enums: a fourth skin would start at x = 920 and a fourth size at y = 290,
        // mostly off the sheet, so enlarge this when a case is added.
        resize(3 * 300 + 40, 3 * 90 + 40);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const bool dark = scheme_ == SystemColorScheme::dark;
        painter.fillRect(rect(), dark ? QColor(40, 42, 48) : QColor(236, 238, 242));
        int column = 0;
        for (const ResolvedCapsuleSkin skin : allCases<ResolvedCapsuleSkin>()) {
            int row = 0;
            for (const CapsuleSize size : allCases<CapsuleSize>()) {
                // The arrow points up in the even rows and down in the odd ones, so both
                // directions appear for each skin, though not for each size.
                paintCapsule(painter, QPointF(20 + column * 300, 20 + row * 90), skin, size, row % 2 == 0);
                ++row;
            }
            ++column;
        }
    }

  private:
    // Measures the texts first, as the body's size depends on them, then paints from back to
    // front: shadow, body, highlight, border, arrow and last the buttons. `origin` is the top left
    // corner of the space for the capsule, arrow included when it points up.
    void paintCapsule(QPainter& painter, QPointF origin, ResolvedCapsuleSkin skin, CapsuleSize size,
                      bool arrowUp) {
        const auto colors = CapsuleSkinColors::of(skin, scheme_);
        const auto metrics = CapsuleSizeMetrics::of(size);
        const std::vector<std::pair<const char*, QString>> buttons{
            {"doc.on.doc", chinese_ ? QStringLiteral("拷贝") : QStringLiteral("Copy")},
            {"translate", chinese_ ? QStringLiteral("翻译") : QStringLiteral("Translate")},
            {"sparkles", chinese_ ? QStringLiteral("问 AI") : QStringLiteral("Ask AI")},
        };
        const QFont font = glimmetSystemFont(metrics.fontSize, QFont::Medium);
        const QFontMetricsF fm(font);
        double width = 2 * metrics.capsuleHorizontalPadding;
        for (const auto& button : buttons) {
            // These terms must match buttonWidth in the drawing loop below, or the buttons would
            // not fit the body. The extra 1 is the width of a divider.
            width += 2 * metrics.buttonHorizontalPadding + metrics.iconSize + metrics.buttonSpacing +
                     fm.horizontalAdvance(button.second) + 1;
        }
        const double height =
            fm.height() + 2 * metrics.buttonVerticalPadding + 2 * metrics.capsuleVerticalPadding;
        // With the arrow up, the body moves down by the arrow's height, so the tip and not the
        // body touches origin's y. With the arrow down, the body starts at origin and the tip
        // hangs below it.
        const QRectF body(origin + QPointF(0, arrowUp ? CapsuleFrameMetrics::arrowHeight : 0),
                          QSizeF(width, height));
        const QPainterPath shape = capsulePath(body);

        // The arrow is two slanted sides from base to tip, left open at the base. Filling closes
        // it, but the outline drawn later follows only the two sides, so no line crosses where it
        // meets the body. The base corners lie arrowOverlap inside the body, which leaves no gap.
        QPainterPath arrow;
        const double ax = body.left() + CapsuleFrameMetrics::arrowEdgeInset + 10;
        const double aw = metrics.arrowWidth / 2;
        if (arrowUp) {
            arrow.moveTo(ax - aw, body.top() + CapsuleFrameMetrics::arrowOverlap);
            arrow.lineTo(ax, body.top() - CapsuleFrameMetrics::arrowHeight);
            arrow.lineTo(ax + aw, body.top() + CapsuleFrameMetrics::arrowOverlap);
        } else {
            arrow.moveTo(ax - aw, body.bottom() - CapsuleFrameMetrics::arrowOverlap);
            arrow.lineTo(ax, body.bottom() + CapsuleFrameMetrics::arrowHeight);
            arrow.lineTo(ax + aw, body.bottom() - CapsuleFrameMetrics::arrowOverlap);
        }
        // Body and arrow are joined into one shape for the shadow, so they cast a single one. It
        // comes first because the body has to cover its inner part.
        paintSoftShadow(painter, shape.united(arrow), colors.shadow.color, colors.shadow.radius,
                        colors.shadow.offset);

        QLinearGradient fill = colors.bodyFillIsDiagonal ? QLinearGradient(body.topLeft(), body.bottomRight())
                                                         : QLinearGradient(body.topLeft(), body.bottomLeft());
        fill.setColorAt(0, colors.bodyFill.start);
        fill.setColorAt(1, colors.bodyFill.end);
        painter.fillPath(shape, fill);
        // The highlight fades from white at the top to nothing at half height. Past its end a
        // gradient keeps its last colour, here fully transparent, so the lower half of the line
        // does not show.
        QLinearGradient highlight(body.topLeft(), QPointF(body.left(), body.center().y()));
        highlight.setColorAt(0, withOpacity(Qt::white, colors.innerHighlightOpacity));
        highlight.setColorAt(1, withOpacity(Qt::white, 0));
        painter.setPen(QPen(QBrush(highlight), 1));
        // The later drawPath calls rely on this too: with a brush set, they would fill the shapes
        // as well as outline them.
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(capsulePath(body.adjusted(0.75, 0.75, -0.75, -0.75)));
        QLinearGradient border(body.topLeft(), body.bottomLeft());
        border.setColorAt(0, colors.border.start);
        border.setColorAt(1, colors.border.end);
        // The pen is 2 wide and centred on the edge, and the clip cuts off the outer half, leaving
        // a border 1 wide inside the body. restore() must come before the arrow, which lies mostly
        // outside this clip.
        painter.save();
        painter.setClipPath(shape);
        painter.setPen(QPen(QBrush(border), 2));
        painter.drawPath(shape);
        painter.restore();
        // Painted after the border, so the arrow's overlapping base hides the border line where
        // the two meet.
        painter.fillPath(arrow, colors.arrowFill(arrowUp));
        painter.setPen(QPen(colors.arrowOutline, 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(arrow);

        double x = body.left() + metrics.capsuleHorizontalPadding;
        painter.setFont(font);
        // `x` is the left edge of the current button and moves on by its width, plus 1 for a
        // divider after each but the last. `cx` runs inside the button, from the icon to the text.
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            const auto& [symbol, title] = buttons[i];
            const double buttonWidth = 2 * metrics.buttonHorizontalPadding + metrics.iconSize +
                                       metrics.buttonSpacing + fm.horizontalAdvance(title);
            if (i == 1) {  // a hovered button
                // The hover shape is 1 narrower than the button on each side, which keeps it off
                // the dividers.
                painter.fillPath(
                    capsulePath(QRectF(x + 1, body.top() + metrics.capsuleVerticalPadding, buttonWidth - 2,
                                       body.height() - 2 * metrics.capsuleVerticalPadding)),
                    colors.hoverFill);
            }
            double cx = x + metrics.buttonHorizontalPadding;
            const QColor ink = i == 2 ? colors.askAITint : colors.label;
            painter.drawPixmap(QPointF(cx, body.center().y() - metrics.iconSize / 2),
                               SymbolIcons::pixmap(symbol, SymbolWeight::medium, metrics.iconSize, ink,
                                                   devicePixelRatioF()));
            cx += metrics.iconSize + metrics.buttonSpacing;
            painter.setPen(ink);
            painter.drawText(QRectF(cx, body.top(), fm.horizontalAdvance(title) + 2, body.height()),
                             Qt::AlignVCenter, title);
            x += buttonWidth;
            if (i + 1 < buttons.size()) {
                painter.fillRect(
                    QRectF(x, body.center().y() - metrics.dividerHeight / 2, 1, metrics.dividerHeight),
                    colors.divider);
                x += 1;
            }
        }
    }

    SystemColorScheme scheme_;
    bool chinese_;
};

// Shows the widget and lets Qt handle the pending events before the grab. The window is activated
// first because a widget has the keyboard focus only in an active window. Sheets without a child
// named "focused" skip that step.
bool saveGrab(shots::ShotFolder& folder, QWidget& widget, const QString& name) {
    widget.show();
    widget.activateWindow();
    QApplication::processEvents();
    if (auto* focused = widget.findChild<QWidget*>(QStringLiteral("focused"))) {
        // The focus is given as if by the Tab key, for controls that mark only keyboard focus. The
        // events are then processed again so that the change is painted.
        focused->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    return folder.grab(widget, name);
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    using namespace glimmet;
    QApplication app(argc, argv);
    shots::PageShotRun run(argc, argv);
    run.forEachStyle([&](const shots::PageStyle& style) {
        const auto& [language, dark, suffix, monitor, state] = style;
        const Texts texts{language == "zh-Hans"};
        // The windows of one style are locals of this call and are gone before the next style
        // starts.
        GallerySheet sheet;
        buildControls(sheet, texts);
        sheet.finish(dark, language);
        saveGrab(run.folder, sheet.window(), QStringLiteral("controls-%1.png").arg(suffix));
        VirtualScheduler scheduler;
        GlimmetWindowChrome chrome(scheduler);
        testing_support::FakeControlSurface surface;
        // The language is set before MainWindow is built on this surface, so the window finds it
        // there from the start.
        surface.configValue.language = language;
        MainWindow mainWindow(surface);
        // Declared after the window, the chrome and the scheduler it depends on, so it is
        // destroyed before them. Keep this order when adding locals.
        const GlimmetAppearanceBinding binding(mainWindow, state, monitor, run.defaults, &chrome);
        // Work posted to a virtual scheduler waits until it is told to run, so this is done by
        // hand before the window is shown.
        scheduler.runPosted();
        mainWindow.resize(MainWindow::minimumWindowSize);
        mainWindow.show();
        // The first page fades in.
        shots::settle(600);
        saveGrab(run.folder, mainWindow, QStringLiteral("main-window-%1.png").arg(suffix));
        CapsuleSkinSheet capsules(dark ? SystemColorScheme::dark : SystemColorScheme::light, texts.chinese);
        saveGrab(run.folder, capsules, QStringLiteral("capsule-skins-%1.png").arg(suffix));
    });
    // The symbol sheets carry no translated text, so they are drawn once for each scheme and not
    // for each language.
    for (const bool dark : {false, true}) {
        SymbolSheet symbols(dark);
        saveGrab(run.folder, symbols, QStringLiteral("symbols-%1.png").arg(dark ? "dark" : "light"));
    }
    setStandardUserDefaults(nullptr);
    return run.folder.exitCode();
}
