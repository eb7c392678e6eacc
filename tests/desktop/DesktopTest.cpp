// The program itself on a real X server and D-Bus session bus (see run-under-xvfb).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "app/platform/linux/InstanceLock.h"
#include "app/update/UpdateSwapJournal.h"
#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/NetworkHelperProcess.h"
#include "tests/desktop/ProcessSignalAssertions.h"
#include "tests/desktop/ProcessSignals.h"
#include "tests/desktop/StatusNotifierWatcher.h"
#include "tests/support/ScriptedHttpServer.h"

namespace glimmet {
namespace {

constexpr const char* serviceName = "app.harbisle.glimmet";
constexpr int waitLimitMs = 10000;

const auto* const environment =
    ::testing::AddGlobalTestEnvironment(new rig::ApplicationEnvironment<QCoreApplication>("test_desktop"));

// Waits for a condition the program brings about; the limit only ends a hung run.
bool eventually(const std::function<bool()>& condition) {
    return rig::pollUntil(condition, waitLimitMs);
}

QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(waitLimitMs);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

class DesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(configHome.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        ASSERT_FALSE(serviceOwned()) << "a Glimmet of an earlier test still runs";
    }

    void TearDown() override {
        for (auto& process : processes) {
            if (process->state() != QProcess::NotRunning) {
                process->kill();
                process->waitForFinished(waitLimitMs);
            }
        }
        eventually([this] { return !serviceOwned(); });
    }

    QProcess& start(const QStringList& arguments, const QString& display = qEnvironmentVariable("DISPLAY"),
                    const QProcessEnvironment& extra = {}) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.path());
        // The automatic update check must not reach the real feed: nothing listens there.
        env.insert(QStringLiteral("GLIMMET_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/latest.json"));
        if (display.isEmpty()) {
            env.remove(QStringLiteral("DISPLAY"));
        } else {
            env.insert(QStringLiteral("DISPLAY"), display);
        }
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(waitLimitMs));
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // The first instance is ready once it answers on the bus.
    QProcess& startFirst(const QStringList& arguments, const QProcessEnvironment& extra = {}) {
        QProcess& first = start(arguments, qEnvironmentVariable("DISPLAY"), extra);
        EXPECT_TRUE(eventually([&] { return servicePid() == static_cast<uint>(first.processId()); }))
            << first.readAllStandardError().toStdString();
        return first;
    }

    static bool serviceOwned() {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(
            QString::fromLatin1(serviceName));
    }
    static uint servicePid() {
        const auto reply =
            QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(serviceName));
        return reply.isValid() ? reply.value() : 0;
    }

    static QString visibleWindowsOf(const QProcess& process) {
        return run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--pid"), QString::number(process.processId()),
                                               QStringLiteral("--name"), QStringLiteral("^Glimmet$")});
    }
    static QString activeWindow() {
        return run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")});
    }

    static bool exitsCleanly(QProcess& process) {
        return process.waitForFinished(waitLimitMs) && process.exitStatus() == QProcess::NormalExit &&
               process.exitCode() == 0;
    }

    void writeSettings(const QByteArray& json) {
        QDir(configHome.path()).mkpath(QStringLiteral("Glimmet"));
        QFile config(configHome.filePath(QStringLiteral("Glimmet/config.json")));
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        config.write(json);
    }

    QString lockPath() const { return configHome.filePath(QStringLiteral("Glimmet/glimmet.lock")); }

    static bool hotkeyRegistered(QProcess& process) {
        QByteArray log;
        const bool registered = eventually([&] {
            log += process.readAllStandardError();
            return log.contains("Global hotkey registered");
        });
        EXPECT_TRUE(registered) << log.toStdString();
        return registered;
    }

    // A quit ends the process within 2 s, as a quit does.
    static void quitWithinItsBound(QProcess& process) {
        QElapsedTimer clock;
        clock.start();
        ASSERT_TRUE(rig::signalStillRunning(process, SIGTERM));
        ASSERT_TRUE(process.waitForFinished(waitLimitMs));
        EXPECT_LT(clock.elapsed(), 2000) << "from the quit to the process's end";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }

    QTemporaryDir configHome;
    // The program each start runs.
    QString program = QStringLiteral(GLIMMET_BINARY);
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(DesktopTest, AutostartShowsNoWindowAndASecondLaunchBringsTheFirstOnesForward) {
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    EXPECT_TRUE(visibleWindowsOf(first).isEmpty());

    QProcess& second = start({});
    EXPECT_TRUE(exitsCleanly(second)) << second.readAllStandardError().toStdString();
    ASSERT_TRUE(eventually([&] { return !visibleWindowsOf(first).isEmpty(); }));
    const QString window = visibleWindowsOf(first).split(QLatin1Char('\n')).first();
    EXPECT_TRUE(eventually([&] { return activeWindow() == window; })) << "the window must come to the front";
    EXPECT_EQ(servicePid(), static_cast<uint>(first.processId())) << "the first instance keeps running";
}

