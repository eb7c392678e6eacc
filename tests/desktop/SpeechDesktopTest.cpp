// Speech through a real speech-dispatcher that this test starts with a private configuration:
// espeak-ng into libao's null driver, so nothing is heard and no sound device is needed.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "app/models/BubbleSpeechController.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/SpeechDispatcherSynthesizer.h"
#include "tests/desktop/SilentSocket.h"

namespace glimmet {
namespace {

// True only when the file opened and took every byte. Empty text succeeds too, as 0 bytes written
// equals its size, and leaves an empty file. The file is closed on return, so the server started
// later finds it complete.
bool writeSpeechFile(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

// Gives each test a service of its own in a temporary folder. SPEECHD_ADDRESS is set only once the
// socket is there, and the tests make their synthesizer after that, so it finds this service and
// not the desktop's.
class SpeechDesktopTest : public testing::Test {
  protected:
    // A failed assertion here skips the test's body, but TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const QString root = folder_.path();
        socket_ = root + "/speechd.sock";
        ASSERT_TRUE(QDir(root).mkpath("conf/modules") && QDir(root).mkpath("home") &&
                    QDir(root).mkpath("log"));
        const QByteArray config =
            "CommunicationMethod \"unix_socket\"\n"
            "SocketPath \"" +
            socket_.toUtf8() +
            "\"\n"
            "AudioOutputMethod \"libao\"\n"
            "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
            "DefaultModule espeak-ng\n"
            "DisableAutoSpawn\n";
        ASSERT_TRUE(writeSpeechFile(root + "/conf/speechd.conf", config));
        // The file that the AddModule line names, left empty: it sets no options.
        ASSERT_TRUE(writeSpeechFile(root + "/conf/modules/espeak-ng.conf", ""));
        // libao reads its default driver from the home folder.
        ASSERT_TRUE(writeSpeechFile(root + "/home/.libao", "default_driver=null\n"));

        // Changes the child's environment only; the test process keeps its own home folder.
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("HOME", root + "/home");
        environment.insert("XDG_RUNTIME_DIR", root);
        server_.setProcessEnvironment(environment);
        server_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server_.setStandardOutputFile(QProcess::nullDevice());
        // With -s the server stays in the foreground, so server_ is the service itself and
        // terminate() reaches it. With -t 0 it does not quit for want of clients.
        server_.start("speech-dispatcher", {"-s", "-t", "0", "-l", "1", "-C", root + "/conf", "-S", socket_,
                                            "-L", root + "/log", "-P", root + "/speechd.pid"});
        ASSERT_TRUE(server_.waitForStarted(5000));
        // A started process does not have its socket yet, so the file is looked for every 20 ms,
        // for up to 10 seconds.
        QDeadlineTimer deadline(10000);
        while (!QFileInfo::exists(socket_) && !deadline.hasExpired()) {
            QThread::msleep(20);
        }
        ASSERT_TRUE(QFileInfo::exists(socket_)) << "speech-dispatcher did not open its socket";
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket_).toUtf8().constData(), 1);
    }

    void TearDown() override {
        ::unsetenv("SPEECHD_ADDRESS");
        // The server may not be running, as when SetUp failed before starting it. It gets 5
        // seconds to end by itself before it is killed.
        if (server_.state() != QProcess::NotRunning) {
            server_.terminate();
            if (!server_.waitForFinished(5000)) {
                server_.kill();
                server_.waitForFinished(2000);
            }
        }
    }

    // Declared before server_, so it is destroyed after it: the folder is not removed while the
    // process object still exists.
    QTemporaryDir folder_;
    QString socket_;
    QProcess server_;
};

// Collects reports under a lock, since they may come on another thread than the test's. The
// handler keeps a pointer to the log, so the tests declare the log before the synthesizer and it
// outlives it.
struct ReportLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<SpeechSynthesizer::UtteranceId, SpeechSynthesizer::Report>> reports;

    // Counts all reports since the log was made, not new ones: the second utterance waits for 2. A
    // report that came before the call counts at once; false means 30 seconds passed without
    // enough.
    bool waitFor(std::size_t count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(30), [&] { return reports.size() >= count; });
    }
    // Records the synthesiser's reports, from whatever thread they come on.
    SpeechSynthesizer::ReportHandler handler() {
        return [this](SpeechSynthesizer::UtteranceId id, SpeechSynthesizer::Report report) {
            const std::lock_guard lock(mutex);
            reports.emplace_back(id, report);
            changed.notify_all();
        };
    }
};

// Each utterance is waited for before the next is spoken, so reports[0], [1] and [2] belong to the
// first, second and third.
TEST_F(SpeechDesktopTest, AnUtteranceReachesItsEndWithItsMessageId) {
    ReportLog log;
    SpeechDispatcherSynthesizer synthesizer;
    synthesizer.setReportHandler(log.handler());
    const auto id = synthesizer.speak("Hello from Glimmet.", "en-US");
    ASSERT_TRUE(id.has_value());
    ASSERT_TRUE(log.waitFor(1));
    EXPECT_EQ(log.reports[0].first, *id);
    EXPECT_EQ(log.reports[0].second, SpeechSynthesizer::Report::finished);

    // A language the service has no voice for still speaks, in the default voice; a code that
    // could smuggle a command is not sent at all.
    const auto second = synthesizer.speak("Second line.", "xx-YY");
    ASSERT_TRUE(second.has_value());
    // Reports are told apart by id alone, so two utterances must not share one.
    EXPECT_NE(*second, *id);
    ASSERT_TRUE(log.waitFor(2));
    EXPECT_EQ(log.reports[1], std::make_pair(*second, SpeechSynthesizer::Report::finished));
    // The protocol ends a command at CR LF, so within a code these would begin a second line,
    // QUIT. The finished report shows the text is spoken all the same.
    const auto third = synthesizer.speak("Third line.", "en\r\nQUIT");
    ASSERT_TRUE(third.has_value());
    ASSERT_TRUE(log.waitFor(3));
    EXPECT_EQ(log.reports[2], std::make_pair(*third, SpeechSynthesizer::Report::finished));
}

