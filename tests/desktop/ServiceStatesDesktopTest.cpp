// The program as main() wires it, in this process, with the services behind two actions started and
// stopped by the test: a dictd on a loopback port (with GCIDE and WordNet), and the desktop's task
// list service on the private session bus of run-under-xvfb (which starts it on demand; the program's
// task list helper is sent to a bus that does not exist to make it absent). Whatever the services do, the
// overview, the actions page (tag, note and drawer), the settings and what the capsule and palette may offer
// say the same.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>

#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/CoordinatorControlSurface.h"
#include "app/coordinator/GlimmetApplication.h"
#include "app/pages/MainWindow.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetMonoTag.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"
#include "tests/desktop/LoopPauses.h"
#include "tests/desktop/RunningProgram.h"
#include "tests/support/BusWithoutServices.h"

namespace glimmet {
namespace {

using rig::spinUntil;

constexpr int serviceWaitMs = 20000;
const QString sourcesName = QStringLiteral("org.gnome.evolution.dataserver.Sources5");

const auto* const servicesEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QApplication>("test_desktop_services"));

std::uint16_t serviceFreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// Every text a widget and its children show.
QString shownText(const QWidget* widget) {
    if (widget == nullptr) {
        return {};
    }
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text += label->text() + QLatin1Char('\n');
    }
    for (const QLabel* label : widget->findChildren<QLabel*>()) {
        text += label->text() + QLatin1Char('\n');
    }
    // The tag has no meta-object of its own: found by its C++ type.
    for (const QWidget* child : widget->findChildren<QWidget*>()) {
        if (const auto* tag = dynamic_cast<const GlimmetMonoTag*>(child)) {
            text += tag->text() + QLatin1Char('\n');
        }
    }
    if (const auto* tag = dynamic_cast<const GlimmetMonoTag*>(widget)) {
        text += tag->text();
    }
    return text;
}

