// The dictionary and spelling executors on the real back ends: a dictd the test starts on a
// loopback port with a small dictionary built by dictfmt, a stand-in "dict://" handler registered
// in private XDG folders, and enchant with hunspell-en-us.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <memory>

#include "app/capture/ClipboardSnapshotter.h"
#include "app/executors/DictionaryExecutor.h"
#include "app/executors/OpenLinkExecutor.h"
#include "app/executors/SearchExecutor.h"
#include "app/executors/SpellingExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/ManualSerialQueue.h"
#include "app/platform/fake/VirtualScheduler.h"
#include "app/platform/linux/DictdLookup.h"
#include "app/platform/linux/EnchantSpellChecker.h"
#include "app/platform/linux/XdgURLOpener.h"

namespace glimmet {
namespace {

// Limits each single wait, not a whole test: runTool can spend it twice, once on the start and
// once on the finish, and so can the destructor of LocalDictd.
constexpr int dictionaryWaitMs = 10000;

// The zeroed address asks for port 0, so the kernel picks an unused port and getsockname reads
// back which one. The socket is closed again before the number is returned, because dictd has to
// bind that port itself. The server state test also uses such a number as a port where nothing
// listens.
std::uint16_t freeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname reads this as the room available and overwrites it with the length used, so it
    // must hold the full size before the call.
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// True only if the program started, ended within the limit, did not crash and returned 0. The exit
// status is checked before the exit code, which means nothing after a crash.
bool runTool(const QString& program, const QStringList& arguments, const QString& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(dictionaryWaitMs)) {
        return false;
    }
    process.write(input.toUtf8());
    // Closes the tool's standard input once everything is written. Without the end of input
    // dictfmt would go on waiting for more words and the wait below would run to its limit.
    process.closeWriteChannel();
    return process.waitForFinished(dictionaryWaitMs) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// dictd on 127.0.0.1 serving the fixture's words; stopped with the test.
class LocalDictd {
  public:
    // Never throws: success shows only in `ready`, which stays false on every early return, with
    // the failed step in `failure_`. If dictd starts but exits or never answers, `failure_` stays
    // empty and the text from output() is what the server printed itself.
    explicit LocalDictd(const QString& folder) : port(freeLoopbackPort()) {
        QFile words(QStringLiteral(GLIMMET_DICTIONARY_FIXTURE));
        if (!words.open(QIODevice::ReadOnly)) {
            failure_ = QStringLiteral("no fixture");
            return;
        }
        const QString base = folder + QStringLiteral("/words");
        // dictfmt takes the words on its standard input and writes base.dict and base.index, the
        // two files the configuration below names. The text after -s becomes the database
        // description, which the server state test expects back word for word.
        if (!runTool(QStringLiteral("dictfmt"),
                     {QStringLiteral("-j"), QStringLiteral("--utf8"), QStringLiteral("--quiet"),
                      QStringLiteral("-s"), QStringLiteral("Glimmet test words"), base},
                     QString::fromUtf8(words.readAll()))) {
            failure_ = QStringLiteral("dictfmt failed");
            return;
        }
        // dictd started as root reads its files as the dictd user.
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        // QTemporaryDir creates its folder for the owner alone. Another user needs the execute bit
        // on the folder to reach the files in it, besides read permission on the files themselves.
        QFile::setPermissions(folder, readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        QFile::setPermissions(base + QStringLiteral(".dict"), readable);
        QFile::setPermissions(base + QStringLiteral(".index"), readable);
        const QString config = folder + QStringLiteral("/dictd.conf");
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before dictd is started and reads the file.
        std::ofstream(config.toStdString())
            << "global { listen_to 127.0.0.1\n pid_file " << folder.toStdString()
            << "/dictd.pid }\naccess { allow 127.0.0.1 }\ndatabase words { data " << base.toStdString()
            << ".dict\n index " << base.toStdString() << ".index }\n";
        // With nodetach dictd stays in the foreground as the child of `server_`. If it went into
        // the background, terminate() would no longer reach it and its exit would be taken for a
        // failed start.
        server_.start(QStringLiteral("dictd"),
                      {QStringLiteral("-c"), config, QStringLiteral("-d"), QStringLiteral("nodetach"),
                       QStringLiteral("-p"), QString::number(port), QStringLiteral("--locale"),
                       QStringLiteral("C.UTF-8")});
        if (!server_.waitForStarted(dictionaryWaitMs)) {
            failure_ = QStringLiteral("dictd did not start");
            return;
        }
        const QDeadlineTimer deadline(dictionaryWaitMs);
        // The zero wait only asks whether dictd has exited, so a server that rejects its
        // configuration ends the loop at once instead of using up the deadline.
        while (!deadline.hasExpired() && !server_.waitForFinished(0)) {
            // A started process may not be listening yet. Looking up a word from the fixture
            // proves both that the port answers and that the database is loaded.
            if (DictdLookup(port).hasDefinition("run")) {
                ready = true;
                return;
            }
            QThread::msleep(20);
        }
    }
    // Asks dictd to end, then forces it, and waits each time so that no running process is left
    // when `server_` is destroyed. If dictd was never started, these calls have nothing to wait
    // for and return at once.
    ~LocalDictd() {
        server_.terminate();
        if (!server_.waitForFinished(dictionaryWaitMs)) {
            server_.kill();
            server_.waitForFinished(dictionaryWaitMs);
        }
    }
    LocalDictd(const LocalDictd&) = delete;
    LocalDictd& operator=(const LocalDictd&) = delete;

    // Reading drains the process's buffers, so a second call repeats `failure_` but gives only
    // what the server printed since.
    QString output() {
        return failure_ + QString::fromUtf8(server_.readAllStandardError() + server_.readAllStandardOutput());
    }

    const std::uint16_t port;
    bool ready = false;

  private:
    QProcess server_;
    QString failure_;
};

class DictionaryDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // With a folder list findExecutable looks only there and not in PATH; /usr/sbin is often
        // absent from an ordinary user's PATH. A fatal failure in SetUp keeps the test body from
        // running.
        for (const char* tool : {"dictd", "dictfmt", "xdg-open", "xdg-mime"}) {
            ASSERT_FALSE(
                QStandardPaths::findExecutable(QString::fromLatin1(tool),
                                               {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")})
                    .isEmpty())
                << tool << " is missing (scripts/deps installs it)";
        }
        ASSERT_TRUE(folder.isValid());
        dictd = std::make_unique<LocalDictd>(folder.path());
        ASSERT_TRUE(dictd->ready) << "dictd did not answer on port " << dictd->port << ": "
                                  << dictd->output().toStdString();
    }

    // Registers a stand-in program for links of the schemes that writes each link to a file.
    void registerDictHandler(const std::vector<std::string>& schemes = {"dict"}) {
        const QString root = folder.path();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("data/applications")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("config")));
        const std::string handler = (root + QStringLiteral("/dict-handler")).toStdString();
        // Appends one line per argument, so several opened links pile up in the record. The quoted
        // "$@" passes characters such as & and $ through unchanged.
        std::ofstream(handler) << "#!/bin/sh\nprintf '%s\\n' \"$@\" >> '" << record().toStdString() << "'\n";
        QFile::setPermissions(QString::fromStdString(handler),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Both files stay open while the loop adds each scheme to them, and are flushed when the
        // function returns. For https and http the entry ends in
        // "MimeType=x-scheme-handler/https;x-scheme-handler/http;".
        std::ofstream entry((root + QStringLiteral("/data/applications/glimmet-dict.desktop")).toStdString());
        entry << "[Desktop Entry]\nType=Application\nName=Dictionary stand-in\nExec=" << handler
              << " %u\nMimeType=";
        std::ofstream defaults((root + QStringLiteral("/config/mimeapps.list")).toStdString());
        defaults << "[Default Applications]\n";
        for (const std::string& scheme : schemes) {
            entry << "x-scheme-handler/" << scheme << ";";
            defaults << "x-scheme-handler/" << scheme << "=glimmet-dict.desktop\n";
        }
        entry << "\n";
        // The system-wide search folders are replaced as well as the user's own, so a handler
        // installed on the machine cannot take the link. The variables hold for the whole process
        // and outlast the test.
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_DATA_DIRS", (root + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_CONFIG_DIRS", (root + QStringLiteral("/config")).toUtf8());
        // xdg-open chooses a desktop's own opener by these variables; without them it falls back
        // to the generic lookup, which reads the files written above.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
    }