TEST_F(DesktopTest, AnOrdinaryStartShowsTheMainWindowWhoseShortcutsRunTheMenuCommands) {
    QProcess& first = startFirst({});
    ASSERT_TRUE(eventually([&] { return !visibleWindowsOf(first).isEmpty(); }));
    const QString window = visibleWindowsOf(first).split(QLatin1Char('\n')).first();
    ASSERT_TRUE(eventually([&] { return activeWindow() == window; }));

    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+alt+c")});
    QByteArray log;
    EXPECT_TRUE(eventually([&] {
        log += first.readAllStandardError();
        // The window's shortcut, or the same chord as the program's global palette hotkey.
        return log.contains("Command palette requested") || log.contains("Palette capture");
    })) << log.toStdString();
}

TEST_F(DesktopTest, URLsGivenToASecondLaunchReachTheFirstInOrder) {
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    QProcess& second = start({QStringLiteral("glimmet://pause"), QStringLiteral("glimmet://logs")});
    EXPECT_TRUE(exitsCleanly(second));

    QByteArray log;
    EXPECT_TRUE(eventually([&] {
        log += first.readAllStandardError();
        return log.contains("URL command: logs");
    })) << log.toStdString();
    EXPECT_LT(log.indexOf("URL command: pause"), log.indexOf("URL command: logs"));
    EXPECT_TRUE(eventually([&] { return !visibleWindowsOf(first).isEmpty(); })) << "a page command shows it";
}

