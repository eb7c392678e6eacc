#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QTextLayout>
#include <limits>
#include <memory>
#include <string_view>

class QPainter;

namespace glimmet {

// The one layout of a plain-text body, shared by the card that draws it and the controller that
// measures it: body font 13.5, 4.5 points between lines, wrapped at words (anywhere when a word
// is wider than the box). A streaming body ends in " ▍" in its own font. The text is laid out as
// drawn: escapes and control characters already removed (drawableText).
class BubbleBodyTextLayout {
  public:
    // Lines are laid out until they reach `heightLimit`; the rest of the text is not laid out.
    BubbleBodyTextLayout(const QString& drawable, bool withCursor, double width,
                         double heightLimit = std::numeric_limits<double>::infinity());

    // Rounded up to whole points.
    double height() const { return height_; }
    // The text's length without the cursor.
    int textLength() const { return textLength_; }
    const QString& text() const { return text_; }

    // Draws at `origin` in the painter's pen; the cursor in `cursorColor`; [from, to) selected.
    void draw(QPainter& painter, const QPointF& origin, const QColor& cursorColor, int selectionStart = 0,
              int selectionEnd = 0, const QColor& selectionBackground = {},
              const QColor& selectionForeground = {}) const;
    // The text position nearest to a point relative to the layout's origin.
    int positionAt(const QPointF& point) const;

    static QFont bodyFont();
    static QFont cursorFont();
    // " ▍": a space and U+258D.
    static QString cursorSuffix();
    // The height a body takes at `width`, with the cursor while `loading`; 0 when empty. A body
    // longer than `measuredPrefix` characters whose start already reaches `measureLimit` is
    // measured that far only (its lines up to the limit): no bubble is that tall, and a long
    // answer must not be laid out whole to learn that it scrolls.
    static double measure(std::string_view bodyText, bool loading, double width);
    static constexpr double measureLimit = 1024;
    static constexpr int measuredPrefix = 8192;
    // The layout of the last text asked for, kept so that the card drawing a streamed chunk and
    // the panel measuring it lay the text out once between them.
    static std::shared_ptr<const BubbleBodyTextLayout> shared(const QString& drawable, bool withCursor,
                                                              double width);

  private:
    QString text_;
    int textLength_ = 0;
    bool withCursor_ = false;
    std::unique_ptr<QTextLayout> layout_;
    double height_ = 0;
    double width_ = 0;
};

}  // namespace glimmet
