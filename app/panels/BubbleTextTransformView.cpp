/*
 * Shows a text's statistics, a wrapping row of chips for the transforms that suit it, and a
 * read-only pane with the result. setContent is the one way in for data: it stores the texts,
 * works out the statistics and chips, rebuilds the buttons, fills the pane and fits its height. A
 * chip click changes nothing here; it passes the kind to onSelectTransform_, and the new result
 * has to come back through setContent. A scheme change reuses the stored chips and statistics and
 * only recolours.
 */
#include "app/panels/BubbleTextTransformView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/panels/BubbleBodyStyle.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/platform/UserDefaults.h"
#include "app/ui/BoundedColumnLayout.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "core/actions/TextStatistics.h"
#include "core/actions/TextTransformer.h"

namespace glimmet {
namespace {

QColor transformInk(bool isDark) {
    return isDark ? BubbleBodyStyle::rgb(232, 240, 242) : BubbleBodyStyle::navyInk();
}
QColor transformWell(bool isDark) {
    return isDark ? BubbleBodyStyle::white(0.06) : BubbleBodyStyle::rgb(238, 245, 243);
}

constexpr double outputPadding = 10;

}  // namespace

// The four statistic cells, sharing the row's width equally.
class BubbleTextTransformView::StatisticsStrip final : public QWidget {
  public:
    // Runs while the owner is still being constructed, so it may only keep the reference and must
    // not read the owner's members.
    explicit StatisticsStrip(const BubbleTextTransformView& owner) : owner_(owner) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    static QFont labelFont() { return glimmetSystemFont(9.5, QFont::Medium); }
    static QFont valueFont() { return glimmetMonospacedFont(12, QFont::Bold); }

    QSize sizeHint() const override {
        // The 1 is the gap between label and value, and the 10 is the 5 above and 5 below that
        // paintEvent takes off each cell. These must change together or the value gets clipped.
        const double height =
            QFontMetricsF(labelFont()).height() + 1 + QFontMetricsF(valueFont()).height() + 10;
        return {240, static_cast<int>(std::ceil(height))};
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto& cells = owner_.statistics_;
        const double spacing = 8;
        // Four cells have three gaps of 8: at a width of 240 each cell is (240 - 24) / 4 = 54
        // wide, which leaves 36 for text after the 9 on either side. Longer values are therefore
        // elided.
        const double cellWidth =
            (width() - spacing * (static_cast<double>(cells.size()) - 1)) / static_cast<double>(cells.size());
        const double labelHeight = QFontMetricsF(labelFont()).height();
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const QRectF cell(static_cast<double>(i) * (cellWidth + spacing), 0, cellWidth, height());
            painter.fillPath(roundedPath(cell, 7), transformWell(owner_.isDarkScheme_));
            const QRectF inner = cell.adjusted(9, 5, -9, -5);
            painter.setFont(labelFont());
            painter.setPen(BubbleBodyStyle::secondaryLabel(owner_.isDarkScheme_));
            painter.drawText(QRectF(inner.left(), inner.top(), inner.width(), labelHeight),
                             Qt::AlignLeft | Qt::AlignTop, QString::fromStdString(cells[i].label));
            painter.setFont(valueFont());
            painter.setPen(transformInk(owner_.isDarkScheme_));
            const QRectF valueRect(inner.left(), inner.top() + labelHeight + 1, inner.width(),
                                   inner.height() - labelHeight - 1);
            painter.drawText(
                valueRect, Qt::AlignLeft | Qt::AlignTop,
                QFontMetricsF(valueFont())
                    .elidedText(QString::fromStdString(cells[i].value), Qt::ElideRight, valueRect.width()));
        }
    }

  private:
    const BubbleTextTransformView& owner_;
};