class ServiceStatesDesktopTest : public ::testing::Test {
  public:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/share/dictd/gcide.index")))
            << "scripts/deps installs dict-gcide and dict-wn";
        // The program's task list helper keeps its caches here.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            qputenv(name, home.filePath(QString::fromLatin1(name)).toUtf8());
        }
        qputenv("GLIMMET_DICTD_PORT", QByteArray::number(port));
    }
    void TearDown() override {
        if (HasFailure() && running) {
            running->printLog();
        }
        running.reset();
        stopDictd();
        stopTaskListService();
        qunsetenv("GLIMMET_DICTD_PORT");
    }

    std::filesystem::path settingsFolder() const {
        return std::filesystem::path(home.path().toStdString()) / "Glimmet";
    }

    void start() {
        running = std::make_unique<rig::RunningProgram>(settingsFolder());
        ASSERT_EQ(running->launch, GlimmetApplication::Launch::started);
        ASSERT_TRUE(spinUntil([this] { return window() != nullptr && window()->isVisible(); }));
    }

    // dictd on the program's port with the English databases of dict-gcide and dict-wn.
    void startDictd() {
        const QString config = home.filePath(QStringLiteral("dictd.conf"));
        std::ofstream(config.toStdString())
            << "global { listen_to 127.0.0.1\n pid_file "
            << home.filePath(QStringLiteral("dictd.pid")).toStdString() << " }\naccess { allow 127.0.0.1 }\n"
            << "database gcide { data /usr/share/dictd/gcide.dict.dz\n index /usr/share/dictd/gcide.index }\n"
            << "database wn { data /usr/share/dictd/wn.dict.dz\n index /usr/share/dictd/wn.index }\n";
        // dictd started as root reads its configuration as the dictd user.
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QFile::setPermissions(home.path(), readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        QFile::setPermissions(config, readable);
        dictd = std::make_unique<QProcess>();
        dictd->start(QStringLiteral("dictd"),
                     {QStringLiteral("-c"), config, QStringLiteral("-d"), QStringLiteral("nodetach"),
                      QStringLiteral("-p"), QString::number(port), QStringLiteral("--locale"),
                      QStringLiteral("C.UTF-8")});
        ASSERT_TRUE(dictd->waitForStarted(serviceWaitMs));
        ASSERT_TRUE(spinUntil(
            [this] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                ::close(fd);
                return open;
            },
            serviceWaitMs))
            << dictd->readAllStandardError().toStdString();
    }
    void stopDictd() {
        if (dictd) {
            dictd->terminate();
            if (!dictd->waitForFinished(serviceWaitMs)) {
                dictd->kill();
                dictd->waitForFinished(serviceWaitMs);
            }
            dictd.reset();
        }
    }

    // The task list service's processes, which the test's bus started for this test: ended by id.
    static void stopTaskListService() {
        QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
        for (const QString& name :
             {sourcesName, QStringLiteral("org.gnome.evolution.dataserver.Calendar8")}) {
            if (bus->isServiceRegistered(name) &&
                !QDBusConnection::sessionBus().interface()->serviceOwner(name).value().isEmpty()) {
                const uint pid = bus->servicePid(name).value();
                if (pid != 0 && static_cast<qint64>(pid) != QCoreApplication::applicationPid()) {
                    ::kill(static_cast<pid_t>(pid), SIGTERM);
                }
            }
        }
        spinUntil([bus] { return !bus->isServiceRegistered(sourcesName).value(); }, serviceWaitMs);
    }

    MainWindow* window() const { return running ? running->application().mainWindow() : nullptr; }
    ControlSurface& surface() const { return *running->application().controlSurface(); }
    void show(MainPage page) {
        surface().selectPage(page);
        QApplication::processEvents();
    }
    QWidget* inPage(const char* name) const {
        QWidget* page = window()->page();
        return page != nullptr ? page->findChild<QWidget*>(QString::fromLatin1(name)) : nullptr;
    }

    // What each surface says now, in the English interface.
    struct Said {
        QString overviewReminders;
        QString overviewDictionary;
        QString remindersTag;
        QString dictionaryTag;
        QString dictionaryNote;
        QString remindersDrawer;
        QString settingsBadge;
        bool offersReminders = false;
    };
    Said said() {
        Said now;
        show(MainPage::overview);
        rig::spin(50);
        now.overviewReminders = shownText(inPage("quickRow.4"));
        now.overviewDictionary = shownText(inPage("quickRow.5"));
        show(MainPage::actions);
        rig::spin(50);
        now.remindersTag = shownText(inPage("summary.reminders"));
        now.dictionaryTag = shownText(inPage("summary.dictionary"));
        now.dictionaryNote = shownText(inPage("dictionaryServiceNote"));
        show(MainPage::settings);
        rig::spin(50);
        if (const auto* badge = dynamic_cast<GlimmetBadge*>(inPage("settings.remindersBadge"))) {
            now.settingsBadge = badge->text();
        }
        now.offersReminders = surface().actionAvailability().reminders;
        return now;
    }
    // Opens the reminders drawer, which asks the service again, and whether it came to say `expected`.
    bool remindersDrawerSays(const QString& expected) {
        show(MainPage::actions);
        if (inPage("drawer.reminders") == nullptr) {
            if (auto* configure = qobject_cast<QAbstractButton*>(inPage("configure.reminders"))) {
                configure->click();
            }
        }
        QString text;
        const bool said = spinUntil(
            [&] {
                text = shownText(inPage("drawer.reminders"));
                return text.contains(expected);
            },
            serviceWaitMs);
        EXPECT_TRUE(said) << text.toStdString();
        return said;
    }

    // Every surface says the task lists are `available` and dictd is in `dictionary` state.
    void expectAgreement(bool available, const char* dictionary) {
        Said now;
        const QString reminders = available ? QStringLiteral("Available") : QStringLiteral("Not installed");
        const bool agreed = spinUntil(
            [&] {
                now = said();
                return now.overviewReminders.contains(reminders) &&
                       now.overviewDictionary.contains(QString::fromUtf8(dictionary));
            },
            serviceWaitMs);
        EXPECT_TRUE(agreed) << now.overviewReminders.toStdString() << " | "
                            << now.overviewDictionary.toStdString();
        EXPECT_EQ(now.remindersTag.contains(QStringLiteral("No task list service")), !available)
            << now.remindersTag.toStdString();
        EXPECT_EQ(now.settingsBadge, available ? QStringLiteral("Task Lists Available")
                                               : QStringLiteral("No Task List Service"));
        EXPECT_EQ(now.offersReminders, available) << "the capsule and the palette";
        const bool running = std::string_view(dictionary) == "Running";
        EXPECT_EQ(now.dictionaryTag.contains(QStringLiteral("Shift Copy")), running)
            << now.dictionaryTag.toStdString();
        EXPECT_EQ(now.dictionaryNote.isEmpty(), running) << now.dictionaryNote.toStdString();
        if (std::string_view(dictionary) == "Not running") {
            EXPECT_TRUE(now.dictionaryNote.contains(QStringLiteral("sudo service dictd start")))
                << now.dictionaryNote.toStdString();
        }
    }

    QTemporaryDir home;
    const std::uint16_t port = serviceFreePort();
    std::unique_ptr<QProcess> dictd;
    std::unique_ptr<rig::RunningProgram> running;
};

