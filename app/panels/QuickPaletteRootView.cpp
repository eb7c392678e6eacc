/*
 * Draws the palette's content and turns input on it into model changes or callbacks. The model
 * leads: typing sets its query, its signals bring the field, the clear button and the header up to
 * date, and a chosen row or a click on the ESC chip goes out through the two callbacks. The
 * selection header and the background picture are kept between paints because they are costly; the
 * first is renewed when the selection changes, the second when a paint finds another appearance,
 * compositing state or pixel ratio. Layout, painting and the click test share one set of offsets.
 */
#include "app/panels/QuickPaletteRootView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cmath>

#include "app/panels/FloatingPanelWindow.h"
#include "app/panels/PaletteSymbolCache.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/SymbolIcons.h"
#include "core/actions/TextStatistics.h"
#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet {

namespace {

// The panel is 536 by 416 and sits 14 in from the widget's top left, which leaves room for the
// shadow. From the top: search row at 28, header at 60, upper rule at 86, lower rule at 397,
// footer from 398 to the panel's end at 430.
constexpr double rootInset = 14;
constexpr double rootRadius = 16;
constexpr double searchTop = rootInset + 14;
constexpr double searchHeight = 22;
constexpr double headerTop = searchTop + searchHeight + 10;
constexpr double headerHeight = 16;
constexpr double firstRule = headerTop + headerHeight + 10;
constexpr double footerHeight = 32;
constexpr double secondRule = rootInset + 416 - footerHeight - 1;

QString rootText(const std::string& text) {
    // The length is passed along, so a NUL inside the text does not end it.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Scales the alpha the colour already has: 0.8 faded by 0.5 gives 0.4.
QColor rootFaded(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace

QuickPaletteRootView::QuickPaletteRootView(QuickPaletteViewModel& model, SelectItem onSelectItem,
                                           std::function<void()> onClose, QWidget* parent)
    : QWidget(parent),
      model_(model),
      onSelectItem_(std::move(onSelectItem)),
      onClose_(std::move(onClose)),
      colors_(PaletteColors::forAppearance(false)),
      searchField_(this),
      clearButton_(this),
      list_(model, this) {
    setObjectName("QuickPaletteRootView");
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(viewWidth, viewHeight);
    searchField_.setObjectName("paletteSearchField");
    searchField_.setFrame(false);
    searchField_.setFont(glimmetSystemFont(15, QFont::Medium));
    searchField_.setAttribute(Qt::WA_MacShowFocusRect, false);
    clearButton_.setObjectName("paletteClearButton");
    clearButton_.setAutoRaise(true);
    // A click on the button must not take the keyboard from the search field.
    clearButton_.setFocusPolicy(Qt::NoFocus);
    clearButton_.setCursor(Qt::ArrowCursor);
    clearButton_.setStyleSheet("QToolButton { border: none; background: transparent; }");

    // textEdited tells of the user's edits only; the setText in syncQuery does not raise it, so
    // model and field do not feed each other.
    connect(&searchField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_.setQuery(text.toStdString()); });
    connect(&clearButton_, &QToolButton::clicked, this, [this] { model_.setQuery(""); });
    connect(&model_, &QuickPaletteViewModel::queryChanged, this, [this] { syncQuery(); });
    connect(&model_, &QuickPaletteViewModel::itemsChanged, this, [this] { update(); });
    connect(&model_, &QuickPaletteViewModel::selectionContextChanged, this, [this] { syncTexts(); });
    connect(&model_, &QuickPaletteViewModel::presentedChanged, this,
            [this] { present(model_.isPresented()); });
    list_.setOnTap([this](int index, ActionModifierState modifiers) {
        // The index is checked against the items as they are now, since the list can have changed
        // by the time of the tap.
        if (index >= 0 && index < static_cast<int>(model_.items().size()) && onSelectItem_) {
            // A copy: choosing may empty the list.
            const PaletteItem item = model_.items()[static_cast<std::size_t>(index)];
            onSelectItem_(item, modifiers);
        }
    });
    // The view starts from the model's present state, of which no signal tells. syncQuery hides
    // the clear button when nothing is typed and then lays the row out again.
    layoutChildren();
    applyColors();
    syncTexts();
    syncQuery();
}

QuickPaletteRootView::~QuickPaletteRootView() = default;

// The children's colours change at once; the background picture follows at the next paint, which
// compares the appearance it was drawn for.
void QuickPaletteRootView::setDarkAppearance(bool dark) {
    if (dark != dark_) {
        dark_ = dark;
        applyColors();
    }
}

// With a compositor the panel has soft edges and a shadow, without one a hard cut. The repaint
// notices the change and draws the background again.
void QuickPaletteRootView::setCompositing(bool compositing) {
    if (compositing != compositing_) {
        compositing_ = compositing;
        update();
    }
}

QPainterPath QuickPaletteRootView::bodyShape() {
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rootInset, rootInset, 536, 416), rootRadius, rootRadius);
    return shape;
}

