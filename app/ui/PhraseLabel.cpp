/*
 * Shows a text on one line or broken between its phrases. phrases() splits the text and lines()
 * packs the pieces into a width; heightForWidth() and resizeEvent() both run lines() on the full
 * text, so the height given to the layout matches the lines shown. The label's own text() holds
 * the broken form, while fullText_ stays as given and is what gets measured.
 */
#include "app/ui/PhraseLabel.h"

#include <QFontMetrics>
#include <QResizeEvent>
#include <algorithm>

#include "app/ui/GlimmetFonts.h"

namespace glimmet {
namespace {

bool endsPhrase(QChar c) {
    return c == QChar(0x00B7) || c == QChar(0xFF0C) || c == QChar(0xFF1B) || c == QChar(0x3001) ||
           c == QLatin1Char(',') || c == QLatin1Char(';');
}

// A phrase ended by a full-width mark runs on without a space.
QString joined(const QString& before, const QString& after) {
    if (before.isEmpty()) {
        return after;
    }
    const QChar last = before.back();
    return last.unicode() >= 0x3000 ? before + after : before + QLatin1Char(' ') + after;
}

}  // namespace

PhraseLabel::PhraseLabel(const QString& text, double points, QFont::Weight weight, QColor color)
    : QLabel(text), fullText_(text) {
    setFont(glimmetSystemFont(points, weight));
    setTextFormat(Qt::PlainText);
    // Breaks come only from the newlines resizeEvent() puts in; QLabel's own wrapping could break
    // inside a phrase.
    setWordWrap(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setForegroundRole(QPalette::WindowText);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, color);
    setPalette(palette);
}

QStringList PhraseLabel::phrases(const QString& text) {
    QStringList found;
    QString current;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char(' ') && current.isEmpty()) {
            continue;
        }
        current += c;
        // A phrase ends after its mark, where a space (or a full-width mark's own room) follows.
        const bool last = i + 1 == text.size();
        // Marks below U+3000 count only before a space, so "1,200" stays whole while "a, b · c"
        // gives "a,", "b ·" and "c". A mark at the very end is left to the code after the loop.
        if (!last && endsPhrase(c) && (c.unicode() >= 0x3000 || text.at(i + 1) == QLatin1Char(' '))) {
            found.append(current.trimmed());
            current.clear();
        }
    }
    if (!current.trimmed().isEmpty()) {
        found.append(current.trimmed());
    }
    return found;
}

QStringList PhraseLabel::lines(const QFontMetrics& metrics, const QString& text, int width) {
    if (metrics.horizontalAdvance(text) <= width) {
        return {text};
    }
    QStringList result;
    QString line;
    for (const QString& phrase : phrases(text)) {
        const QString longer = joined(line, phrase);
        // An empty line takes its phrase even when that is too wide; it is cut further down. With
        // phrases of 40, 50 and 30, a space of 5 and a width of 100, the first two share a line
        // (95) and the third starts another.
        if (line.isEmpty() || metrics.horizontalAdvance(longer) <= width) {
            line = longer;
            continue;
        }
        result.append(line);
        line = phrase;
    }
    if (!line.isEmpty()) {
        result.append(line);
    }
    for (QString& shown : result) {
        if (metrics.horizontalAdvance(shown) > width) {
            shown = metrics.elidedText(shown, Qt::ElideRight, std::max(width, 1));
        }
    }
    return result;
}

int PhraseLabel::heightForWidth(int width) const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    const auto count = lines(metrics, fullText_, width - margins.left() - margins.right()).size();
    // Line spacing includes the leading, which the last line does not need: two lines at spacing
    // 17 and leading 1 take 33.
    return static_cast<int>(count) * metrics.lineSpacing() - metrics.leading() + margins.top() +
           margins.bottom();
}

QSize PhraseLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Measured on the full text, not the shown lines, so a broken label still asks for its
    // one-line width and can return to it.
    return {metrics.horizontalAdvance(fullText_) + margins.left() + margins.right(),
            metrics.height() + margins.top() + margins.bottom()};
}

QSize PhraseLabel::minimumSizeHint() const {
    // As narrow as its widest phrase: no word is ever cut for want of room.
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& phrase : phrases(fullText_)) {
        widest = std::max(widest, metrics.horizontalAdvance(phrase));
    }
    const QMargins margins = contentsMargins();
    return {widest + margins.left() + margins.right(), metrics.height() + margins.top() + margins.bottom()};
}

void PhraseLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    const QMargins margins = contentsMargins();
    const QString shown = lines(QFontMetrics(font()), fullText_, width() - margins.left() - margins.right())
                              .join(QLatin1Char('\n'));
    // Setting a text can ask for a new layout, so an unchanged one is not set again during a
    // resize.
    if (shown != text()) {
        setText(shown);
    }
}

}  // namespace glimmet