TEST_F(DesktopTest, QuittingReleasesTheLockWhichNoChildCouldInherit) {
    QProcess& first = startFirst({QStringLiteral("--autostart")});

    // The lock's descriptor in the running program is close-on-exec.
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(first.processId()));
    QString lockFd;
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == QFileInfo(lockPath()).canonicalFilePath()) {
            lockFd = fd;
        }
    }
    ASSERT_FALSE(lockFd.isEmpty()) << "no open lock file";
    QFile info(QStringLiteral("/proc/%1/fdinfo/%2").arg(first.processId()).arg(lockFd));
    ASSERT_TRUE(info.open(QIODevice::ReadOnly));
    const QByteArray text = info.readAll();
    const qsizetype at = text.indexOf("flags:");
    ASSERT_GE(at, 0);
    bool ok = false;
    const uint flags = text.mid(at + 6, text.indexOf('\n', at) - at - 6).trimmed().toUInt(&ok, 8);
    ASSERT_TRUE(ok);
    EXPECT_NE(flags & 02000000u, 0u) << "O_CLOEXEC missing";

    InstanceLock probe(lockPath().toStdString());
    EXPECT_EQ(probe.acquire(), InstanceLock::Result::heldElsewhere);

    ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
    EXPECT_TRUE(exitsCleanly(first));
    EXPECT_EQ(probe.acquire(), InstanceLock::Result::acquired);
    probe.release();
    EXPECT_TRUE(eventually([] { return !serviceOwned(); }));

    QFileInfo folder(configHome.filePath(QStringLiteral("Glimmet")));
    EXPECT_EQ(folder.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(DesktopTest, ASettingChangedJustBeforeQuittingIsOnDiskAfterwards) {
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    QProcess& second = start({QStringLiteral("glimmet://pause")});
    ASSERT_TRUE(exitsCleanly(second));  // the running instance has handled the URL by now
    ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
    ASSERT_TRUE(exitsCleanly(first));

    QFile config(configHome.filePath(QStringLiteral("Glimmet/config.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().contains("\"triggerMode\": \"paused\""));
}

TEST_F(DesktopTest, TheIconAppearsInTheTrayOfADesktopThatHasOne) {
    StatusNotifierWatcher tray;
    ASSERT_TRUE(tray.publish());
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    EXPECT_TRUE(eventually([&] { return !tray.registeredItems().isEmpty(); }))
        << first.readAllStandardError().toStdString();
    EXPECT_FALSE(first.readAllStandardError().contains("no system tray"));
}

// A quit request while the main window shows and the icon sits in an XEmbed tray ends the program at
// once: a quit asks every window to close first and used to give up on the window that only hides.
TEST_F(DesktopTest, EveryQuitEndsTheProgramOnTheFirstTryBesideAnXEmbedTray) {
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"),
                 {QStringLiteral("--SetDockType"), QStringLiteral("true"), QStringLiteral("--expand"),
                  QStringLiteral("false"), QStringLiteral("--width"), QStringLiteral("10"),
                  QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(trayer.waitForStarted(waitLimitMs)) << "trayer is missing (scripts/deps installs it)";
    ASSERT_TRUE(eventually([] {
        return !run(QStringLiteral("xdotool"),
                    {QStringLiteral("search"), QStringLiteral("--classname"), QStringLiteral("trayer")})
                    .isEmpty();
    }));
    // The fault came on some runs only (it hung on the order of the windows).
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        QFile::remove(configHome.filePath(QStringLiteral("Glimmet/config.json")));
        QProcess& first = startFirst({});
        // The main window and the icon docked in the tray.
        ASSERT_TRUE(eventually([&] { return visibleWindowsOf(first).split(QLatin1Char('\n')).size() >= 2; }));
        QProcess& second = start({QStringLiteral("glimmet://pause")});
        ASSERT_TRUE(exitsCleanly(second));

        ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
        const QDeadlineTimer deadline(3000);
        ASSERT_TRUE(first.waitForFinished(static_cast<int>(deadline.remainingTime())))
            << "the quit was ignored; the process still runs";
        EXPECT_EQ(first.exitCode(), 0);
        QFile config(configHome.filePath(QStringLiteral("Glimmet/config.json")));
        ASSERT_TRUE(config.open(QIODevice::ReadOnly));
        EXPECT_TRUE(config.readAll().contains("\"triggerMode\": \"paused\"")) << "the settings were flushed";
        ASSERT_TRUE(eventually([] { return !serviceOwned(); }));
    }
    trayer.terminate();
    trayer.waitForFinished(waitLimitMs);
}

// The session's accessibility registry (a process of its own on the accessibility bus), started if
// it does not run yet; stopped and let go on again by the test.
class AccessibilityRegistry {
  public:
    AccessibilityRegistry() {
        rig::setAccessibilityEnabled(true);
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        if (!address.isValid() || address.value().isEmpty()) {
            return;
        }
        QDBusConnection bus = QDBusConnection::connectToBus(address.value(), QString::fromLatin1(connection));
        // Started on demand: asked once, it runs.
        bus.call(QDBusMessage::createMethodCall(QString::fromLatin1(registry), QString::fromLatin1(root),
                                                QStringLiteral("org.freedesktop.DBus.Peer"),
                                                QStringLiteral("Ping")));
        const QDBusReply<uint> pid = bus.interface()->servicePid(QString::fromLatin1(registry));
        pid_ = pid.isValid() ? static_cast<pid_t>(pid.value()) : 0;
    }
    ~AccessibilityRegistry() {
        resume();
        QDBusConnection::disconnectFromBus(QString::fromLatin1(connection));
        rig::setAccessibilityEnabled(false);
    }
    AccessibilityRegistry(const AccessibilityRegistry&) = delete;
    AccessibilityRegistry& operator=(const AccessibilityRegistry&) = delete;

    bool runs() const { return pid_ > 0; }
    // How many programs have made themselves known to it.
    int applications() const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QString::fromLatin1(registry), QString::fromLatin1(root),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.atspi.Accessible") << QStringLiteral("ChildCount");
        const QDBusReply<QDBusVariant> count = QDBusConnection(QString::fromLatin1(connection)).call(get);
        return count.isValid() ? count.value().variant().toInt() : -1;
    }
    void stop() {
        if (rig::signalProcess(pid_, SIGSTOP)) {
            stopped_ = true;
        }
    }
    void resume() {
        if (stopped_) {
            rig::signalProcess(pid_, SIGCONT);
            stopped_ = false;
        }
    }

  private:
    static constexpr const char* connection = "glimmet-test-accessibility";
    static constexpr const char* registry = "org.a11y.atspi.Registry";
    static constexpr const char* root = "/org/a11y/atspi/accessible/root";
    pid_t pid_ = 0;
    bool stopped_ = false;
};

// The accessibility registry stopped (SIGSTOP) while the program reads through it: every call to it
// waits out its time-out, and captures queue up behind one another. A quit still ends the process
// within 2 s, with the setting changed just before it written.
TEST_F(DesktopTest, AQuitEndsWithinItsBoundWithAStoppedAccessibilityRegistry) {
    AccessibilityRegistry registry;
    ASSERT_TRUE(registry.runs()) << "no accessibility registry";
    const int before = registry.applications();
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    ASSERT_TRUE(hotkeyRegistered(first));
    // The toolkit has made the program known to the registry (it waits for that on the main thread).
    ASSERT_TRUE(eventually([&] { return registry.applications() > before; }));
    registry.stop();
    // Captures by the hotkey, each reading through the stopped registry, and more queued behind them.
    run(QStringLiteral("xdotool"),
        {QStringLiteral("key"), QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("--delay"),
         QStringLiteral("30"), QStringLiteral("ctrl+alt+space")});
    QThread::msleep(300);
    // A setting changed just before the quit, which the quit writes: asked for over the bus as a
    // second launch asks (whose toolkit would wait for the stopped registry as it starts).
    QDBusMessage pause = QDBusMessage::createMethodCall(
        QString::fromLatin1(serviceName), QStringLiteral("/app/harbisle/glimmet"),
        QStringLiteral("app.harbisle.glimmet.Instance"), QStringLiteral("openURLs"));
    pause << QStringList{QStringLiteral("glimmet://pause")};
    const QDBusMessage handled = QDBusConnection::sessionBus().call(pause);
    ASSERT_EQ(handled.type(), QDBusMessage::ReplyMessage) << handled.errorMessage().toStdString();

    quitWithinItsBound(first);
    QFile config(configHome.filePath(QStringLiteral("Glimmet/config.json")));
    ASSERT_TRUE(config.open(QIODevice::ReadOnly));
    EXPECT_TRUE(config.readAll().contains("\"triggerMode\": \"paused\"")) << "the settings were written";
}

// Stopped before the program starts, the registry holds the toolkit's own call to it on the main
// thread for the bus's time-out (25 s): a quit then still ends the process within 2 s.
TEST_F(DesktopTest, AQuitEndsWithinItsBoundWhileTheToolkitWaitsForTheRegistry) {
    AccessibilityRegistry registry;
    ASSERT_TRUE(registry.runs()) << "no accessibility registry";
    registry.stop();
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    ASSERT_TRUE(hotkeyRegistered(first));
    QThread::msleep(500);

    quitWithinItsBound(first);
}

// A named pipe would block the start for good and a device never ends: the program starts without
// them, says so and leaves them in place.
TEST_F(DesktopTest, ASettingsFileThatIsAPipeOrADeviceIsKeptAndTheProgramRuns) {
    const QString config = configHome.filePath(QStringLiteral("Glimmet/config.json"));
    const std::function<bool()> makers[] = {
        [&] { return ::mkfifo(QFile::encodeName(config).constData(), 0600) == 0; },
        [&] { return QFile::link(QStringLiteral("/dev/zero"), config); },
    };
    for (const auto& make : makers) {
        QDir(configHome.path()).mkpath(QStringLiteral("Glimmet"));
        QFile::remove(config);
        ASSERT_TRUE(make());
        QProcess& first = startFirst({QStringLiteral("--autostart")});
        QByteArray log;
        EXPECT_TRUE(eventually([&] {
            log += first.readAllStandardError();
            return log.contains("[WARNING]") && log.contains("It is kept as it is");
        })) << log.toStdString();
        ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
        EXPECT_TRUE(exitsCleanly(first));
        const QFileInfo kept(config);
        EXPECT_TRUE(kept.isSymLink() || !kept.isFile()) << "replaced by a plain file";
        ASSERT_TRUE(eventually([] { return !serviceOwned(); }));
    }
}

// The key file gets the settings file's rules: a named pipe would block the start for good and a
// huge file would be read whole. The program starts without them, says so and leaves them alone.
TEST_F(DesktopTest, AKeyFileThatIsAPipeOrTooLargeIsKeptAndTheProgramRuns) {
    const QString keys = configHome.filePath(QStringLiteral("Glimmet/.credentials.json"));
    const std::function<bool()> makers[] = {
        [&] { return ::mkfifo(QFile::encodeName(keys).constData(), 0600) == 0; },
        [&] {
            QFile file(keys);
            return file.open(QIODevice::WriteOnly) && file.resize(300LL * 1024 * 1024);
        },
    };
    for (const auto& make : makers) {
        QDir(configHome.path()).mkpath(QStringLiteral("Glimmet"));
        QFile::remove(keys);
        ASSERT_TRUE(make());
        const QFileInfo before(keys);
        QProcess& first = startFirst({QStringLiteral("--autostart")});
        QByteArray log;
        EXPECT_TRUE(eventually([&] {
            log += first.readAllStandardError();
            return log.contains("[WARNING]") && log.contains("The key file .credentials.json cannot be read");
        })) << log.toStdString();
        ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
        EXPECT_TRUE(exitsCleanly(first)) << "the start must not hang on the key file";
        const QFileInfo kept(keys);
        EXPECT_EQ(kept.isFile(), before.isFile());
        EXPECT_EQ(kept.size(), before.size());
        ASSERT_TRUE(eventually([] { return !serviceOwned(); }));
    }
}

// The libraries only a request or an update needs (libcurl with its TLS, LDAP and SSH libraries,
// libcrypto, libarchive) are opened when first used: a tray at rest holds none of them.
TEST_F(DesktopTest, AtRestTheProgramHasNotLoadedWhatOnlyRequestsAndUpdatesNeed) {
    // Without the automatic update check, whose request would open libcurl at any time.
    writeSettings(R"({"autoCheckUpdates":false})");
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    QByteArray log;
    ASSERT_TRUE(eventually([&] {
        log += first.readAllStandardError();
        return log.contains(" started (accessibility: ");
    })) << log.toStdString();
    const auto loadedBy = [](qint64 pid) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        EXPECT_TRUE(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QStringList found;
        for (const char* library : {"/libcurl.so", "/libcrypto.so", "/libssl.so", "/libarchive.so"}) {
            if (mapped.contains(library)) {
                found << QString::fromLatin1(library);
            }
        }
        return found.join(QLatin1Char(' ')).toStdString();
    };
    const auto loaded = [&] { return loadedBy(first.processId()); };
    // The warm-ups of the start run after that line; give them time to load anything they would.
    rig::pollUntil([&] { return !loaded().empty(); }, 2000);
    EXPECT_EQ(loaded(), "");

    // A left press may begin a selection: the network helper is started a moment later and opens
    // libcurl, so that the first request need not wait for it; the program itself never does.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("500"),
                                    QStringLiteral("click"), QStringLiteral("1")});
    const auto helper = [&] { return rig::networkHelperOf(first.processId()); };
    EXPECT_TRUE(eventually(
        [&] { return helper() != 0 && loadedBy(helper()).find("/libcurl.so") != std::string::npos; }));
    EXPECT_EQ(loaded(), "");
    ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
    EXPECT_TRUE(exitsCleanly(first));
}