void QuickPaletteRootView::applyColors() {
    colors_ = PaletteColors::forAppearance(dark_);
    QPalette palette = searchField_.palette();
    palette.setColor(QPalette::Text, colors_.inkStrong);
    // A transparent base lets the painted panel show through the field.
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::PlaceholderText, colors_.mutedInk);
    searchField_.setPalette(palette);
    clearButton_.setIcon(SymbolIcons::icon("xmark.circle.fill", SymbolWeight::regular, 13, colors_.mutedInk));
    list_.setColors(colors_, dark_);
    update();
}

// The field's width depends on the query, so this runs again when the clear button comes or goes.
// With the chip's left edge at 500 the button starts at 472, and the field runs from 55 to 490
// while empty, to 462 once something is typed.
void QuickPaletteRootView::layoutChildren() {
    const int left = static_cast<int>(rootInset + 16);
    const int right = static_cast<int>(rootInset + 536 - 16);
    const QRectF chip = escapeChipRect();
    const int clearLeft = static_cast<int>(chip.left()) - 10 - 18;
    clearButton_.setGeometry(clearLeft, static_cast<int>(searchTop + 2), 18, 18);
    const int fieldLeft = left + 15 + 10;
    // With nothing typed the clear button is away: the hint takes its room, so it reads whole.
    const int fieldRight = model_.query().empty() ? static_cast<int>(chip.left()) - 10 : clearLeft - 10;
    searchField_.setGeometry(fieldLeft, static_cast<int>(searchTop), fieldRight - fieldLeft,
                             static_cast<int>(searchHeight));
    // The list fills the space from 87 to 397, so it covers neither rule.
    list_.setGeometry(static_cast<int>(rootInset), static_cast<int>(firstRule + 1), 536,
                      static_cast<int>(secondRule - firstRule - 1));
    (void)right;
}

// Layout, painting and the click test all ask here, so the chip is hit just where it is seen. Its
// right edge stays at 534; a wider font moves the left edge.
QRectF QuickPaletteRootView::escapeChipRect() const {
    const QFontMetricsF metrics(glimmetMonospacedFont(9.5, QFont::Bold));
    const double width = metrics.horizontalAdvance("ESC") + 12;
    const double height = metrics.height() + 6;
    return {rootInset + 536 - 16 - width, searchTop + (searchHeight - height) / 2, width, height};
}

void QuickPaletteRootView::syncQuery() {
    const QString text = rootText(model_.query());
    // Setting the same text again would move the cursor to the end, so an edit in the middle of
    // the query would lose its place.
    if (searchField_.text() != text) {
        searchField_.setText(text);
    }
    // True when the button's state is wrong: shown with an empty query or hidden with a typed one.
    // isVisibleTo leaves the window's own state out, so the answer also holds while the palette is
    // closed.
    if (clearButton_.isVisibleTo(this) == model_.query().empty()) {
        clearButton_.setVisible(!model_.query().empty());
        layoutChildren();
    }
}

void QuickPaletteRootView::syncTexts() {
    // Statistics of a long selection are not free: computed once per selection, not per paint.
    header_ = selectionHeader(model_.selectionContext(), model_.isChineseUI());
    searchField_.setPlaceholderText(rootText(placeholderText(model_.isChineseUI())));
    update();
}

void QuickPaletteRootView::present(bool presented) {
    progress_ = presented ? 1 : 0;
    if (presented) {
        // The field takes the focus at each presentation, so typing reaches the query without a
        // click.
        searchField_.setFocus(Qt::OtherFocusReason);
    }
    update();
}

