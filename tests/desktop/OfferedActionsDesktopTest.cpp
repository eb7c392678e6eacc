// What the running program offers for a word selected in xterm, read from its capsule over AT-SPI as
// a screen reader would: "词典" with the definition from a dictd the test starts on a loopback port
// with the GCIDE and WordNet databases, and "提醒事项" only where the desktop's task list service
// answers on the session bus (run-under-xvfb's private bus starts it on demand). With one busy
// process per core, every selection after the dictionary's bubble gets its capsule.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <fstream>
#include <memory>

#include "tests/desktop/AccessibilityBus.h"
#include "tests/desktop/AccessibleTree.h"
#include "tests/desktop/ApplicationEnvironment.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet {
namespace {

constexpr int offeredWaitMs = 15000;

const auto* const offeredEnvironment = ::testing::AddGlobalTestEnvironment(
    new rig::ApplicationEnvironment<QGuiApplication>("test_desktop_offered"));

std::uint16_t offeredFreePort() {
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

class OfferedActionsDesktopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through tests/desktop/run-under-xvfb";
        // Toolkits export their widgets only while the session's accessibility is on.
        rig::setAccessibilityEnabled(true);
        // Every action in the capsule itself, none in its overflow menu.
        QDir().mkpath(folder.filePath(QStringLiteral("config/Glimmet")));
        std::ofstream(folder.filePath(QStringLiteral("config/Glimmet/config.json")).toStdString())
            << R"({"schemaVersion": 1, "maxVisibleActions": 12})";
    }

    void TearDown() override {
        QDBusConnection::sessionBus().unregisterService(
            QStringLiteral("org.gnome.evolution.dataserver.Sources5"));
        for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
            (*it)->terminate();
            if (!(*it)->waitForFinished(offeredWaitMs)) {
                (*it)->kill();
                (*it)->waitForFinished(offeredWaitMs);
            }
        }
    }

    QProcess& start(const QString& program, const QStringList& arguments, const QProcessEnvironment& env) {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(env);
        process->start(program, arguments);
        EXPECT_TRUE(process->waitForStarted(offeredWaitMs)) << program.toStdString();
        processes.push_back(std::move(process));
        return *processes.back();
    }

    // dictd on 127.0.0.1 with the English databases of dict-gcide and dict-wn.
    std::uint16_t startDictd() {
        const std::uint16_t port = offeredFreePort();
        const QString config = folder.filePath(QStringLiteral("dictd.conf"));
        std::ofstream(config.toStdString())
            << "global { listen_to 127.0.0.1\n pid_file "
            << folder.filePath(QStringLiteral("dictd.pid")).toStdString()
            << " }\naccess { allow 127.0.0.1 }\n"
            << "database gcide { data /usr/share/dictd/gcide.dict.dz\n index /usr/share/dictd/gcide.index }\n"
            << "database wn { data /usr/share/dictd/wn.dict.dz\n index /usr/share/dictd/wn.index }\n";
        EXPECT_TRUE(QFile::exists(QStringLiteral("/usr/share/dictd/gcide.index")))
            << "scripts/deps installs dict-gcide and dict-wn";
        // dictd started as root reads its configuration as the dictd user.
        const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
        QFile::setPermissions(folder.path(), readable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther);
        QFile::setPermissions(config, readable);
        QProcess& dictd = start(QStringLiteral("dictd"),
                                {QStringLiteral("-c"), config, QStringLiteral("-d"),
                                 QStringLiteral("nodetach"), QStringLiteral("-p"), QString::number(port),
                                 QStringLiteral("--locale"), QStringLiteral("C.UTF-8")},
                                QProcessEnvironment::systemEnvironment());
        // Answering once its port takes a connection.
        EXPECT_TRUE(rig::spinUntil(
            [port] {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(port);
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                const bool open = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
                ::close(fd);
                return open;
            },
            offeredWaitMs))
            << dictd.readAllStandardError().toStdString();
        return port;
    }

    // Holds the task list service's bus name without serving it, so the bus starts no real one:
    // every call to it fails at once, as on a desktop where that service does not answer.
    static bool occupyTaskListService() {
        return QDBusConnection::sessionBus().registerService(
            QStringLiteral("org.gnome.evolution.dataserver.Sources5"));
    }

    QProcess& startGlimmet(std::optional<std::uint16_t> dictdPort) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), folder.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("GLIMMET_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/latest.json"));
        // The test's dictd, or a port where nothing answers.
        env.insert(QStringLiteral("GLIMMET_DICTD_PORT"),
                   QString::number(dictdPort.value_or(offeredFreePort())));
        QProcess& glimmet = start(QStringLiteral(GLIMMET_BINARY), {QStringLiteral("--autostart")}, env);
        EXPECT_TRUE(rig::spinUntil(
            [&] {
                log += glimmet.readAllStandardError();
                return log.contains("Selection coordinator started");
            },
            offeredWaitMs))
            << log.toStdString();
        return glimmet;
    }

    // A double click on the first word of an xterm line.
    void selectWordInXterm(const QString& word) {
        QProcess& xterm =
            start(QStringLiteral("xterm"),
                  {QStringLiteral("-geometry"), QStringLiteral("60x6+200+300"), QStringLiteral("-e"),
                   QStringLiteral("sh"), QStringLiteral("-c"),
                   QStringLiteral("echo '%1 keeps ships off the rocks'; exec sleep 300").arg(word)},
                  QProcessEnvironment::systemEnvironment());
        const QString window = rig::windowOfProcess(xterm.processId());
        ASSERT_FALSE(window.isEmpty());
        xtermWindow = window;
        rig::xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        rig::spin(300);
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QStringLiteral("20"),
                      QStringLiteral("8")});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    }

    // The names the program shows now, once it has shown `expected` (or the wait ran out).
    std::vector<rig::AccessibleTree::Element> namesOnceShown(const QProcess& glimmet,
                                                             const QString& expected) {
        std::vector<rig::AccessibleTree::Element> names;
        rig::spinUntil(
            [&] {
                const auto app = tree.application(glimmet.processId());
                names = app ? tree.named(*app) : std::vector<rig::AccessibleTree::Element>{};
                return rig::AccessibleTree::find(names, expected).has_value();
            },
            offeredWaitMs);
        return names;
    }

    // Capsules the program has shown so far, by its log.
    int capsulesShown(QProcess& glimmet) {
        log += glimmet.readAllStandardError();
        return static_cast<int>(log.count("Capsule timings"));
    }

    QString xtermWindow;
    QTemporaryDir folder;
    rig::AccessibleTree tree;
    QByteArray log;
    std::vector<std::unique_ptr<QProcess>> processes;
};

