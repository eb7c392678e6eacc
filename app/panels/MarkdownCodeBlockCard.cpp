/*
 * Shows one code block as a rounded card, with a header strip over a sideways scroller. New text
 * enters through setBlock; restyle turns feedback_ into the copy button's look, and layoutParts
 * places the children and fixes the card's height from theirs. A press runs the copy handler on a
 * later turn of the event loop, then showFeedback stores the outcome and schedules the return to
 * the plain button. The card paints its ground, header tint, language and border itself; the
 * button and the code are child widgets drawn over that.
 */
#include "app/panels/MarkdownCodeBlockCard.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>

#include "app/localization/Localization.h"
#include "app/panels/BubbleBodyStyle.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr double codeHeaderHorizontalPadding = 10;
constexpr double codeHeaderVerticalPadding = 5;
constexpr int codeHorizontalPadding = 10;
constexpr int codeVerticalPadding = 8;

// headerHeight measures with this font and paintEvent draws with it, so both must keep using the
// same one.
QFont codeLabelFont() {
    return glimmetMonospacedFont(10, QFont::DemiBold);
}
QColor codeInk(bool isDark) {
    return isDark ? BubbleBodyStyle::rgb(224, 242, 241) : BubbleBodyStyle::navyInk();
}

}  // namespace

MarkdownCodeBlockCard::MarkdownCodeBlockCard(std::string language, std::string code, bool isDarkScheme,
                                             QColor accentColor, std::function<bool()> onCopy,
                                             Scheduler& scheduler, QWidget* parent)
    : QWidget(parent),
      isDarkScheme_(isDarkScheme),
      accentColor_(accentColor),
      onCopy_(std::move(onCopy)),
      scheduler_(scheduler),
      copyButton_(std::make_unique<BubbleLabelButton>(this)),
      scroller_(std::make_unique<QScrollArea>(this)),
      codeLabel_(std::make_unique<QLabel>()) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    codeLabel_->setTextFormat(Qt::PlainText);
    codeLabel_->setWordWrap(false);
    codeLabel_->setFont(glimmetMonospacedFont(12));
    codeLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // The padding belongs to the label, so it scrolls with the code and is already counted in the
    // label's size hint.
    codeLabel_->setContentsMargins(codeHorizontalPadding, codeVerticalPadding, codeHorizontalPadding,
                                   codeVerticalPadding);
    codeLabel_->setAutoFillBackground(false);
    scroller_->setWidget(codeLabel_.get());
    // The label keeps the width of its longest line instead of being squeezed to the viewport,
    // which is what leaves something to scroll.
    scroller_->setWidgetResizable(false);
    scroller_->setFrameShape(QFrame::NoFrame);
    // layoutParts gives the scroller exactly the label's height, so a visible bar would cover part
    // of the code's room.
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->viewport()->setAutoFillBackground(false);
    // The card's own fill shows through the scroller, its viewport and the content.
    scroller_->setStyleSheet("QScrollArea { background: transparent; }");
    scroller_->viewport()->setStyleSheet("background: transparent;");
    QObject::connect(copyButton_.get(), &QAbstractButton::clicked, this, [this] { copy(); });
    // Comes last because it measures the label with the font and margins set above.
    setBlock(std::move(language), std::move(code));
}

MarkdownCodeBlockCard::~MarkdownCodeBlockCard() = default;

void MarkdownCodeBlockCard::setBlock(std::string language, std::string code) {
    language_ = std::move(language);
    code_ = std::move(code);
    codeLabel_->setText(QString::fromStdString(code_));
    // The scroller does not resize its widget, so the label has to take the new text's size
    // itself.
    codeLabel_->adjustSize();
    restyle();
    layoutParts();
    // The width hint can change with the text even when the height, and so layoutParts' fixed
    // height, stays the same.
    updateGeometry();
    update();
}

QString MarkdownCodeBlockCard::languageLabel() const {
    return language_.empty() ? QStringLiteral("code") : QString::fromStdString(language_);
}

// The taller of label and button plus 5 above and below, rounded up so that the casts to int in
// layoutParts lose nothing: a 16.4 high button gives 26.4, so 27.
double MarkdownCodeBlockCard::headerHeight() const {
    return std::ceil(std::max(QFontMetricsF(codeLabelFont()).height(),
                              static_cast<double>(copyButton_->sizeHint().height())) +
                     2 * codeHeaderVerticalPadding);
}

