/*
 * Lays out a plain-text body once and answers from that layout: its height, its drawing and the
 * text position under a point. Construction breaks the text into lines and stacks them; draw then
 * adds colours for selection and cursor without touching the layout. Measuring tries a bounded
 * start of a long body first and otherwise uses the shared layout, which the drawing side can pick
 * up again with the same text, cursor flag and width.
 */
#include "app/panels/BubbleBodyTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <cmath>

#include "app/panels/BubbleKindMetrics.h"
#include "app/ui/GlimmetFonts.h"
#include "core/text/DrawableText.h"

namespace glimmet {

QFont BubbleBodyTextLayout::bodyFont() {
    static const QFont font = glimmetSystemFont(BubbleBodyTextMetrics::fontPointSize);
    return font;
}

QFont BubbleBodyTextLayout::cursorFont() {
    static const QFont font = glimmetSystemFont(12, QFont::DemiBold);
    return font;
}

QString BubbleBodyTextLayout::cursorSuffix() {
    return QStringLiteral(" \u258D");
}

BubbleBodyTextLayout::BubbleBodyTextLayout(const QString& drawable, bool withCursor, double width,
                                           double heightLimit)
    : text_(drawable),
      textLength_(static_cast<int>(drawable.size())),
      withCursor_(withCursor),
      width_(width) {
    // The replacement is one character for one, so positions in the layout are also positions in
    // text_.
    QString laidOut = drawable;
    // QTextLayout breaks lines only at the line separator.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    if (withCursor) {
        laidOut += cursorSuffix();
    }
    layout_ = std::make_unique<QTextLayout>(laidOut, bodyFont());
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout_->setTextOption(option);
    layout_->setCacheEnabled(true);
    if (withCursor) {
        QTextLayout::FormatRange cursor;
        cursor.start = textLength_;
        cursor.length = static_cast<int>(cursorSuffix().size());
        cursor.format.setFont(cursorFont());
        layout_->setFormats({cursor});
    }
    // No line is created for an empty text: the height stays 0 and positionAt returns 0. With a
    // cursor the text is never empty.
    if (laidOut.isEmpty()) {
        return;
    }
    double y = 0;
    int lines = 0;
    layout_->beginLayout();
    for (QTextLine line = layout_->createLine(); line.isValid(); line = layout_->createLine()) {
        line.setLineWidth(width);
        if (lines > 0) {
            y += BubbleBodyTextMetrics::lineSpacing;
        }
        line.setPosition(QPointF(0, y));
        y += line.height();
        ++lines;
        if (y >= heightLimit) {
            break;
        }
    }
    layout_->endLayout();
    height_ = std::ceil(y);
}

void BubbleBodyTextLayout::draw(QPainter& painter, const QPointF& origin, const QColor& cursorColor,
                                int selectionStart, int selectionEnd, const QColor& selectionBackground,
                                const QColor& selectionForeground) const {
    QList<QTextLayout::FormatRange> selections;
    if (selectionEnd > selectionStart) {
        QTextLayout::FormatRange selected;
        selected.start = selectionStart;
        selected.length = selectionEnd - selectionStart;
        selected.format.setBackground(selectionBackground);
        selected.format.setForeground(selectionForeground);
        selections.append(selected);
    }
    // Colours are passed per drawing rather than stored in the layout, so one shared layout serves
    // different schemes.
    if (withCursor_) {
        QTextLayout::FormatRange cursor;
        cursor.start = textLength_;
        cursor.length = static_cast<int>(cursorSuffix().size());
        cursor.format.setForeground(cursorColor);
        selections.append(cursor);
    }
    layout_->draw(&painter, origin, selections);
}

int BubbleBodyTextLayout::positionAt(const QPointF& point) const {
    for (int i = 0; i < layout_->lineCount(); ++i) {
        const QTextLine line = layout_->lineAt(i);
        const bool last = i + 1 == layout_->lineCount();
        // The gap between two lines is split at its middle. A point above the text falls to the
        // first line and one below it to the last.
        if (point.y() < line.y() + line.height() + BubbleBodyTextMetrics::lineSpacing / 2 || last) {
            // The clamp maps a point on the cursor suffix to the end of the real text.
            return std::min(line.xToCursor(point.x()), textLength_);
        }
    }
    return 0;
}

double BubbleBodyTextLayout::measure(std::string_view bodyText, bool loading, double width) {
    if (bodyText.empty()) {
        return 0;
    }
    // Four bytes at most per character: this start holds the prefix, cut between characters.
    constexpr std::size_t startBytes = 4 * static_cast<std::size_t>(measuredPrefix);
    if (bodyText.size() > startBytes) {
        std::size_t cut = startBytes;
        // Steps back over UTF-8 continuation bytes. If a three-byte character starts at 32767, the
        // cut moves from 32768 to 32767 and leaves that character out whole.
        while (cut > 0 && (static_cast<unsigned char>(bodyText[cut]) & 0xC0) == 0x80) {
            --cut;
        }
        const QString start = QString::fromStdString(drawableText(bodyText.substr(0, cut)));
        if (start.size() > measuredPrefix) {
            // Not the shared layout: the card drawing the body needs all of it. Every line is at
            // least a line of the font tall, so the limit is reached within this many of them:
            // the prefix ends there, and the rest of it is never shaped.
            static const auto limitLines =
                static_cast<qsizetype>(
                    std::ceil((measureLimit + BubbleBodyTextMetrics::lineSpacing) /
                              (QFontMetricsF(bodyFont()).height() + BubbleBodyTextMetrics::lineSpacing))) +
                2;
            qsizetype length = measuredPrefix;
            qsizetype from = 0;
            for (qsizetype line = 0; line < limitLines; ++line) {
                const qsizetype found = start.indexOf(QLatin1Char('\n'), from);
                if (found < 0 || found >= measuredPrefix) {
                    break;
                }
                from = found + 1;
                // Enough line breaks were found: the prefix ends just after this one. With fewer,
                // it keeps its full 8192 characters.
                if (line + 1 == limitLines) {
                    length = from;
                }
            }
            const BubbleBodyTextLayout prefix(start.left(length), false, width, measureLimit);
            // A start below the limit proves nothing about the rest, so the whole body is laid out
            // below.
            if (prefix.height() >= measureLimit) {
                return prefix.height();
            }
        }
    }
    return shared(QString::fromStdString(drawableText(bodyText)), loading, width)->height();
}

std::shared_ptr<const BubbleBodyTextLayout> BubbleBodyTextLayout::shared(const QString& drawable,
                                                                         bool withCursor, double width) {
    // Main thread only, like every widget.
    static std::shared_ptr<const BubbleBodyTextLayout> last;
    // The text is compared last, as the costliest test. A replaced layout lives on for callers
    // that still hold it.
    if (!last || last->withCursor_ != withCursor || last->width_ != width || last->text_ != drawable) {
        last = std::make_shared<const BubbleBodyTextLayout>(drawable, withCursor, width);
    }
    return last;
}

}  // namespace glimmet
