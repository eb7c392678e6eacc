/*
 * Shows one plain-text body through a cached layout, with a fading cursor while text streams and a
 * mouse selection once it has finished. Changes to the text or the streaming state clear the
 * selection and the layout, and the next size query or paint builds the layout again through
 * layoutFor. Painting and hit testing both ask for the layout at the widget's current width, so
 * selection offsets match what is drawn. The blink is a chain of scheduled calls, each starting a
 * short opacity fade that only repaints.
 */
#include "app/panels/BubbleStreamingTextView.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

#include "app/localization/Localization.h"
#include "core/text/DrawableText.h"

namespace glimmet {

BubbleStreamingTextView::BubbleStreamingTextView(Scheduler& scheduler, Colors colors,
                                                 std::function<void(const std::string&)> onCopy,
                                                 QWidget* parent)
    : QWidget(parent), scheduler_(scheduler), colors_(std::move(colors)), onCopy_(std::move(onCopy)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Defined here, where QMenu and QVariantAnimation are complete types, because the header only
// declares them and the unique_ptr members must delete them.
BubbleStreamingTextView::~BubbleStreamingTextView() = default;

// Compares the drawable form, so input that differs only in what drawableText changes keeps both
// selection and layout. Otherwise the selection is dropped, as its offsets index the old text.
void BubbleStreamingTextView::setText(const std::string& text) {
    QString drawable = QString::fromStdString(drawableText(text));
    if (drawable == text_) {
        return;
    }
    text_ = std::move(drawable);
    selectionAnchor_ = selectionEnd_ = 0;
    invalidateLayout();
}

void BubbleStreamingTextView::setStreaming(bool streaming) {
    if (streaming == streaming_) {
        return;
    }
    streaming_ = streaming;
    selectionAnchor_ = selectionEnd_ = 0;
    setCursor(streaming ? Qt::ArrowCursor : Qt::IBeamCursor);
    if (streaming) {
        startBlink();
    } else {
        blinkTask_.reset();
        cursorFade_.reset();
    }
    // The layout depends on the streaming flag as well as the text: an empty body has no text
    // while streaming and the placeholder afterwards.
    invalidateLayout();
}

void BubbleStreamingTextView::setColors(const Colors& colors) {
    colors_ = colors;
    update();
}

QString BubbleStreamingTextView::drawnText() const {
    if (!streaming_ && text_.isEmpty()) {
        return QString::fromStdString(L("暂无内容"));
    }
    return text_;
}

void BubbleStreamingTextView::invalidateLayout() {
    layout_.reset();
    layoutWidth_ = -1;
    updateGeometry();
    update();
}

// Holds the layout for one width at a time. The returned reference is valid until a call with
// another width or invalidateLayout replaces layout_, so callers use it at once.
const BubbleBodyTextLayout& BubbleStreamingTextView::layoutFor(int width) const {
    if (!layout_ || layoutWidth_ != width) {
        layout_ = BubbleBodyTextLayout::shared(drawnText(), streaming_, width);
        layoutWidth_ = width;
        ++layoutCount_;
    }
    return *layout_;
}

int BubbleStreamingTextView::heightForWidth(int width) const {
    return static_cast<int>(layoutFor(width).height());
}

// Prefers the width last laid out. After an invalidation layoutWidth_ is -1, so the widget's own
// width is used, but at least 100: a widget 60 wide hints for 100.
QSize BubbleStreamingTextView::sizeHint() const {
    const int width = layoutWidth_ > 0 ? layoutWidth_ : std::max(this->width(), 100);
    return {width, heightForWidth(width)};
}

void BubbleStreamingTextView::startBlink() {
    // A new streaming phase starts bright.
    cursorBright_ = true;
    cursorFade_.reset();
    cursorOpacity_ = brightCursorOpacity;
    blinkTask_ = scheduler_.schedule(blinkInterval, [this] { blink(); });
}

// Flips the target and fades from the opacity reached so far, so the cursor never jumps. A fade of
// 220 ms ends before the next flip at 420 ms, and a full bright-dim cycle takes 840 ms. Scheduling
// the next call here keeps the chain going until setStreaming(false) resets blinkTask_.
void BubbleStreamingTextView::blink() {
    cursorBright_ = !cursorBright_;
    const double target = cursorBright_ ? brightCursorOpacity : dimCursorOpacity;
    cursorFade_ = std::make_unique<QVariantAnimation>();
    cursorFade_->setStartValue(cursorOpacity_);
    cursorFade_->setEndValue(target);
    cursorFade_->setDuration(blinkFadeMs);
    cursorFade_->setEasingCurve(QEasingCurve::InOutQuad);
    QObject::connect(cursorFade_.get(), &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) {
                         cursorOpacity_ = value.toDouble();
                         update();
                     });
    cursorFade_->start();
    blinkTask_ = scheduler_.schedule(blinkInterval, [this] { blink(); });
}

// The anchor may lie after the end when dragging backwards: anchor 7 and end 3 give the 4
// characters from 3. It reads text_, so the placeholder can't be selected as content.
QString BubbleStreamingTextView::selectedText() const {
    const int from = std::min(selectionAnchor_, selectionEnd_);
    const int to = std::max(selectionAnchor_, selectionEnd_);
    return text_.mid(from, to - from);
}

void BubbleStreamingTextView::selectAll() {
    if (isSelectable()) {
        selectionAnchor_ = 0;
        selectionEnd_ = static_cast<int>(text_.size());
        update();
    }
}

// Without a selection the whole text is copied; an empty body calls nothing.
void BubbleStreamingTextView::copySelection() {
    const QString selected = selectedText();
    const QString copied = selected.isEmpty() ? text_ : selected;
    if (onCopy_ && !copied.isEmpty()) {
        onCopy_(copied.toStdString());
    }
}

void BubbleStreamingTextView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const bool placeholder = !streaming_ && text_.isEmpty();
    painter.setPen(placeholder ? colors_.muted : colors_.text);
    QColor cursor = colors_.cursor;
    cursor.setAlphaF(static_cast<float>(cursorOpacity_));
    const int from = std::min(selectionAnchor_, selectionEnd_);
    const int to = std::max(selectionAnchor_, selectionEnd_);
    QColor highlight = colors_.cursor;
    highlight.setAlphaF(0.3F);
    layoutFor(width()).draw(painter, QPointF(0, 0), cursor, from, to, highlight, colors_.text);
}

