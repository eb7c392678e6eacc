#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <fstream>

#include "app/platform/linux/XdgURLOpener.h"

namespace glimmet {
namespace {

TEST(XdgURLOpenerTest, SchemeOfAcceptsOnlyWellFormedSchemes) {
    const struct {
        const char* url;
        std::optional<std::string> scheme;
    } cases[] = {
        {"https://example.com", "https"},
        {"HTTP://EXAMPLE.COM", "http"},
        {"mailto:a@b.c", "mailto"},
        {"git+ssh://host/x", "git+ssh"},
        {"dict://localhost/d:word", "dict"},
        {"example.com", std::nullopt},
        {":nothing", std::nullopt},
        {"1abc:x", std::nullopt},
        {"-x:y", std::nullopt},
        {"a b:c", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XdgURLOpener::schemeOf(c.url), c.scheme) << c.url;
    }
}

// Stand-ins for xdg-mime (a handler only for https) and xdg-open (records its arguments, one
// per line, after their count).
class XdgURLOpenerProcessTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        record = dir.filePath("opened").toStdString();
        writeScript("xdg-mime",
                    "#!/bin/sh\n[ \"$3\" = x-scheme-handler/https ] && echo firefox.desktop\nexit 0\n");
        writeScript("xdg-open", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '" +
                                    record + "'\n");
    }

    void writeScript(const std::string& name, const std::string& body) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        std::ofstream(path) << body;
        ::chmod(path.c_str(), 0755);
    }

    std::string recorded(int expectedLines) const {
        QDeadlineTimer deadline(5000);
        std::string text;
        while (!deadline.hasExpired()) {
            QFile file(QString::fromStdString(record));
            if (file.open(QIODevice::ReadOnly)) {
                text = file.readAll().toStdString();
                if (std::count(text.begin(), text.end(), '\n') >= expectedLines) {
                    break;
                }
            }
            QThread::msleep(10);
        }
        return text;
    }

    QTemporaryDir dir;
    std::string record;
};

TEST_F(XdgURLOpenerProcessTest, UrlIsOneArgumentAndNeverShellCode) {
    XdgURLOpener opener(dir.filePath("xdg-open").toStdString(), dir.filePath("xdg-mime").toStdString());
    const std::string url = "https://example.com/a b;$(touch pwned)`id`&x='1'";
    ASSERT_TRUE(opener.open(url));
    EXPECT_EQ(recorded(2), "1\n" + url + "\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

TEST_F(XdgURLOpenerProcessTest, SchemesWithoutHandlerAndBadUrlsAreNotOpened) {
    XdgURLOpener opener(dir.filePath("xdg-open").toStdString(), dir.filePath("xdg-mime").toStdString());
    EXPECT_FALSE(opener.open("dict://localhost/d:word"));
    EXPECT_FALSE(opener.open("no scheme at all"));
    EXPECT_FALSE(opener.open("https://example.com/\nsecond"));
    XdgURLOpener missing(dir.filePath("absent-open").toStdString(),
                         dir.filePath("absent-mime").toStdString());
    EXPECT_FALSE(missing.open("https://example.com"));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(record)));
}

}  // namespace
}  // namespace glimmet