// Reads feedback_, so a caller changes that first. The button's text and width differ between the
// states, hence the new layout at the end.
void MarkdownCodeBlockCard::restyle() {
    BubbleLabelButton::Look look;
    const bool copied = feedback_ == CopyFeedback::copied;
    const bool failed = feedback_ == CopyFeedback::failed;
    look.symbol = copied ? "checkmark" : failed ? "exclamationmark.triangle" : "doc.on.doc";
    look.symbolSize = 9.5;
    look.textFont = glimmetSystemFont(10, QFont::Medium);
    look.foreground = copied   ? accentColor_
                      : failed ? BubbleBodyStyle::errorInk(isDarkScheme_)
                               : withOpacity(codeInk(isDarkScheme_), 0.72);
    look.background = BubbleBodyStyle::primaryLabel(isDarkScheme_, 0.05);
    look.radius = 4;
    look.horizontalPadding = 6;
    look.verticalPadding = 2;
    look.spacing = 3;
    copyButton_->setText(QString::fromStdString(L(copied ? "已复制" : failed ? "复制失败" : "复制代码")));
    copyButton_->setLook(look);
    copyButton_->adjustSize();
    QPalette palette = codeLabel_->palette();
    palette.setColor(QPalette::WindowText, codeInk(isDarkScheme_));
    palette.setColor(QPalette::Text, codeInk(isDarkScheme_));
    codeLabel_->setPalette(palette);
    layoutParts();
}

void MarkdownCodeBlockCard::layoutParts() {
    const double header = headerHeight();
    // Anchored to the right edge: in a card 300 wide, a button 60 wide starts at 300 - 10 - 60 =
    // 230.
    copyButton_->move(static_cast<int>(width() - codeHeaderHorizontalPadding - copyButton_->width()),
                      static_cast<int>((header - copyButton_->height()) / 2));
    const int codeHeight = codeLabel_->sizeHint().height();
    scroller_->setGeometry(0, static_cast<int>(header), width(), codeHeight);
    const int total = static_cast<int>(header) + codeHeight;
    // Fixing the height can resize the card and lead back here through resizeEvent; once both
    // limits match, the repeated pass changes nothing.
    if (minimumHeight() != total || maximumHeight() != total) {
        setFixedHeight(total);
    }
}

QSize MarkdownCodeBlockCard::sizeHint() const {
    // One long line must not ask for a wide bubble: a 900 wide label asks for 320, a 150 wide one
    // for 150. The height is the one layoutParts fixed.
    return {std::min(codeLabel_->sizeHint().width(), 320), minimumHeight()};
}

QSize MarkdownCodeBlockCard::minimumSizeHint() const {
    return {60, minimumHeight()};
}

void MarkdownCodeBlockCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutParts();
}

void MarkdownCodeBlockCard::copy() {
    // The handler may rebuild the body around this card while the click is still running; what
    // the button says waits for the clipboard's answer.
    QMetaObject::invokeMethod(
        this,
        [this] {
            const QPointer<MarkdownCodeBlockCard> self(this);
            // A copy, since a handler that deletes the card also destroys onCopy_ while it runs.
            // After the call, self tells whether the card is still there. A missing handler counts
            // as a failed copy.
            const std::function<bool()> handler = onCopy_;
            const bool copied = handler && handler();
            if (self) {
                showFeedback(copied ? CopyFeedback::copied : CopyFeedback::failed);
            }
        },
        Qt::QueuedConnection);
}

void MarkdownCodeBlockCard::showFeedback(CopyFeedback feedback) {
    feedback_ = feedback;
    restyle();
    std::erase_if(resetTasks_, [](const auto& task) { return !task->isPending(); });
    // Not kept per press: an earlier press's reset may end a later press's feedback early.
    resetTasks_.push_back(scheduler_.schedule(copiedFeedbackDuration, [this] {
        // With presses at 0 and 600 ms, the first reset at 1100 ms ends the second press's
        // feedback, and the reset at 1700 ms finds nothing left to change.
        feedback_ = CopyFeedback::none;
        restyle();
    }));
}

void MarkdownCodeBlockCard::paintEvent(QPaintEvent*) {
    using namespace BubbleBodyStyle;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = roundedPath(bounds, 8);
    painter.fillPath(shape, isDarkScheme_ ? rgb(13, 24, 31) : rgb(241, 247, 246));
    const double header = headerHeight();
    painter.save();
    // The header strip is a plain rectangle; the clip keeps it inside the card's rounded top
    // corners.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, bounds.width(), header),
                     primaryLabel(isDarkScheme_, isDarkScheme_ ? 0.06 : 0.035));
    painter.restore();
    painter.setFont(codeLabelFont());
    painter.setPen(accentColor_);
    // Leaves a gap of 4 before the button: with the button at 230, the language has 10 to 226, and
    // a longer name is elided to those 216.
    const double labelRight = copyButton_->x() - 4;
    painter.drawText(
        QRectF(codeHeaderHorizontalPadding, 0, labelRight - codeHeaderHorizontalPadding, header),
        Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(codeLabelFont())
            .elidedText(languageLabel(), Qt::ElideRight, labelRight - codeHeaderHorizontalPadding));
    strokeInside(painter, shape, isDarkScheme_ ? white(0.1) : rgb(18, 55, 71, 0.12), 0.9);
}

}  // namespace glimmet
