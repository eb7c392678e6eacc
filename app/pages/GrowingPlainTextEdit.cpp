/*
 * Fits the height of a text field to its laid out lines and tells typed text apart from text set
 * by code. Changes of the document, width, font or style all lead to fitHeight(), the one place
 * that sets the height. A flag held during showText() keeps edited() silent.
 */
#include "app/pages/GrowingPlainTextEdit.h"

#include <QAbstractTextDocumentLayout>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

namespace glimmet {

// The least number of lines must not exceed the most, as std::clamp in fitHeight() requires.
GrowingPlainTextEdit::GrowingPlainTextEdit(int minimumLines, int maximumLines, double verticalPadding,
                                           QWidget* parent)
    : QPlainTextEdit(parent),
      minimumLines_(minimumLines),
      maximumLines_(maximumLines),
      verticalPadding_(verticalPadding) {
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(0);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!showing_) {
            emit edited(toPlainText());
        }
    });
    fitHeight();
}

void GrowingPlainTextEdit::showText(const QString& text) {
    // Setting the same text again would clear the undo history and move the cursor, so a text
    // equal to the one shown is left alone.
    if (toPlainText() == text) {
        return;
    }
    const int position = textCursor().position();
    showing_ = true;
    setPlainText(text);
    showing_ = false;
    QTextCursor cursor = textCursor();
    // The position was read before the replacement, which sends the cursor to the start. It is cut
    // to the new length: position 10 in a text of 4 becomes 4.
    cursor.setPosition(std::min(position, static_cast<int>(text.size())));
    setTextCursor(cursor);
    fitHeight();
}

void GrowingPlainTextEdit::keyPressEvent(QKeyEvent* event) {
    const bool isReturn = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (submitsOnReturn_ && isReturn && !(event->modifiers() & Qt::ShiftModifier)) {
        // Returning before the base handler keeps the line break out of the text.
        emit submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void GrowingPlainTextEdit::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    emit focusChanged(true);
}

void GrowingPlainTextEdit::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    emit focusChanged(false);
}

void GrowingPlainTextEdit::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    fitHeight();
}

void GrowingPlainTextEdit::changeEvent(QEvent* event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        fitHeight();
    }
}

void GrowingPlainTextEdit::fitHeight() {
    // The plain text layout counts wrapped lines.
    shownLines_ = std::clamp(document()->lineCount(), minimumLines_, maximumLines_);
    // With 3 lines of 16 and a padding of 4 the height is 48 + 8 + 2 = 58; fractions round up.
    const QFontMetricsF metrics(font());
    const int height =
        static_cast<int>(std::ceil(shownLines_ * metrics.lineSpacing() + 2 * verticalPadding_ + 2));
    // Setting the height causes a resize event, which calls this again; the test ends that round.
    // The minimum is checked too, so a height that only happens to match still gets fixed.
    if (height != this->height() || minimumHeight() != height) {
        setFixedHeight(height);
    }
}

}  // namespace glimmet
