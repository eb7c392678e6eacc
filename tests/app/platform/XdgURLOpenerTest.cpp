/*
 * Checks the URL opener with small shell scripts that play xdg-mime and xdg-open in a temporary
 * folder, and once with the installed xdg-utils. A process test passes in a URL, pumps the Qt
 * event loop until the callback brings an answer, and then looks at the record file that the
 * started script appends to. The answer tells what the caller learns; the record tells what
 * reached the opened program, or that nothing did.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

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
        // The third argument of the query is the MIME type. The script exits with 0 in either
        // case, so a missing handler shows only as empty output.
        writeScript("xdg-mime",
                    "#!/bin/sh\n[ \"$3\" = x-scheme-handler/https ] && echo firefox.desktop\nexit 0\n");
        // The count comes first so that a URL split at its space would read 2 instead of 1.
        writeScript("xdg-open", "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '" +
                                    record + "'\n");
    }

    void writeScript(const std::string& name, const std::string& body) {
        const std::string path = dir.filePath(QString::fromStdString(name)).toStdString();
        // The temporary stream is closed at the end of this statement, before anything runs the
        // script: Linux refuses to execute a file that is still open for writing.
        std::ofstream(path) << body;
        ::chmod(path.c_str(), 0755);
    }

    // Polls, since the answer may arrive before the started script has written. Counting newlines
    // keeps a half-written record from being returned early; when time runs out, the last text
    // read is returned for the caller's comparison to show.
    std::string recorded(int expectedLines) const {
        // Generous: the real xdg-utils chain is several shell scripts, slow on a loaded machine.
        QDeadlineTimer deadline(20000);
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

// The answer of an opener call, waited for on the event loop (the handler query runs beside it).
std::optional<bool> answerOf(const std::function<void(URLOpener::Answer)>& call) {
    // Stays empty when no answer came in time, which compares unequal to both true and false, so a
    // lost callback cannot pass for a refusal.
    std::optional<bool> answer;
    int answers = 0;
    call([&answer, &answers](bool value) {
        answer = value;
        ++answers;
    });
    QDeadlineTimer deadline(20000);
    while (!answer && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
    EXPECT_LE(answers, 1) << "answered twice";
    return answer;
}

std::optional<bool> opened(XdgURLOpener& opener, const std::string& url) {
    return answerOf([&](URLOpener::Answer answer) { opener.open(url, std::move(answer)); });
}

std::optional<bool> handled(XdgURLOpener& opener, const std::string& url) {
    return answerOf([&](URLOpener::Answer answer) { opener.canOpen(url, std::move(answer)); });
}

TEST_F(XdgURLOpenerProcessTest, UrlIsOneArgumentAndNeverShellCode) {
    XdgURLOpener opener(dir.filePath("xdg-open").toStdString(), dir.filePath("xdg-mime").toStdString());
    // A shell that evaluated this text would run touch and leave the file pwned in the folder. The
    // record has to hold the URL unchanged as a single argument.
    const std::string url =
        "https://example.com/a b;$(touch " + dir.path().toStdString() + "/pwned)`id`&x='1'";
    ASSERT_EQ(opened(opener, url), true);
    EXPECT_EQ(recorded(2), "1\n" + url + "\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

TEST_F(XdgURLOpenerProcessTest, SchemesWithoutHandlerAndBadUrlsAreNotOpened) {
    XdgURLOpener opener(dir.filePath("xdg-open").toStdString(), dir.filePath("xdg-mime").toStdString());
    EXPECT_EQ(opened(opener, "dict://localhost/d:word"), false);
    EXPECT_EQ(opened(opener, "no scheme at all"), false);
    // https has a handler here, so this refusal comes from the line break in the URL and not from
    // the handler query.
    EXPECT_EQ(opened(opener, "https://example.com/\nsecond"), false);
    // A user or host that a handler could pass on as an option.
    for (const char* url : {"https://-oProxyCommand=touch%20x/", "https://%2DoProxyCommand=x@host/",
                            "https://-user@example.com/"}) {
        // %2D is the encoded hyphen, so a leading hyphen counts in both spellings.
        EXPECT_EQ(opened(opener, url), false) << url;
    }
    XdgURLOpener missing(dir.filePath("absent-open").toStdString(),
                         dir.filePath("absent-mime").toStdString());
    EXPECT_EQ(opened(missing, "https://example.com"), false);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(record)));
}

TEST_F(XdgURLOpenerProcessTest, CanOpenAsksForAHandlerAndOpensNothing) {
    XdgURLOpener opener(dir.filePath("xdg-open").toStdString(), dir.filePath("xdg-mime").toStdString());
    EXPECT_EQ(handled(opener, "https://example.com"), true);
    EXPECT_EQ(handled(opener, "ruvo://rule/add"), false);
    EXPECT_EQ(handled(opener, "https://example.com/\nsecond"), false);
    // The script names a handler for https alone, so this yes does not come from its output.
    EXPECT_EQ(handled(opener, "file:///tmp"), true);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(record)));
}

TEST_F(XdgURLOpenerProcessTest, AHandlerQueryNeverHoldsTheCallerAndAHungOneCountsAsNone) {
    writeScript("slow-mime", "#!/bin/sh\nsleep 1\necho firefox.desktop\n");
    // exec puts sleep in the place of the shell, so ending the child process ends the sleep too
    // and leaves no process behind.
    writeScript("hung-mime", "#!/bin/sh\nexec sleep 30\n");
    XdgURLOpener slow(dir.filePath("xdg-open").toStdString(), dir.filePath("slow-mime").toStdString());
    std::optional<bool> answer;
    QElapsedTimer clock;
    clock.start();
    slow.open("https://example.com/slow", [&answer](bool value) { answer = value; });
    // The script sleeps for 1000 ms, so a call that waited for it could not return within 500 ms.
    EXPECT_LT(clock.elapsed(), 500) << "the caller goes on while xdg-mime runs";
    EXPECT_FALSE(answer.has_value());
    EXPECT_EQ(slow.pendingQueries(), 1u);
    QDeadlineTimer deadline(20000);
    while (!answer && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_EQ(answer, true);
    EXPECT_EQ(recorded(2), "1\nhttps://example.com/slow\n");

    // The limit of 300 ms ends the query long before the 30 s sleep and the 20 s that answerOf
    // waits, so the false here is a real answer.
    XdgURLOpener hung(dir.filePath("xdg-open").toStdString(), dir.filePath("hung-mime").toStdString(),
                      std::chrono::milliseconds(300));
    EXPECT_EQ(handled(hung, "https://example.com"), false);
    EXPECT_EQ(hung.pendingQueries(), 0u);

    // An opener that goes while its query runs never answers.
    bool answered = false;
    {
        XdgURLOpener gone(dir.filePath("xdg-open").toStdString(), dir.filePath("hung-mime").toStdString());
        gone.canOpen("https://example.com", [&answered](bool) { answered = true; });
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(answered);
}

// The real xdg-utils with a stand-in handler registered in private XDG folders.
class ScopedEnvironment {
  public:
    void set(const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        // Copied into a string at once, because setenv may invalidate the pointer from getenv. An
        // empty optional marks a variable that did not exist.
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::setenv(name, value.c_str(), 1);
    }
    void unset(const char* name) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        ::unsetenv(name);
    }
    ~ScopedEnvironment() {
        // Backwards, so that the oldest value wins when a name was changed twice: going from x to
        // 1 to 2 saves x and 1, and restoring writes 1 and then x.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                ::unsetenv(it->first.c_str());
            }
        }
    }

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(XdgURLOpenerProcessTest, RealXdgUtilsReachTheRegisteredHandler) {
    if (::access("/usr/bin/xdg-open", X_OK) != 0 || ::access("/usr/bin/xdg-mime", X_OK) != 0) {
        GTEST_SKIP() << "xdg-utils is not installed";
    }
    const std::string root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath("data/applications"));
    ASSERT_TRUE(QDir(dir.path()).mkpath("config"));
    writeScript("handler",
                "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } >> '" + record + "'\n");
    std::ofstream(root + "/data/applications/glimmet-standin.desktop")
        << "[Desktop Entry]\nType=Application\nName=Stand-in\nExec=" << root
        << "/handler %u\nMimeType=x-scheme-handler/https;\n";
    std::ofstream(root + "/config/mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/https=glimmet-standin.desktop\n";
    ScopedEnvironment environment;
    // Both the personal and the system-wide folders are redirected, so handlers installed on the
    // machine cannot answer for dict or https.
    environment.set("XDG_DATA_HOME", root + "/data");
    environment.set("XDG_DATA_DIRS", root + "/data");
    environment.set("XDG_CONFIG_HOME", root + "/config");
    environment.set("XDG_CONFIG_DIRS", root + "/config");
    environment.unset("XDG_CURRENT_DESKTOP");
    environment.unset("DESKTOP_SESSION");
    // xdg-open uses scheme handlers only in a graphical session; nothing here talks to X.
    environment.set("DISPLAY", ":97");

    XdgURLOpener opener("xdg-open", "xdg-mime", std::chrono::seconds(15));
    EXPECT_EQ(opened(opener, "dict://localhost/d:word"), false);
    const std::string url = "https://example.com/search?q=a b;$(touch " + root + "/pwned)";
    ASSERT_EQ(opened(opener, url), true);
    EXPECT_EQ(recorded(2), "1\n" + url + "\n");
    EXPECT_FALSE(QFile::exists(dir.filePath("pwned")));
}

}  // namespace
}  // namespace glimmet
