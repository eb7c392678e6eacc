#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QStringList>

class QFontMetrics;

namespace glimmet {

// A text that takes one line where it fits and otherwise breaks only between its phrases (after
// " · " and after a comma or semicolon), never inside a word of either language: a Chinese phrase
// stays whole as an English word does. A phrase wider than the label ends in an ellipsis.
class PhraseLabel final : public QLabel {
  public:
    PhraseLabel(const QString& text, double points, QFont::Weight weight, QColor color);

    // The text as given, whichever lines it shows on.
    const QString& fullText() const { return fullText_; }
    // The phrases of `text`, each with the separator that ends it.
    static QStringList phrases(const QString& text);
    // The lines `text` takes at `width`.
    static QStringList lines(const QFontMetrics& metrics, const QString& text, int width);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QString fullText_;
};

}  // namespace glimmet