// Without a key nothing may reach the AI service: the warm-up that opens the connection early waits
// for a key (a service on this machine needs none). Every request of the program goes through a
// recording proxy; with a key the connection is warmed up, after the first press, not at the start:
// the program at rest starts no network helper.
TEST_F(DesktopTest, NoRequestLeavesAtStartBeforeAKeyWasGiven) {
    testsupport::ScriptedHttpServer proxy;
    QProcessEnvironment viaProxy;
    viaProxy.insert(QStringLiteral("https_proxy"), QString::fromStdString(proxy.baseURL()));
    viaProxy.insert(QStringLiteral("no_proxy"), QString());
    QDir(configHome.path()).mkpath(QStringLiteral("Glimmet"));

    QProcess& withoutKey = startFirst({QStringLiteral("--autostart")}, viaProxy);
    QByteArray log;
    ASSERT_TRUE(eventually([&] {
        log += withoutKey.readAllStandardError();
        return log.contains(" started (accessibility: ");
    })) << log.toStdString();
    const auto press = [] {
        run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("640"),
                                        QStringLiteral("500"), QStringLiteral("click"), QStringLiteral("1")});
    };
    // A warm-up would follow the first press; give a stray one time to arrive.
    press();
    EXPECT_FALSE(proxy.waitForRequests(1, std::chrono::seconds(3)))
        << "sent without a key: " << proxy.requests().front().method << " "
        << proxy.requests().front().target;
    ASSERT_TRUE(rig::signalStillRunning(withoutKey, SIGTERM));
    ASSERT_TRUE(exitsCleanly(withoutKey));
    ASSERT_TRUE(eventually([] { return !serviceOwned(); }));

    QFile keys(configHome.filePath(QStringLiteral("Glimmet/.credentials.json")));
    ASSERT_TRUE(keys.open(QIODevice::WriteOnly));
    keys.write(R"({"ai_api_key":"sk-test"})");
    keys.close();
    keys.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    QProcess& withKey = startFirst({QStringLiteral("--autostart")}, viaProxy);
    log.clear();
    ASSERT_TRUE(eventually([&] {
        log += withKey.readAllStandardError();
        return log.contains(" started (accessibility: ");
    })) << log.toStdString();
    EXPECT_FALSE(proxy.waitForRequests(1, std::chrono::seconds(2)))
        << "at rest: no network helper, no request";
    EXPECT_EQ(rig::networkHelperOf(withKey.processId()), 0);
    press();
    EXPECT_TRUE(proxy.waitForRequests(1, std::chrono::seconds(10)));
    const auto requests = proxy.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().method, "CONNECT");
    EXPECT_EQ(requests.front().target, "api.openai.com:443");
    ASSERT_TRUE(rig::signalStillRunning(withKey, SIGTERM));
    EXPECT_TRUE(exitsCleanly(withKey));
}