    QString record() const { return folder.filePath(QStringLiteral("opened.txt")); }

    // The handler is a separate process and may write after the opener has already answered, so a
    // missing or empty file is tried again until the limit. An empty result means nothing was
    // recorded in that time.
    QString recorded() const {
        QString text;
        const QDeadlineTimer deadline(dictionaryWaitMs);
        while (!deadline.hasExpired()) {
            QFile file(record());
            if (file.open(QIODevice::ReadOnly) && !(text = QString::fromUtf8(file.readAll())).isEmpty()) {
                return text;
            }
            QThread::msleep(20);
        }
        return text;
    }

    // The opener's answer comes through the event loop.
    static void waitFor(const std::optional<ActionExecutionResult>& result) {
        // Running out of time is not reported here: `result` just stays empty, and the caller has
        // to check it.
        QDeadlineTimer deadline(20000);
        while (!result && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
    }

    // Runs one lookup from request to answer on the test's thread. The queue goes first and the
    // scheduler second, because work from the queue may post its outcome to the scheduler; only
    // then is the event loop turned for an answer from the opener. The executor and `result` are
    // locals, and both live until the wait is over.
    ActionExecutionResult runDictionary(DictionaryLookup& dictionary, URLOpener& opener,
                                        const std::string& text) {
        ActionDescriptor action;
        action.kind = ActionKind::dictionary;
        SelectionContext context;
        context.text = text;
        std::optional<ActionExecutionResult> result;
        DictionaryExecutor executor({dictionary, queue, scheduler, opener, clipboard, haptic});
        executor.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                         [&](ActionExecutionResult r) { result = std::move(r); });
        queue.runAll();
        scheduler.runPosted();
        waitFor(result);
        // An answer that never came becomes an ordinary failure, so the caller's comparison fails
        // with a readable text instead of reading an empty optional.
        return result.value_or(ActionExecutionResult::failure("no result"));
    }