TEST_F(ServiceStatesDesktopTest, EverySurfaceSaysWhatTheServicesDo) {
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    start();
    surface().updateConfig([](AppConfig& c) { c.language = "en"; });

    // Absent: nothing answers on dictd's port, and the helper the program starts finds no bus with
    // a task list service (the program's own connection stays where it is).
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.filePath(QStringLiteral("no-bus"))).toUtf8());
    EXPECT_TRUE(remindersDrawerSays(QStringLiteral("evolution-data-server")));
    expectAgreement(false, "Not running");

    // Present: dictd runs and the bus starts the task list service; each page that opens asks.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
    startDictd();
    EXPECT_TRUE(remindersDrawerSays(QStringLiteral("list(s) available")));
    expectAgreement(true, "Running");

    // Stopped: dictd ends, and so does the task list service, which the bus starts again when asked.
    stopDictd();
    stopTaskListService();
    EXPECT_TRUE(remindersDrawerSays(QStringLiteral("list(s) available")));
    expectAgreement(true, "Not running");
}

// A session bus that cannot start the task list service (it has no service files for it): the
// service's library still makes its registry there, with no source at all. Every surface says the
// service is not installed, names its package, and nothing offers a reminder.
TEST_F(ServiceStatesDesktopTest, ABusThatCannotStartTheTaskListServiceOffersNoReminders) {
    const rig::BusWithoutServices bus;
    ASSERT_FALSE(bus.address().isEmpty());
    const QByteArray address = bus.address();

    const QByteArray own = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    start();
    surface().updateConfig([](AppConfig& c) { c.language = "en"; });
    // The helper the program starts reaches that bus; the program's own connection stays.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    EXPECT_TRUE(remindersDrawerSays(QStringLiteral("evolution-data-server")));
    expectAgreement(false, "Not running");
    const Said now = said();
    EXPECT_TRUE(now.overviewReminders.contains(QStringLiteral("evolution-data-server is not installed")))
        << now.overviewReminders.toStdString();
    EXPECT_TRUE(now.remindersTag.contains(QStringLiteral("evolution-data-server")))
        << now.remindersTag.toStdString();
    qputenv("DBUS_SESSION_BUS_ADDRESS", own);
}

// A reminder of a 10 MB selection is read and saved off the main thread: the program goes on serving
// its events all the while, until the service has the task. The main thread hands the selection on
// (a copy or two of it, whose cost on this machine is measured first), nothing more.
TEST_F(ServiceStatesDesktopTest, AHugeReminderLeavesTheMainThreadServing) {
    start();
    ASSERT_TRUE(spinUntil([this] { return surface().actionAvailability().reminders; }, serviceWaitMs))
        << "the task list service answers on the test's bus";
    std::string huge = "Read this\n";
    while (huge.size() < 10 * 1000 * 1000) {
        huge += "A long line of the selection that goes on and on.\n";
    }
    SelectionContext context;
    context.text = std::move(huge);
    context.sourceBundleID = "org.example.editor";
    AppCoordinator& coordinator = running->coordinator();
    coordinator.handleSelectionCaptured(context);
    // The capsule for it is drawn first: what is measured is the action alone.
    ASSERT_TRUE(spinUntil([this] { return running->logged("Capsule timings"); }, serviceWaitMs));
    rig::spin(200);
    ActionDescriptor action;
    action.kind = ActionKind::reminders;
    action.id = "reminders";

    // What copying the selection costs here now, the most of three tries.
    qint64 copyMs = 0;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer copying;
        copying.start();
        const std::string copy = context.text;
        copyMs = std::max(copyMs, copying.elapsed() + (copy.empty() ? 1 : 0));
    }
    const qint64 heldLimitMs = 3 * copyMs + 100;

    rig::LoopPauses pauses;
    coordinator.performAction(action, {});
    pauses.note();
    const bool done = spinUntil([&] { return running->logged("Action reminders completed"); }, serviceWaitMs);
    pauses.stop();
    EXPECT_TRUE(done);
    EXPECT_LT(pauses.longestMs(), heldLimitMs)
        << "the main thread was held " << pauses.longestMs() << " ms, until " << pauses.longestEndedAtMs()
        << " ms of " << pauses.elapsedMs() << " (a copy of the selection: " << copyMs << " ms)";
}

}  // namespace
}  // namespace glimmet
