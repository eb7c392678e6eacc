/*
 * Turns the invisible marks that withPathBreaks inserts into printable ones and compares the
 * result with the expected string, for texts with and without a path.
 */
#include <gtest/gtest.h>

#include "app/ui/PathBreaks.h"

namespace glimmet {
namespace {

// The marks shown: "|" where a line may break, "+" where it may not.
std::string marked(const QString& text) {
    // U+200B, the zero-width space, permits a break; U+2060, the word joiner, forbids one.
    QString shown = withPathBreaks(text);
    shown.replace(QChar(0x200B), QLatin1Char('|'));
    shown.replace(QChar(0x2060), QLatin1Char('+'));
    return shown.toStdString();
}

TEST(PathBreaksTest, APathBreaksOnlyAfterItsInnerSeparators) {
    struct Case {
        const char* name;
        QString text;
        std::string shown;
    };
    // In /tmp/x-1/y.json the leading slash is joined to tmp, the slashes after tmp and x-1 permit
    // a break, and the hyphen is joined to the 1. The trailing slash of /var/log/ gets no mark.
    const Case cases[] = {
        {"after a full-width colon, the path may go whole to the next line",
         QStringLiteral("原文件已另存为：/home/ann/.config/a.json"),
         "原文件已另存为：|/+home/|ann/|.config/|a.json"},
        {"after a space", QStringLiteral("kept at /tmp/x-1/y.json now"), "kept at /+tmp/|x-+1/|y.json now"},
        {"in the home folder", QStringLiteral("moved to ~/notes/a"), "moved to ~+/+notes/|a"},
        {"a path that ends in a separator", QStringLiteral("in /var/log/ today"), "in /+var/|log/ today"},
        {"words with a slash are no path", QStringLiteral("and/or, 1/2"), "and/or, 1/2"},
        {"an address keeps its scheme's slashes", QStringLiteral("see https://a.b/c"), "see https://a.b/c"},
        {"no path", QStringLiteral("设置已保存"), "设置已保存"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(marked(c.text), c.shown) << c.name;
    }
}

}  // namespace
}  // namespace glimmet