    // Declared before `dictd` and so destroyed after it: the server has stopped before its files
    // are deleted.
    QTemporaryDir folder;
    std::unique_ptr<LocalDictd> dictd;
    ManualSerialQueue queue;
    VirtualScheduler scheduler;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
};

TEST_F(DictionaryDesktopTest, ALocalDictdGivesAStructuredDefinition) {
    DictdLookup dictionary(dictd->port);
    EXPECT_EQ(dictionary.definition("run"), "run | rʌn | verb 1 move fast 2 manage noun an act of running");
    XdgURLOpener opener;
    // The title shows that only the outer spaces are removed; the capital and the comma stay.
    const ActionExecutionResult result = runDictionary(dictionary, opener, "  Run, ");
    ASSERT_TRUE(result.asShowBubble()) << result.logDescription();
    const BubbleContent& content = result.asShowBubble()->content;
    EXPECT_EQ(content.title, "Run,") << "dictd itself matches without regard to case and punctuation";
    EXPECT_EQ(content.engineTag, "dictd");
    // The numbered senses after "verb" become a list under a plain heading, while "noun", which
    // has no numbers, becomes a bold label in front of its text.
    EXPECT_EQ(content.bodyText,
              "**run | rʌn |**\n\nverb\n1. move fast\n2. manage\n\n**noun** an act of running");

    const ActionExecutionResult bullets = runDictionary(dictionary, opener, "dictionary");
    ASSERT_TRUE(bullets.asShowBubble());
    EXPECT_EQ(bullets.asShowBubble()->content.bodyText,
              "**dictionary | ˈdɪkʃəneri |**\n\nnoun a book of words\n- a list of terms");
}

// Whether dictd runs, or is only installed, or missing; and each entry with the dictionary it came from.
TEST_F(DictionaryDesktopTest, TheServerSaysWhetherItRunsAndNamesEachEntrysDictionary) {
    using State = DictionaryLookup::ServerState;
    DictdLookup running(dictd->port);
    EXPECT_EQ(running.serverState(), State::running);
    // The query is in capitals and the entry carries "run", so the headword comes from the
    // dictionary and not from the query.
    const std::vector<DictionaryLookup::Entry> entries = running.entries("RUN");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].database, "words");
    EXPECT_EQ(entries[0].description, "Glimmet test words");
    EXPECT_EQ(entries[0].headword, "run");
    EXPECT_EQ(entries[0].text, "run | rʌn | verb 1 move fast 2 manage noun an act of running");
    EXPECT_TRUE(running.entries("qwzx").empty());

    // Nothing on the port: installed (this machine has dictd) but not running, or not installed.
    EXPECT_EQ(DictdLookup(freeLoopbackPort()).serverState(), State::stopped);
    // The last argument names a dictd that does not exist. The port is silent in both checks, so
    // this path alone turns stopped into notInstalled.
    EXPECT_EQ(DictdLookup(freeLoopbackPort(), DictdLookup::defaultProbeTimeout,
                          DictdLookup::defaultDefinitionTimeout,
                          folder.filePath(QStringLiteral("no-dictd")).toStdString())
                  .serverState(),
              State::notInstalled);
}