BubbleTextTransformView::BubbleTextTransformView(const UserDefaults& defaults, bool isDarkScheme,
                                                 SelectTransform onSelectTransform, QWidget* parent)
    : QWidget(parent),
      defaults_(defaults),
      isDarkScheme_(isDarkScheme),
      onSelectTransform_(std::move(onSelectTransform)),
      statisticsStrip_(std::make_unique<StatisticsStrip>(*this)),
      chipRow_(std::make_unique<QWidget>()),
      output_(std::make_unique<QTextEdit>()),
      layout_(std::make_unique<BoundedColumnLayout>()),
      // Rows that wrap: every chip is in reach inside the card, however many suit the text.
      chipLayout_(std::make_unique<FlowLayout>(6, 6, Qt::AlignVCenter)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(10);
    layout_->addWidget(statisticsStrip_.get());
    layout_->addWidget(chipRow_.get());
    layout_->addWidget(output_.get());
    setLayout(layout_.get());

    chipLayout_->setContentsMargins(0, 1, 0, 1);
    chipRow_->setLayout(chipLayout_.get());
    chipRow_->setAutoFillBackground(false);
    // Not fixed to its one-row hint: a layout holds a fixed item to that height, and the chips of
    // a second row would lie below it, undrawn.
    QSizePolicy rowPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    rowPolicy.setHeightForWidth(true);
    chipRow_->setSizePolicy(rowPolicy);

    output_->setReadOnly(true);
    output_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    output_->setFrameShape(QFrame::NoFrame);
    output_->setLineWrapMode(QTextEdit::WidgetWidth);
    output_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    output_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Long lines wrap, so no sideways scrolling is needed. The vertical bar appears when the text
    // is taller than the height fitOutputPane allows.
    output_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The margin is part of the document's size, so fitOutputPane counts it without adding it
    // again.
    output_->document()->setDocumentMargin(outputPadding);
    output_->setFont(glimmetMonospacedFont(12.5));
    output_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    restyle();
    // Fills the statistics for an empty text and gives the pane its first height, so the strip has
    // cells to draw before a caller supplies content.
    setContent({}, {}, std::nullopt);
}

BubbleTextTransformView::~BubbleTextTransformView() = default;

// An unset language counts as zh-Hans. The setting is read on each setContent, so a language
// change reaches the labels with the next content, not with a scheme change.
bool BubbleTextTransformView::isChineseInterface() const {
    return isChineseLanguage(defaults_.string("glimmet.language").value_or("zh-Hans"));
}

std::vector<BubbleTextTransformView::Statistic> BubbleTextTransformView::statistics(
    const std::string& sourceText, bool isChineseUI) {
    const TextStatistics counts = TextTransformer::statistics(sourceText);
    return {
        {isChineseUI ? "字符" : "Chars", std::to_string(counts.characterCount)},
        {isChineseUI ? "词数" : "Words", std::to_string(counts.wordCount)},
        {isChineseUI ? "行数" : "Lines", std::to_string(counts.lineCount)},
        {"UTF-8", std::to_string(counts.utf8ByteCount) + " B"},
    };
}

// The order matters: the pane's text must be in place before its line spacing is applied, and the
// height is fitted after both because the spacing adds to it.
void BubbleTextTransformView::setContent(const std::string& sourceText, const std::string& outputText,
                                         const std::optional<TextTransformKind>& selectedTransform) {
    sourceText_ = sourceText;
    outputText_ = outputText;
    selectedTransform_ = selectedTransform;
    const bool chinese = isChineseInterface();
    statistics_ = statistics(sourceText_, chinese);
    chips_.clear();
    for (const TextTransformKind kind : TextTransformer::suggestedTransforms(sourceText_)) {
        // With no selected transform the comparison is false for each chip. A selected kind that
        // is not among the suggestions gets no chip, so none is highlighted then either.
        chips_.push_back({kind, std::string(compactChipLabel(kind, chinese)), selectedTransform_ == kind});
    }
    rebuildChips();

    // An empty output shows the source text, so a transform whose result is empty looks the same
    // as no transform.
    output_->setPlainText(QString::fromStdString(outputText_.empty() ? sourceText_ : outputText_));
    // Adds 3.5 of space between lines in all blocks. It is merged again for each new text, since
    // setPlainText replaces the blocks that carried the format.
    QTextCursor cursor(output_->document());
    cursor.select(QTextCursor::Document);
    QTextBlockFormat spacing;
    spacing.setLineHeight(3.5, QTextBlockFormat::LineDistanceHeight);
    cursor.mergeBlockFormat(spacing);
    fitOutputPane();
    statisticsStrip_->update();
}