TEST_F(OfferedActionsDesktopTest, AWordWithADefinitionOffersTheDictionaryWhichShowsIt) {
    ASSERT_TRUE(tree.isConnected());
    const std::uint16_t port = startDictd();
    ASSERT_TRUE(occupyTaskListService());
    const QProcess& glimmet = startGlimmet(port);
    selectWordInXterm(QStringLiteral("lighthouse"));
    const auto shown = namesOnceShown(glimmet, QStringLiteral("词典"));
    const auto dictionary = rig::AccessibleTree::find(shown, QStringLiteral("词典"));
    ASSERT_TRUE(dictionary.has_value()) << rig::AccessibleTree::allText(shown).toStdString()
                                        << (log + processes.back()->readAllStandardError()).toStdString();
    // No task list service answers: no reminders button, now or after the look at it.
    rig::spin(2000);
    const auto app = tree.application(glimmet.processId());
    ASSERT_TRUE(app.has_value());
    EXPECT_FALSE(rig::AccessibleTree::find(tree.named(*app), QStringLiteral("提醒事项")).has_value())
        << rig::AccessibleTree::allText(tree.named(*app)).toStdString();

    ASSERT_TRUE(tree.press(dictionary->ref));
    QString text;
    EXPECT_TRUE(rig::spinUntil(
        [&] {
            const auto now = tree.application(glimmet.processId());
            text = now ? rig::AccessibleTree::allText(tree.named(*now)) : QString();
            return text.contains(QStringLiteral("tower"), Qt::CaseInsensitive);
        },
        offeredWaitMs))
        << text.toStdString();
}

TEST_F(OfferedActionsDesktopTest, NoDefinitionNoDictionaryAndTheTaskListServiceBringsReminders) {
    ASSERT_TRUE(tree.isConnected());
    // The private session bus of run-under-xvfb starts the task list service on demand.
    const QProcess& glimmet = startGlimmet(std::nullopt);
    selectWordInXterm(QStringLiteral("lighthouse"));
    const auto shown = namesOnceShown(glimmet, QStringLiteral("提醒事项"));
    EXPECT_TRUE(rig::AccessibleTree::find(shown, QStringLiteral("提醒事项")).has_value())
        << rig::AccessibleTree::allText(shown).toStdString();
    EXPECT_TRUE(rig::AccessibleTree::find(shown, QStringLiteral("拷贝")).has_value());
    EXPECT_FALSE(rig::AccessibleTree::find(shown, QStringLiteral("词典")).has_value());
}

// On a busy machine every selection after the dictionary's bubble still gets its capsule.
TEST_F(OfferedActionsDesktopTest, UnderLoadEachSelectionAfterTheDictionarysBubbleGetsItsCapsule) {
    ASSERT_TRUE(tree.isConnected());
    const std::uint16_t port = startDictd();
    QProcess& glimmet = startGlimmet(port);
    selectWordInXterm(QStringLiteral("lighthouse"));
    const auto shown = namesOnceShown(glimmet, QStringLiteral("词典"));
    const auto dictionary = rig::AccessibleTree::find(shown, QStringLiteral("词典"));
    ASSERT_TRUE(dictionary.has_value()) << rig::AccessibleTree::allText(shown).toStdString();
    // One busy process per core from the dictionary's bubble to the end of the test.
    for (int i = 0; i < QThread::idealThreadCount(); ++i) {
        start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("while :; do :; done")},
              QProcessEnvironment::systemEnvironment());
    }
    // Opened as a person does, by a click on the capsule's button: the panels' own watch of the
    // pointer sees that press and release.
    const std::optional<QRect> button = tree.extents(dictionary->ref);
    ASSERT_TRUE(button && !button->isEmpty());
    rig::xdotool({QStringLiteral("mousemove"), QString::number(button->center().x()),
                  QString::number(button->center().y()), QStringLiteral("click"), QStringLiteral("1")});
    ASSERT_TRUE(rig::spinUntil(
        [&] {
            const auto now = tree.application(glimmet.processId());
            return now && rig::AccessibleTree::allText(tree.named(*now))
                              .contains(QStringLiteral("tower"), Qt::CaseInsensitive);
        },
        offeredWaitMs));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        const int before = capsulesShown(glimmet);
        rig::xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), xtermWindow,
                      QString::number(round % 2 == 0 ? 80 : 20), QStringLiteral("8")});
        rig::xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
                      QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
        EXPECT_TRUE(rig::spinUntil([&] { return capsulesShown(glimmet) > before; }, offeredWaitMs))
            << log.toStdString();
    }
}

}  // namespace
}  // namespace glimmet