// The same opener serves both halves, and it is made before the environment changes, so the
// settings must take effect when a link is opened. The exact record at the end also proves that
// the first, failed attempt reached no handler.
TEST_F(DictionaryDesktopTest, AMissingWordTakesTheDictLinkToTheRegisteredHandler) {
    DictdLookup dictionary(dictd->port);
    XdgURLOpener opener;
    // No handler yet: the link cannot be opened.
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("none")).toUtf8());
    qputenv("XDG_DATA_DIRS", folder.filePath(QStringLiteral("none")).toUtf8());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("none")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", folder.filePath(QStringLiteral("none")).toUtf8());
    EXPECT_EQ(runDictionary(dictionary, opener, "qwzx"), ActionExecutionResult::failure("无法打开系统词典"));

    registerDictHandler();
    EXPECT_EQ(runDictionary(dictionary, opener, "qwzx wort"),
              ActionExecutionResult::success("已在词典中打开"));
    EXPECT_EQ(recorded(), QStringLiteral("dict://qwzx%20wort\n"));
}

TEST_F(DictionaryDesktopTest, LinksAndSearchesReachTheRegisteredHandler) {
    registerDictHandler({"https", "http"});
    XdgURLOpener opener;
    OpenLinkExecutor links(opener, clipboard, haptic);
    ActionDescriptor action;
    action.kind = ActionKind::openLink;
    SelectionContext context;
    // The words around the link must be dropped, and "&" and "$(id)" must arrive literally, which
    // they would not if a shell ever interpreted the link.
    context.text = "see https://example.com/a?b=1&c=$(id) now";
    std::optional<ActionExecutionResult> result;
    links.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                  [&](ActionExecutionResult r) { result = std::move(r); });
    waitFor(result);
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, ActionExecutionResult::success("已打开链接"));
    EXPECT_EQ(recorded(), QStringLiteral("https://example.com/a?b=1&c=$(id)\n"));

    // The handler appends and recorded() returns the first text it finds, so the old link would
    // otherwise be taken for the search.
    QFile::remove(record());
    SearchExecutor search(opener, haptic);
    action.kind = ActionKind::search;
    context.text = "glimmet words";
    // Without this waitFor would return at once with the answer for the link.
    result.reset();
    search.execute(ActionExecutionRequest{action, context, {}, AppConfig{}},
                   [&](ActionExecutionResult r) { result = std::move(r); });
    waitFor(result);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->asSuccess()) << result->logDescription();
    const QString url = recorded();
    // The host is left open, so another default search engine passes as long as it uses https and
    // keeps the word in its URL.
    EXPECT_TRUE(url.startsWith(QStringLiteral("https://"))) << url.toStdString();
    EXPECT_TRUE(url.contains(QStringLiteral("glimmet"))) << url.toStdString();
}

TEST(SpellingDesktopTest, EnchantSuggestsForAMisspeltWordAndNotForACorrectOne) {
    EnchantSpellChecker checker({"en_US"});
    ASSERT_TRUE(checker.hasDictionary()) << "hunspell-en-us is in scripts/deps";
    // The spaces around the word are ignored, but a text of two words gets no suggestions even
    // when one is misspelt, as the last check shows.
    const std::vector<std::string> guesses = SpellingExecutor::suggestions(checker, " recieve ");
    ASSERT_FALSE(guesses.empty());
    EXPECT_LE(guesses.size(), 5u);
    EXPECT_NE(std::ranges::find(guesses, std::string("receive")), guesses.end());
    EXPECT_TRUE(SpellingExecutor::suggestions(checker, "receive").empty());
    EXPECT_TRUE(SpellingExecutor::suggestions(checker, "recieve it").empty());
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    // Must exist before the tests run, since waitFor turns its event loop. No display is needed
    // for it.
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