TEST_F(DesktopTest, ASettingWithABadValueIsResetAloneAndTheLogNamesTheCopyKept) {
    writeSettings(R"({"language":"en","ai":{"model":{"temperature":1e400}}})");
    QProcess& first = startFirst({QStringLiteral("--autostart")});
    QByteArray log;
    QStringList backups;
    // Other warnings (a hotkey the window manager holds) may come first.
    EXPECT_TRUE(eventually([&] {
        log += first.readAllStandardError();
        backups = QDir(configHome.filePath(QStringLiteral("Glimmet")))
                      .entryList({QStringLiteral("config.corrupt.*.json")});
        return backups.size() == 1 && log.contains(backups.first().toUtf8());
    })) << log.toStdString();
    EXPECT_EQ(backups.size(), 1);
    ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
    EXPECT_TRUE(exitsCleanly(first));
}

// The update journal sits in the user's cache, where anything may write: a start completes only
// what an install of its own left (its hidden copies beside it), refuses the rest with a log line,
// and is not held by a journal that is a pipe, a device or huge. The program runs from an
// installation of its own here, so that its own copies exist to be told apart.
TEST_F(DesktopTest, AHostileUpdateJournalTouchesNothingButTheInstallationsOwnCopies) {
    namespace fs = std::filesystem;
    using Entry = UpdateSwapJournal::Entry;
    using Phase = UpdateSwapJournal::Phase;
    QTemporaryDir base;
    ASSERT_TRUE(base.isValid());
    const fs::path apps = fs::path(base.path().toStdString()) / "apps";
    const fs::path root = apps / "Glimmet";
    fs::create_directories(root / "bin");
    fs::copy_file(GLIMMET_BINARY, root / "bin" / "glimmet");
    std::ofstream(root / "bundle.json")
        << R"({"CFBundleIdentifier":"app.harbisle.glimmet",)"
           R"("CFBundleExecutable":"glimmet","CFBundleShortVersionString":"1.0.0"})";
    program = QString::fromStdString((root / "bin" / "glimmet").string());
    const fs::path home = fs::path(base.path().toStdString()) / "home";
    const fs::path cache = fs::path(base.path().toStdString()) / "cache";
    const fs::path privateFolder = cache / "Glimmet" / "updater";
    const fs::path journal = UpdateSwapJournal::path(privateFolder);
    const fs::path ownCopy = apps / ".Glimmet.new.4242";
    const fs::path victims[] = {home / "Documents", home / "Pictures", home / ".ssh", home / "Music"};
    for (const fs::path& victim : victims) {
        fs::create_directories(victim);
        std::ofstream(victim / "kept.txt") << "kept";
    }
    const auto entry = [&](Phase phase, fs::path incoming, fs::path previous) {
        return [=] {
            UpdateSwapJournal::write(privateFolder, Entry{phase, root, incoming, previous});
            return fs::exists(journal);
        };
    };
    struct Case {
        const char* name;
        std::function<bool()> make;
        const char* logged;
    };
    const Case cases[] = {
        {"copying names a home folder", entry(Phase::copying, home / "Documents", apps / ".Glimmet.previous"),
         "Update swap journal refused (it names a folder an install does not make)"},
        {"restoring names a home folder", entry(Phase::restoring, {}, home / "Pictures"),
         "Update swap journal refused (it names a folder an install does not make)"},
        {"keeping moves one home folder over another", entry(Phase::keeping, home / "Music", home / ".ssh"),
         "Update swap journal refused (it names a folder an install does not make)"},
        {"a named pipe", [&] { return ::mkfifo(journal.c_str(), 0600) == 0; },
         "Update swap journal refused (it is not a regular file)"},
        {"a link to /dev/zero",
         [&] {
             fs::create_symlink("/dev/zero", journal);
             return true;
         },
         "Update swap journal refused (it is a link)"},
        {"200 MB",
         [&] {
             std::ofstream(journal).close();
             fs::resize_file(journal, 200LL * 1000 * 1000);
             return true;
         },
         "Update swap journal refused (larger than 64 KiB)"},
        // Its own unfinished copy is still cleared away.
        {"the installation's own unfinished copy",
         [&] {
             fs::create_directories(ownCopy / "bin");
             return entry(Phase::copying, ownCopy, apps / ".Glimmet.previous")();
         },
         "Update swap journal: removed an unfinished copy of an update"},
    };
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), QString::fromStdString(cache.string()));
    fs::create_directories(privateFolder);
    fs::permissions(cache / "Glimmet", fs::perms::owner_all);
    fs::permissions(privateFolder, fs::perms::owner_all);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(c.make());
        QProcess& first = startFirst({QStringLiteral("--autostart")}, environment);
        QByteArray log;
        EXPECT_TRUE(eventually([&] {
            log += first.readAllStandardError();
            return log.contains(c.logged);
        })) << log.toStdString();
        ASSERT_TRUE(rig::signalStillRunning(first, SIGTERM));
        EXPECT_TRUE(exitsCleanly(first)) << "the start must not hang on the journal";
        ASSERT_TRUE(eventually([] { return !serviceOwned(); }));
        for (const fs::path& victim : victims) {
            EXPECT_TRUE(fs::exists(victim / "kept.txt")) << victim;
        }
        EXPECT_TRUE(fs::exists(root / "bin" / "glimmet"));
        EXPECT_FALSE(fs::exists(fs::symlink_status(journal))) << "the next start would meet it again";
    }
    EXPECT_FALSE(fs::exists(ownCopy));
    EXPECT_TRUE(fs::exists("/dev/zero"));
}