PaletteSelectionHeader QuickPaletteRootView::selectionHeader(const std::optional<SelectionContext>& context,
                                                             bool isChineseUI) {
    PaletteSelectionHeader header;
    header.hint = isChineseUI ? "未检测到选区 · 可直接输入数学算式或 HEX/RGB 色值即时计算预览"
                              : "No text selected · Type a math expression or HEX/RGB color to evaluate";
    if (!context) {
        return header;
    }
    // A selection of blanks alone counts as none and keeps the hint. The summary below is still
    // computed from the whole text, outer blanks included.
    const std::string_view trimmed = unicode::trimWhitespaceAndNewlines(context->text);
    if (trimmed.empty()) {
        return header;
    }
    header.hasSelection = true;
    header.summary = TextTransformer::statistics(context->text).compactSummary(isChineseUI);
    // Only the first 45 characters matter for the preview.
    const std::string_view head = unicode::graphemePrefix(trimmed, 45);
    std::string preview(head);
    // In UTF-8 this byte occurs only as a newline, so replacing it cannot break a longer
    // character.
    for (char& c : preview) {
        if (c == '\n') {
            c = ' ';
        }
    }
    // 44 characters stay whole; 45 or more become 43 and the ellipsis, again 44. The 45 fetched
    // above are just enough to tell the two cases apart.
    if (unicode::graphemeCountUpTo(preview, 45) > 44) {
        preview = std::string(unicode::graphemePrefix(preview, 43)) + "…";
    }
    header.preview = "“" + preview + "”";
    return header;
}

std::vector<PaletteKeyHint> QuickPaletteRootView::footerHints(const std::optional<SelectionContext>& context,
                                                              bool isChineseUI) {
    std::vector<PaletteKeyHint> hints{{"↑↓", isChineseUI ? "选择" : "Navigate"},
                                      {"Enter", isChineseUI ? "执行" : "Run"}};
    // Replacing needs text that can be written to, so the hint is left out for a read-only
    // selection.
    if (context && context->isEditable) {
        hints.push_back({"Alt+Enter", isChineseUI ? "直接替换" : "Replace"});
    }
    hints.push_back({"Ctrl+1–9", isChineseUI ? "直达" : "Quick Jump"});
    return hints;
}

std::string QuickPaletteRootView::itemCountText(std::size_t count, bool isChineseUI) {
    if (isChineseUI) {
        return std::to_string(count) + " 项动作";
    }
    return std::to_string(count) + (count == 1 ? " action" : " actions");
}

std::string QuickPaletteRootView::placeholderText(bool isChineseUI) {
    return isChineseUI ? "搜索任意动作、文本转换，或输入算式如 12% of 340…"
                       : "Search actions, transforms, or math like 12% of 340…";
}

std::string QuickPaletteRootView::emptyStateText(bool isChineseUI, bool queryTyped) {
    // An empty list with nothing typed means there is no selection to act on; with a query it
    // means the search found nothing.
    if (!queryTyped) {
        return isChineseUI ? "未检测到选区" : "No text selected";
    }
    return isChineseUI ? "未找到匹配的动作" : "No matching actions";
}