// The chips get their colours when they are built, so they are rebuilt, while the strip reads the
// scheme from its owner as it paints and needs only a repaint.
void BubbleTextTransformView::setDarkScheme(bool isDark) {
    if (isDarkScheme_ != isDark) {
        isDarkScheme_ = isDark;
        restyle();
        rebuildChips();
        statisticsStrip_->update();
    }
}

void BubbleTextTransformView::restyle() {
    QPalette palette = output_->palette();
    palette.setColor(QPalette::Base, transformWell(isDarkScheme_));
    palette.setColor(QPalette::Text, transformInk(isDarkScheme_));
    output_->setPalette(palette);
    // Stops the viewport from filling a square area over the rounded background that the style
    // sheet draws.
    output_->viewport()->setAutoFillBackground(false);
    output_->setStyleSheet(
        QStringLiteral("QTextEdit { background: rgba(%1, %2, %3, %4); border-radius: 8px; }")
            .arg(transformWell(isDarkScheme_).red())
            .arg(transformWell(isDarkScheme_).green())
            .arg(transformWell(isDarkScheme_).blue())
            .arg(transformWell(isDarkScheme_).alpha()));
}

// Destroys the old buttons before making one for each entry of chips_, in the same order. It reads
// only stored chips, so it can run for a new scheme without new content.
void BubbleTextTransformView::rebuildChips() {
    chipButtons_.clear();
    const QFont selectedFont = glimmetMonospacedFont(11, QFont::DemiBold);
    const QFont plainFont = glimmetMonospacedFont(11, QFont::Medium);
    for (const Chip& chip : chips_) {
        auto button = std::make_unique<BubbleLabelButton>(chipRow_.get());
        button->setText(QString::fromStdString(chip.label));
        BubbleLabelButton::Look look;
        look.textFont = chip.selected ? selectedFont : plainFont;
        look.foreground = chip.selected ? BubbleBodyStyle::white() : transformInk(isDarkScheme_);
        look.background = chip.selected ? BubbleBodyStyle::highlightTeal() : transformWell(isDarkScheme_);
        look.radius = 999;
        look.horizontalPadding = 9;
        look.verticalPadding = 4.5;
        button->setLook(look);
        // The kind is captured by value because chips_ may have been replaced by the time the call
        // runs. Passing this view as the context drops a queued call if the view is destroyed
        // first.
        QObject::connect(button.get(), &QAbstractButton::clicked, this, [this, kind = chip.kind] {
            // The handler may replace the content and with it this button, which is still inside
            // its click: ask after the click has finished.
            QMetaObject::invokeMethod(
                this,
                [this, kind] {
                    if (onSelectTransform_) {
                        onSelectTransform_(kind);
                    }
                },
                Qt::QueuedConnection);
        });
        chipLayout_->addWidget(button.get());
        // A widget added to a row on screen would only show on the next turn, after the row was
        // sized without it.
        button->show();
        chipButtons_.push_back(std::move(button));
    }
    // Another set of chips may wrap into another number of rows, so the outer layout has to ask
    // for the row's height again.
    chipRow_->updateGeometry();
}

// Returns what the pane displays, which is the source text when the output is empty.
std::string BubbleTextTransformView::shownOutput() const {
    return output_->toPlainText().toStdString();
}

int BubbleTextTransformView::outputPaneHeight() const {
    return output_->height();
}

// A new width wraps the text differently, so the height that suited the old width no longer fits.
void BubbleTextTransformView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitOutputPane();
}

// Wraps the document at the viewport's width, kept at 1 or more for a pane not yet laid out, and
// takes the resulting height. Rounding up keeps the last line whole: 123.2 becomes 124. The clamp
// then holds it between the two limits, and text beyond the upper one scrolls.
void BubbleTextTransformView::fitOutputPane() {
    QTextDocument& document = *output_->document();
    document.setTextWidth(std::max(1, output_->viewport()->width()));
    const double wanted = std::ceil(document.size().height());
    const int height = static_cast<int>(std::clamp(wanted, minimumOutputHeight, maximumOutputHeight));
    // Fixing the height can cause another layout pass and so another resizeEvent, which comes back
    // here; skipping an unchanged height ends that round. The minimum is checked too because the
    // pane may happen to have the right height without being fixed to it.
    if (output_->height() != height || output_->minimumHeight() != height) {
        output_->setFixedHeight(height);
    }
}

}  // namespace glimmet