TEST_F(DesktopTest, ASecondStartThatGetsNoAnswerSaysSoAndFails) {
    QDir(configHome.path()).mkpath(QStringLiteral("Glimmet"));
    // A running instance that holds the lock but never claimed its name on the bus.
    InstanceLock stuck(lockPath().toStdString());
    ASSERT_EQ(stuck.acquire(), InstanceLock::Result::acquired);
    QProcess& second = start({QStringLiteral("glimmet://pause")});
    ASSERT_TRUE(second.waitForFinished(waitLimitMs));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_TRUE(second.readAllStandardError().contains("does not answer"));
}

TEST_F(DesktopTest, ALockThatIsAFolderKeepsASecondProgramFromRunning) {
    QDir(configHome.path()).mkpath(QStringLiteral("Glimmet/glimmet.lock"));
    QProcess& process = start({});
    ASSERT_TRUE(process.waitForFinished(waitLimitMs));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("is not a plain file"));
    EXPECT_FALSE(serviceOwned());
}

TEST_F(DesktopTest, WithoutAnXDisplayItSaysWhyAndExits) {
    QProcess& process = start({}, QString());
    ASSERT_TRUE(process.waitForFinished(waitLimitMs));
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains("needs an X11 session"));
    EXPECT_FALSE(serviceOwned());
}

}  // namespace
}  // namespace glimmet
