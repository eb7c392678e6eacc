/*
 * Shows a detected colour as a swatch with a caption and, below it, one clickable row per
 * notation. The rows are built once at construction; painting, hit testing and the height all use
 * the same row geometry. A left press remembers its row, and a release on that row hands the value
 * to the copy callback. The outcome is kept as the label of a copied or a failed row, which the
 * next paint turns into a symbol and text, until a scheduled task clears it.
 */
#include "app/panels/BubbleColorSwatchView.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/panels/BubbleBodyStyle.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

constexpr double swatchHeight = 82;
constexpr double swatchSpacing = 10;
constexpr double rowSpacing = 6;
constexpr double rowHorizontalPadding = 10;
constexpr double rowVerticalPadding = 7;
constexpr double rowLabelWidth = 34;
constexpr double rowItemSpacing = 8;
constexpr double rowSymbolSize = 10.5;

QFont swatchRowLabelFont() {
    return glimmetMonospacedFont(10.5, QFont::Bold);
}
QFont swatchRowValueFont() {
    return glimmetMonospacedFont(12, QFont::Medium);
}

std::string upperCasedHex(std::string hex) {
    std::transform(hex.begin(), hex.end(), hex.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c); });
    return hex;
}

}  // namespace

BubbleColorSwatchView::BubbleColorSwatchView(DetectedColor color, bool isDarkScheme, CopyValue onCopyValue,
                                             Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      color_(std::move(color)),
      isDarkScheme_(isDarkScheme),
      onCopyValue_(std::move(onCopyValue)),
      scheduler_(scheduler),
      rows_(rows(color_)) {
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height comes from heightForWidth, so a layout must ask for it instead of stretching the
    // widget.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

BubbleColorSwatchView::~BubbleColorSwatchView() = default;

std::vector<BubbleColorSwatchView::Row> BubbleColorSwatchView::rows(const DetectedColor& color) {
    // HEX has to stay first: the swatch's caption shows the value of row 0. The labels must
    // differ, because they also identify the row that carries the copied or failed mark.
    return {{"HEX", upperCasedHex(color.hex)}, {"RGB", color.rgbString()}, {"HSL", color.hslString()}};
}

bool BubbleColorSwatchView::isDarkColor(const DetectedColor& color) {
    // A colour exactly at the limit counts as dark.
    return color.relativeLuminance() <= darkLuminanceLimit;
}

QString BubbleColorSwatchView::badgeText() const {
    return QString::fromStdString(L(isDarkColor(color_) ? "Dark · 深色" : "Light · 浅色"));
}

void BubbleColorSwatchView::setDarkScheme(bool isDark) {
    if (isDarkScheme_ != isDark) {
        isDarkScheme_ = isDark;
        update();
    }
}

double BubbleColorSwatchView::rowHeight() const {
    // The tallest of label, value and symbol sets the height, so the row fits whichever font is
    // larger. A tallest item of 16 gives 16 + 2 * 7 = 30.
    const double text = std::max({QFontMetricsF(swatchRowLabelFont()).height(),
                                  QFontMetricsF(swatchRowValueFont()).height(), rowSymbolSize});
    return std::ceil(text + 2 * rowVerticalPadding);
}

QRectF BubbleColorSwatchView::swatchRect() const {
    return {0, 0, static_cast<double>(width()), swatchHeight};
}

QRectF BubbleColorSwatchView::rowRect(int index) const {
    // With rows 30 high, row 1 starts at 82 + 10 + 1 * (30 + 6) = 128. The 6 pixels between rows
    // belong to no row, so a press there hits nothing.
    const double top = swatchHeight + swatchSpacing + index * (rowHeight() + rowSpacing);
    return {0, top, static_cast<double>(width()), rowHeight()};
}

// The width does not matter, since values are elided and never wrap. Three rows of 30 give 82 + 10
// + 90 + 2 * 6 = 194. The sum must match rowRect, or the last row would be cut off.
int BubbleColorSwatchView::heightForWidth(int) const {
    const auto count = static_cast<double>(rows_.size());
    return static_cast<int>(
        std::ceil(swatchHeight + swatchSpacing + count * rowHeight() + (count - 1) * rowSpacing));
}

QSize BubbleColorSwatchView::sizeHint() const {
    return {300, heightForWidth(300)};
}

void BubbleColorSwatchView::paintEvent(QPaintEvent*) {
    using namespace BubbleBodyStyle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    // The swatch over a light-to-grey backdrop that shows through translucent colours.
    const QRectF swatch = swatchRect();
    const QPainterPath shape = roundedPath(swatch, 10);
    QLinearGradient backdrop(swatch.topLeft(), swatch.bottomRight());
    backdrop.setColorAt(0, white(0.9));
    backdrop.setColorAt(1, rgb(128, 128, 128, 0.28));
    painter.fillPath(shape, backdrop);
    painter.fillPath(shape, rgb(color_.red, color_.green, color_.blue, color_.alpha()));
    // Drawn inside the edge, so that the outline is not clipped at the widget's border, where the
    // swatch begins.
    strokeInside(painter, shape, primaryLabel(isDarkScheme_, 0.12), 1);

    // The caption follows the colour's own lightness, not the scheme.
    const bool darkColor = isDarkColor(color_);
    const QColor captionInk = darkColor ? white() : navyInk();
    const QRectF caption = swatch.adjusted(12, 0, -12, -10);
    const QFont hexFont = glimmetMonospacedFont(14, QFont::Bold);
    const QFont badgeFont = glimmetSystemFont(10.5, QFont::DemiBold);
    const QString badge = badgeText();
    const QFontMetricsF badgeMetrics(badgeFont);
    // Leaves 8 pixels on either side of the badge text and 3 above and below.
    const QSizeF badgeSize(badgeMetrics.horizontalAdvance(badge) + 16, badgeMetrics.height() + 6);
    // The caption row is as tall as the taller of hex text and badge and ends 10 pixels above the
    // swatch's bottom; both are centred in it, so they line up.
    const double baselineRow =
        caption.bottom() - std::max(QFontMetricsF(hexFont).height(), badgeSize.height());
    const QRectF captionRow(caption.left(), baselineRow, caption.width(), caption.bottom() - baselineRow);
    painter.setFont(hexFont);
    painter.setPen(captionInk);
    painter.drawText(captionRow, Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(rows_[0].value));
    const QRectF badgeRect(captionRow.right() - badgeSize.width(),
                           captionRow.center().y() - badgeSize.height() / 2, badgeSize.width(),
                           badgeSize.height());
    QColor badgeFill = captionInk;
    badgeFill.setAlphaF(0.14f);
    painter.fillPath(capsulePath(badgeRect), badgeFill);
    QColor badgeInk = captionInk;
    badgeInk.setAlphaF(0.92f);
    painter.setFont(badgeFont);
    painter.setPen(badgeInk);
    painter.drawText(badgeRect, Qt::AlignCenter, badge);

    // The notation rows.
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
        const Row& row = rows_[static_cast<std::size_t>(index)];
        // An empty optional equals no label, so without a recent copy both flags are false.
        const bool copied = copiedFormat_ == row.label;
        const bool failed = failedFormat_ == row.label;
        const QRectF bounds = rowRect(index);
        painter.fillPath(roundedPath(bounds, 8), isDarkScheme_ ? white(0.06) : rgb(238, 245, 243));
        const QRectF inner = bounds.adjusted(rowHorizontalPadding, rowVerticalPadding, -rowHorizontalPadding,
                                             -rowVerticalPadding);
        painter.setFont(swatchRowLabelFont());
        painter.setPen(highlightTeal());
        painter.drawText(QRectF(inner.left(), inner.top(), rowLabelWidth, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(row.label));
        const QRectF symbol(inner.right() - rowSymbolSize, inner.center().y() - rowSymbolSize / 2,
                            rowSymbolSize, rowSymbolSize);
        painter.drawPixmap(symbol.topLeft(), SymbolIcons::pixmap(copied   ? "checkmark"
                                                                 : failed ? "exclamationmark.triangle"
                                                                          : "doc.on.doc",
                                                                 SymbolWeight::semibold, rowSymbolSize,
                                                                 copied   ? highlightTeal()
                                                                 : failed ? errorInk(isDarkScheme_)
                                                                          : secondaryLabel(isDarkScheme_),
                                                                 devicePixelRatioF()));
        const double valueLeft = inner.left() + rowLabelWidth + rowItemSpacing;
        // On a narrow widget the symbol can lie left of where the value starts; the width then
        // stops at 0 instead of turning negative.
        const double valueWidth = std::max(0.0, symbol.left() - 4 - valueLeft);
        painter.setFont(swatchRowValueFont());
        painter.setPen(failed ? errorInk(isDarkScheme_) : isDarkScheme_ ? white(0.9) : navyInk());
        // A refused copy replaces the value with a message until the mark is cleared; row.value
        // itself is untouched.
        const QString shown =
            failed ? QString::fromStdString(L("复制失败")) : QString::fromStdString(row.value);
        const QString value =
            QFontMetricsF(swatchRowValueFont()).elidedText(shown, Qt::ElideRight, valueWidth);
        painter.drawText(QRectF(valueLeft, inner.top(), valueWidth, inner.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, value);
    }
}

void BubbleColorSwatchView::mousePressEvent(QMouseEvent* event) {
    // Forgets an earlier press first, so a press with another button or outside the rows leaves
    // nothing to copy.
    pressedRow_.reset();
    for (int index = 0; index < static_cast<int>(rows_.size()); ++index) {
        if (event->button() == Qt::LeftButton && rowRect(index).contains(event->position())) {
            pressedRow_ = index;
        }
    }
}

void BubbleColorSwatchView::mouseReleaseEvent(QMouseEvent* event) {
    // Taken out and cleared before copying, so one press leads to at most one copy. Moving to
    // another row before the release cancels it.
    const auto pressed = pressedRow_;
    pressedRow_.reset();
    if (pressed && rowRect(*pressed).contains(event->position())) {
        copyRow(*pressed);
    }
}

void BubbleColorSwatchView::copyRow(int index) {
    const Row row = rows_[static_cast<std::size_t>(index)];
    // A missing callback counts as a refused copy, and the row shows the failure.
    const bool copied = onCopyValue_ && onCopyValue_(row.value);
    // One row carries the mark: the latest press's, copied or refused.
    copiedFormat_ = copied ? std::optional(row.label) : std::nullopt;
    failedFormat_ = copied ? std::nullopt : std::optional(row.label);
    update();
    // Finished resets are dropped at each copy, so the list does not grow with the number of
    // clicks; pending ones stay.
    std::erase_if(resetTasks_, [](const auto& task) { return !task->isPending(); });
    // Each copy's reset clears only its own row, so a later copy of another row keeps its mark.
    resetTasks_.push_back(scheduler_.schedule(copiedFeedbackDuration, [this, label = row.label] {
        if (copiedFormat_ == label) {
            copiedFormat_.reset();
        }
        if (failedFormat_ == label) {
            failedFormat_.reset();
        }
        update();
    }));
}

}  // namespace glimmet
