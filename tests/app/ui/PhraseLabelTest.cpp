/*
 * Checks how a text is cut into phrases, how the phrases are packed into lines for a given width,
 * and how the label derives its size from them. The cutting is done by phrases, while lines fills
 * the width without splitting a phrase. The label then shows those lines joined by line breaks and
 * still returns the uncut text from fullText. Widths are measured with font metrics, so no pixel
 * numbers are written down.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>

#include "app/ui/GlimmetFonts.h"
#include "app/ui/PhraseLabel.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

TEST(PhraseLabelTest, SplitsAfterTheDotAndAfterCommas) {
    EXPECT_EQ(PhraseLabel::phrases(QStringLiteral("前景应用 · 允许自动弹出")),
              (QStringList{QStringLiteral("前景应用 ·"), QStringLiteral("允许自动弹出")}));
    EXPECT_EQ(PhraseLabel::phrases(QStringLiteral("Frontmost App · Auto popup allowed")),
              (QStringList{QStringLiteral("Frontmost App ·"), QStringLiteral("Auto popup allowed")}));
    EXPECT_EQ(PhraseLabel::phrases(QStringLiteral("Wayland 会话无法划词，请改用 X11 会话登录")),
              (QStringList{QStringLiteral("Wayland 会话无法划词，"), QStringLiteral("请改用 X11 会话登录")}));
    EXPECT_EQ(
        PhraseLabel::phrases(QStringLiteral("Wayland blocks capture; log in to an X11 session")),
        (QStringList{QStringLiteral("Wayland blocks capture;"), QStringLiteral("log in to an X11 session")}));
    // A comma inside a number ends no phrase: no space follows it. The full-width comma above
    // splits without one.
    EXPECT_EQ(PhraseLabel::phrases(QStringLiteral("1,000 items")),
              QStringList{QStringLiteral("1,000 items")});
}

// However narrow, a line holds whole phrases: never part of a Chinese word or an English one.
TEST(PhraseLabelTest, BreaksOnlyBetweenPhrases) {
    const QFontMetrics metrics(glimmetSystemFont(10, QFont::Normal));
    struct Case {
        QString text;
        QStringList narrow;
    };
    const Case cases[] = {
        {QStringLiteral("前景应用 · 等待切换应用"),
         {QStringLiteral("前景应用 ·"), QStringLiteral("等待切换应用")}},
        {QStringLiteral("前景应用 · 允许自动弹出"),
         {QStringLiteral("前景应用 ·"), QStringLiteral("允许自动弹出")}},
        {QStringLiteral("Frontmost App · Auto popup allowed"),
         {QStringLiteral("Frontmost App ·"), QStringLiteral("Auto popup allowed")}},
    };
    for (const Case& c : cases) {
        // A width of exactly the text's advance still counts as fitting; one pixel less, the last
        // width tried below, already wraps.
        EXPECT_EQ(PhraseLabel::lines(metrics, c.text, metrics.horizontalAdvance(c.text)),
                  QStringList{c.text});
        // The smallest width that holds each phrase whole, and so the lower end of the widths
        // tried.
        int widest = 0;
        for (const QString& phrase : c.narrow) {
            widest = std::max(widest, metrics.horizontalAdvance(phrase));
        }
        // Anything between the widest phrase and the whole text: two lines, each whole.
        for (const int width : {widest, widest + 5, metrics.horizontalAdvance(c.text) - 1}) {
            EXPECT_EQ(PhraseLabel::lines(metrics, c.text, width), c.narrow)
                << c.text.toStdString() << " at " << width;
        }
    }
}

TEST(PhraseLabelTest, IsNeverNarrowerThanItsWidestPhraseAndTallEnoughForItsLines) {
    PhraseLabel label(QStringLiteral("Frontmost App · Auto popup allowed"), 10, QFont::Normal, Qt::black);
    const QFontMetrics metrics(label.font());
    EXPECT_EQ(label.minimumSizeHint().width(),
              metrics.horizontalAdvance(QStringLiteral("Auto popup allowed")));
    // One line takes the font's height. Two take one line spacing plus one height, because the
    // spacing counts from one line to the next and not after the last.
    EXPECT_EQ(label.heightForWidth(label.sizeHint().width()), metrics.height());
    EXPECT_EQ(label.heightForWidth(label.minimumSizeHint().width()),
              metrics.lineSpacing() + metrics.height());
    // The shown text is wrapped for the label's actual size, so the label is narrowed before its
    // text is read.
    label.resize(label.minimumSizeHint().width(), label.heightForWidth(label.minimumSizeHint().width()));
    label.show();
    EXPECT_EQ(label.text(), QStringLiteral("Frontmost App ·\nAuto popup allowed"));
    EXPECT_EQ(label.fullText(), QStringLiteral("Frontmost App · Auto popup allowed"));
}

}  // namespace
}  // namespace glimmet