void QuickPaletteRootView::mouseReleaseEvent(QMouseEvent* event) {
    // The place of the release decides, wherever the button went down. Other releases go on to the
    // base class.
    if (event->button() == Qt::LeftButton && escapeChipRect().contains(event->position()) && onClose_) {
        onClose_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void QuickPaletteRootView::paintPanelBackground(double dpr) {
    // Drawn once per appearance and pixel ratio: the shadow alone costs more than a keystroke may.
    QPixmap pixmap(
        QSize(static_cast<int>(std::ceil(viewWidth * dpr)), static_cast<int>(std::ceil(viewHeight * dpr))));
    // The pixmap is sized in device pixels, rounded up: at ratio 1.25 a side of 101 takes 127, so
    // no edge is lost. With the ratio set, the drawing below uses the widget's own units.
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QRectF panel(rootInset, rootInset, 536, 416);
    const QPainterPath shape = bodyShape();
    painter.setPen(Qt::NoPen);
    if (compositing_) {
        painter.setRenderHint(QPainter::Antialiasing);
        // A few widening translucent outlines below the panel stand in for the blur.
        for (int i = 1; i <= 7; ++i) {
            QColor shadow = colors_.panelShadow;
            // The innermost outline has 12% of the shadow's alpha, the outermost a seventh of
            // that. They overlap, so the shadow is darkest next to the panel.
            shadow.setAlphaF(static_cast<float>(colors_.panelShadow.alphaF() * 0.12 * (8 - i) / 7.0));
            painter.setBrush(shadow);
            // Everything is shifted down by 7: the outermost outline reaches 7 to each side, 0
            // above and 14 below, which is just the room rootInset leaves.
            painter.drawRoundedRect(panel.adjusted(-i, -i + 7, i, i + 7), rootRadius + i, rootRadius + i);
        }
        // The material replaces the shadow under the panel.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillPath(shape, colors_.panelMaterial);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        // The window is cut to the panel: the material covers every pixel of the cut, edge included.
        painter.setClipRegion(FloatingPanelWindow::bodyRegion(shape));
        painter.fillRect(QRectF(0, 0, viewWidth, viewHeight), colors_.panelMaterial);
        painter.setClipping(false);
        painter.setRenderHint(QPainter::Antialiasing);
    }
    painter.fillPath(shape, colors_.panelTint);
    painter.setPen(QPen(colors_.panelBorder, 1.2));
    painter.setBrush(Qt::NoBrush);
    // A pen of 1.2 reaches 0.6 to each side of its path, so moving the path in by 0.6 puts the
    // border's outer edge on the panel's edge.
    painter.drawRoundedRect(panel.adjusted(0.6, 0.6, -0.6, -0.6), rootRadius - 0.6, rootRadius - 0.6);
    // The painter has to let go of the pixmap before it is read.
    painter.end();
    // Past the shadow room and the corners' radius the panel is one colour: only its edges are kept.
    background_ = EdgeKeptBackground(pixmap, static_cast<int>(rootInset + rootRadius) + 2);
    // These record what the picture was drawn for, so that paintEvent can tell when it is stale.
    backgroundDark_ = dark_;
    backgroundComposited_ = compositing_;
}

void QuickPaletteRootView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double dpr = devicePixelRatioF();
    // A move to a screen with another pixel ratio is caught here too, without a signal of its own.
    if (background_.isNull() || background_.devicePixelRatio() != dpr || backgroundDark_ != dark_ ||
        backgroundComposited_ != compositing_) {
        paintPanelBackground(dpr);
    }
    background_.paint(painter);

    // Search row.
    const double left = rootInset + 16;
    // The empty source rectangle stands for the whole pixmap.
    painter.drawPixmap(QRectF(left, searchTop + 3, 16, 16),
                       paletteSymbol("magnifyingglass", SymbolWeight::semibold, 16, colors_.tealAccent, dpr),
                       QRectF());
    const QRectF chip = escapeChipRect();
    painter.setBrush(colors_.keycapFill);
    painter.drawRoundedRect(chip, 5, 5);
    painter.setFont(glimmetMonospacedFont(9.5, QFont::Bold));
    painter.setPen(colors_.mutedInk);
    painter.drawText(chip, Qt::AlignCenter, "ESC");

    // Selection header.
    const QRectF headerRow(left, headerTop, 536 - 32, headerHeight);
    const bool isChinese = model_.isChineseUI();
    painter.drawPixmap(QRectF(left, headerTop + 2, 12, 12),
                       paletteSymbol(header_.hasSelection ? "text.cursor" : "sparkles",
                                     SymbolWeight::semibold, 12, colors_.tealAccent, dpr),
                       QRectF());
    const double textLeft = left + 12 + 8;
    if (header_.hasSelection) {
        const QFont summaryFont = glimmetMonospacedFont(10.5, QFont::Medium);
        const QString summary = rootText(header_.summary);
        // The summary gets its full width and the preview what is left: a summary of 120 leaves
        // 534 - 120 - 6 - 50 = 358. One that is too wide leaves 0 instead of a negative width.
        const double summaryWidth = QFontMetricsF(summaryFont).horizontalAdvance(summary);
        painter.setFont(summaryFont);
        painter.setPen(colors_.mutedInk);
        painter.drawText(QRectF(headerRow.right() - summaryWidth, headerTop, summaryWidth, headerHeight),
                         Qt::AlignRight | Qt::AlignVCenter, summary);
        const QFont previewFont = glimmetSystemFont(11.5, QFont::Medium);
        const double previewWidth = std::max(0.0, headerRow.right() - summaryWidth - 6 - textLeft);
        painter.setFont(previewFont);
        painter.setPen(rootFaded(colors_.inkStrong, 0.85));
        painter.drawText(
            QRectF(textLeft, headerTop, previewWidth, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
            QFontMetricsF(previewFont).elidedText(rootText(header_.preview), Qt::ElideRight, previewWidth));
    } else {
        const QFont hintFont = glimmetSystemFont(11.5);
        painter.setFont(hintFont);
        painter.setPen(colors_.mutedInk);
        const double width = headerRow.right() - textLeft;
        painter.drawText(QRectF(textLeft, headerTop, width, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(hintFont).elidedText(rootText(header_.hint), Qt::ElideRight, width));
    }

    // Rules.
    painter.fillRect(QRectF(rootInset, firstRule, 536, 1), colors_.divider);
    painter.fillRect(QRectF(rootInset, secondRule, 536, 1), colors_.divider);

    // Empty state.
    if (model_.items().empty()) {
        // An icon of 24, a gap of 8 and a text line of 18 make a block 50 high, 64 below the rule.
        const QRectF area(rootInset, firstRule + 1 + 64, 536, 24 + 8 + 18);
        painter.drawPixmap(QRectF(area.center().x() - 12, area.top(), 24, 24),
                           paletteSymbol("magnifyingglass.circle", SymbolWeight::regular, 24,
                                         rootFaded(colors_.mutedInk, 0.65), dpr),
                           QRectF());
        painter.setFont(glimmetSystemFont(13, QFont::Medium));
        painter.setPen(colors_.mutedInk);
        painter.drawText(QRectF(area.left(), area.top() + 32, area.width(), 18), Qt::AlignCenter,
                         rootText(emptyStateText(isChinese, !model_.query().empty())));
    }

    // Footer.
    const double footerTop = secondRule + 1;
    const double footerMid = footerTop + footerHeight / 2;
    double x = rootInset + 14;
    const QFont capFont = glimmetMonospacedFont(10, QFont::Bold);
    const QFont labelFont = glimmetSystemFont(10.5);
    // Each hint is as wide as its text and moves the next one along: a keycap of 40 and a label of
    // 30 that start at 28 put the next hint at 114.
    for (const PaletteKeyHint& hint : footerHints(model_.selectionContext(), isChinese)) {
        const QString keys = rootText(hint.keys);
        const QFontMetricsF capMetrics(capFont);
        const QRectF cap(x, footerMid - (capMetrics.height() + 3) / 2,
                         capMetrics.horizontalAdvance(keys) + 10, capMetrics.height() + 3);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors_.keycapFill);
        painter.drawRoundedRect(cap, 4, 4);
        painter.setFont(capFont);
        painter.setPen(rootFaded(colors_.inkStrong, 0.85));
        painter.drawText(cap, Qt::AlignCenter, keys);
        const QString label = rootText(hint.label);
        const double labelWidth = QFontMetricsF(labelFont).horizontalAdvance(label);
        painter.setFont(labelFont);
        painter.setPen(colors_.mutedInk);
        // One unit wider than measured, so rounding does not clip the label's end.
        painter.drawText(QRectF(cap.right() + 4, footerTop, labelWidth + 1, footerHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, label);
        x = cap.right() + 4 + labelWidth + 12;
    }
    const QFont countFont = glimmetMonospacedFont(10.5, QFont::Medium);
    painter.setFont(countFont);
    painter.setPen(colors_.mutedInk);
    // The right edge of this box is at 536, so the count ends 14 inside the panel, the same margin
    // the first hint has on the left.
    painter.drawText(QRectF(rootInset, footerTop, 536 - 14, footerHeight), Qt::AlignRight | Qt::AlignVCenter,
                     rootText(itemCountText(model_.items().size(), isChinese)));
}

}  // namespace glimmet