TEST_F(SpeechDesktopTest, TheControllerReturnsToIdleOnTheMainThreadAfterStopAndAfterTheEnd) {
    // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
    int argc = 1;
    char name[] = "test_desktop_speech";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);
    QtScheduler scheduler;
    SpeechDispatcherSynthesizer synthesizer;
    // Made last and so destroyed first, before the synthesizer and the scheduler it was given.
    BubbleSpeechController controller(synthesizer, scheduler);

    // Turns the event loop while it waits, because work posted to this thread runs only then. The
    // result is read afresh at the end, so running out of the 30 seconds gives false.
    const auto waitUntilIdle = [&] {
        QDeadlineTimer deadline(30000);
        while (controller.isSpeaking() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
        return !controller.isSpeaking();
    };

    controller.toggle("  A short sentence to read aloud.  ", std::string("en"));
    // True straight after the call, before the event loop has turned.
    EXPECT_TRUE(controller.isSpeaking());
    EXPECT_TRUE(waitUntilIdle());

    // Long enough to be still in speech when the next toggle comes.
    controller.toggle(std::string(2000, 'a') + " long text that is stopped at once", std::nullopt);
    EXPECT_TRUE(controller.isSpeaking());
    // A toggle during speech stops it and does not speak its own text, so the controller is idle
    // at once.
    controller.toggle("ignored", std::nullopt);
    EXPECT_FALSE(controller.isSpeaking());
    // A new utterance right after the stop: the old one's cancel report must not end it early.
    controller.toggle("中文测试", std::nullopt);
    EXPECT_TRUE(controller.isSpeaking());
    // Gives a late report of the stopped text time to arrive while the new utterance is the
    // current one.
    QDeadlineTimer settle(300);
    while (!settle.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_TRUE(waitUntilIdle());
}

// Without a service, with one that takes the connection and never says a word, and with one that
// stops reading (a service going away): the call returns at once (it would not return at all if
// it waited), the utterance ends cancelled, and a write nobody reads ends no more than that.
TEST(SpeechWithoutServiceTest, NoServiceOrASilentOneEndsTheUtteranceWithoutHoldingTheCaller) {
    QTemporaryDir folder;
    // Nobody accepts on this socket, yet connecting works: the kernel completes the connection in
    // the listen queue.
    const rig::SilentSocket silent(folder.path().toStdString() + "/silent.sock");
    ASSERT_TRUE(silent.listening());
    const rig::UnreadingSocket unreading(folder.path().toStdString() + "/unreading.sock");
    ASSERT_TRUE(unreading.listening());
    // The first path is never created, so connecting to it fails outright; the other two connect
    // and fail later.
    for (const std::string& socket :
         {folder.path().toStdString() + "/absent.sock", silent.path(), unreading.path()}) {
        SCOPED_TRACE(socket);
        ::setenv("SPEECHD_ADDRESS", ("unix_socket:" + socket).c_str(), 1);
        ReportLog log;
        // Made anew on each pass, after the address is set, so no connection carries over from the
        // socket before.
        SpeechDispatcherSynthesizer synthesizer(false, std::chrono::milliseconds(300));
        synthesizer.setReportHandler(log.handler());
        const auto id = synthesizer.speak("hello", "en-US");
        // Even with no socket there is an id: the failure arrives as a report, not as an empty
        // result.
        ASSERT_TRUE(id.has_value());
        ASSERT_TRUE(log.waitFor(1));
        EXPECT_EQ(log.reports[0], std::make_pair(*id, SpeechSynthesizer::Report::cancelled));
        // Nothing is left to stop, and the peer may never answer; this call has to return as well.
        synthesizer.stop();
    }
    ::unsetenv("SPEECHD_ADDRESS");
}

// Letters with a hyphen or an underscore pass; an empty code, a space and line ends do not.
TEST(SpeechLanguageCodeTest, OnlyPlainCodesAreSent) {
    EXPECT_TRUE(SpeechDispatcherSynthesizer::isAcceptableLanguageCode("zh-CN"));
    EXPECT_TRUE(SpeechDispatcherSynthesizer::isAcceptableLanguageCode("zh_Hans"));
    EXPECT_FALSE(SpeechDispatcherSynthesizer::isAcceptableLanguageCode(""));
    EXPECT_FALSE(SpeechDispatcherSynthesizer::isAcceptableLanguageCode("en\r\nQUIT"));
    EXPECT_FALSE(SpeechDispatcherSynthesizer::isAcceptableLanguageCode("en US"));
    // Made of plain letters, so its length of 36 is the only ground for refusing it.
    EXPECT_FALSE(SpeechDispatcherSynthesizer::isAcceptableLanguageCode(std::string(36, 'a')));
}

}  // namespace
}  // namespace glimmet