void BubbleStreamingTextView::mousePressEvent(QMouseEvent* event) {
    if (!isSelectable() || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press collapses the selection to a point; mouseMoveEvent then moves only the end, leaving
    // the anchor in place.
    selectionAnchor_ = selectionEnd_ = layoutFor(width()).positionAt(event->position());
    update();
}

void BubbleStreamingTextView::mouseMoveEvent(QMouseEvent* event) {
    if (!isSelectable() || !(event->buttons() & Qt::LeftButton)) {
        return;
    }
    selectionEnd_ = layoutFor(width()).positionAt(event->position());
    update();
}

void BubbleStreamingTextView::contextMenuEvent(QContextMenuEvent* event) {
    if (!isSelectable() || text_.isEmpty()) {
        return;
    }
    // A child of the view and not waited for: the bubble may close while the menu is open, and
    // the menu then goes with the view instead of acting on it afterwards.
    contextMenu_ = std::make_unique<QMenu>(this);
    contextMenu_->setObjectName(QStringLiteral("bubbleTextMenu"));
    contextMenu_->addAction(QString::fromStdString(L("复制")), this, [this] { copySelection(); });
    contextMenu_->addAction(QString::fromStdString(L("全选")), this, [this] { selectAll(); });
    contextMenu_->popup(event->globalPos());
}

}  // namespace glimmet
