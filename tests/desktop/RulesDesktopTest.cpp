// The hotkey recorder and the rules page on a real X server: xdotool types into the settings window
// while a row records, a running xterm is offered as a chip, and a desktop file in a private
// XDG_DATA_HOME names a listed identity.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/models/DesktopApplications.h"
#include "app/pages/RulesPage.h"
#include "app/pages/SettingsPage.h"
#include "app/platform/linux/QtLocalKeyMonitor.h"
#include "app/platform/linux/X11ApplicationDirectory.h"
#include "app/platform/linux/XdgApplicationCatalogue.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet {
namespace {

// QApplication keeps a reference to argc and uses argv for its whole life, so both have static
// storage here and outlive the application made in SetUpTestSuite.
int rulesArgc = 1;
char rulesName[] = "test_desktop_rules";
char* rulesArgv[] = {rulesName, nullptr};

// One QApplication serves the whole suite, because a process may hold only one at a time;
// googletest builds a new fixture for each test, so the surface and its config start fresh.
class RulesDesktopTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { app = std::make_unique<QApplication>(rulesArgc, rulesArgv); }
    static void TearDownTestSuite() { app.reset(); }

    // Activation is granted by the window manager some time after the request, hence the wait. The
    // ASSERT returns from this helper only: the calling test carries on after a failure here.
    void activate(QWidget& window) {
        window.show();
        window.raise();
        window.activateWindow();
        rig::spinUntil([&] { return QApplication::activeWindow() == &window; }, 4000);
        ASSERT_EQ(QApplication::activeWindow(), &window);
    }

    static inline std::unique_ptr<QApplication> app;
    testing_support::FakeControlSurface surface;
};

TEST_F(RulesDesktopTest, TypedCombinationsAreRecordedAndNothingReachesTheFocusedField) {
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QtLocalKeyMonitor keys;
    surface.realKeys = &keys;
    surface.configValue.language = "en";
    QWidget window;
    window.setWindowTitle(QStringLiteral("glimmet-recorder"));
    // The layout installs itself on the window, and addWidget gives the field and the page the
    // window as parent. The window therefore deletes all three, which is why the unique_ptrs are
    // released.
    auto& layout = *std::make_unique<QVBoxLayout>(&window).release();
    auto* field = std::make_unique<QLineEdit>().release();
    layout.addWidget(field);
    auto* page = std::make_unique<SettingsPage>(surface, SettingsPageDialogs{}).release();
    layout.addWidget(page);
    window.resize(900, 900);
    activate(window);
    // The field holds the focus so that a key the recorder lets through would land in it and show
    // up in its text.
    field->setFocus();
    rig::spinUntil([&] { return field->hasFocus(); }, 2000);

    // click() fires the button without moving the keyboard focus, so the field stays focused while
    // the recorder runs.
    page->body()->findChild<QAbstractButton*>("settings.hotkey.record")->click();
    ASSERT_TRUE(page->hotkeyRecorder().isRecording());
    // The bare x comes first: recording has to survive it and end with the combination, and the x
    // must not appear in the field either.
    rig::xdotool({"key", "x", "ctrl+alt+k"});
    rig::spinUntil([&] { return surface.configValue.hotkey.keyCode == 40; }, 5000);
    EXPECT_EQ(surface.configValue.hotkey, (HotkeyConfig{40, 0x900, "⌥⌘K"}));
    EXPECT_EQ(field->text(), QString()) << "nothing was typed into the field while recording";
    // The label is looked up again on each poll and may be null, so the wait holds even if the
    // page replaces its widgets after the change.
    rig::spinUntil(
        [&] {
            const auto* label = page->body()->findChild<QLabel*>("settings.hotkey.label");
            return label != nullptr && label->text() == QStringLiteral("Ctrl+Alt+K");
        },
        3000);
    // Stored as recorded, shown with the Linux names.
    EXPECT_EQ(page->body()->findChild<QLabel*>("settings.hotkey.label")->text(),
              QStringLiteral("Ctrl+Alt+K"));

    // The second recorder is left with Escape: it must stop, post the notice and keep the default
    // palette hotkey.
    page->body()->findChild<QAbstractButton*>("settings.paletteHotkey.record")->click();
    rig::xdotool({"key", "Escape"});
    rig::spinUntil(
        [&] { return surface.notice.has_value() && *surface.notice == "Cancelled hotkey recording"; }, 5000);
    EXPECT_EQ(surface.notice, "Cancelled hotkey recording");
    EXPECT_FALSE(page->paletteHotkeyRecorder().isRecording());
    EXPECT_EQ(surface.configValue.paletteHotkey, HotkeyConfig::defaultPaletteHotkey());

    rig::xdotool({"type", "y"});
    rig::spinUntil([&] { return !field->text().isEmpty(); }, 3000);
    EXPECT_EQ(field->text(), QStringLiteral("y")) << "after the recording keys reach the field again";
}

TEST_F(RulesDesktopTest, ARunningXtermIsAChipAndADesktopFileNamesAListedIdentity) {
    // The process id in the name keeps runs side by side out of each other's folder.
    const auto data =
        std::filesystem::temp_directory_path() / ("glimmet-rules-data-" + std::to_string(getpid()));
    std::filesystem::create_directories(data / "applications");
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(QColor(20, 160, 140));
    const auto iconFile = data / "sample.png";
    ASSERT_TRUE(icon.save(QString::fromStdString(iconFile.string())));
    std::ofstream(data / "applications" / "org.example.samplenotes.desktop")
        << "[Desktop Entry]\nType=Application\nName=Sample "
           "Notes\nName[zh_CN]=示例笔记\nExec=samplenotes\nIcon="
        << iconFile.string() << "\n";
    // This must precede the catalogue's reading of its entries below, or the sample desktop file
    // would not be found.
    setenv("XDG_DATA_HOME", data.c_str(), 1);

    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-title"), QStringLiteral("rules-xterm")});
    ASSERT_TRUE(xterm.waitForStarted(5000));
    auto directory = std::make_shared<X11ApplicationDirectory>();
    auto catalogue = std::make_shared<XdgApplicationCatalogue>();
    // The entries are read off this thread; until then every question is "not known yet".
    catalogue->prepare();
    ASSERT_TRUE(rig::spinUntil([&] { return catalogue->lookup("").known; }));
    // Icons are read off the main thread: the page draws a placeholder until the catalogue says it
    // has them, as the program's control surface passes on.
    catalogue->setChangeObserver([this] { emit surface.stateChanged(); });
    surface.configValue.language = "en";
    // The rule's identity differs in letter case from the desktop file's name, so the row reads
    // "Sample Notes" only if the lookup bridges that.
    surface.configValue.rules.excludedBundleIDs = {"org.example.SampleNotes"};
    // The sources hold shared pointers by value, because the surface belongs to the fixture and
    // outlives this test's local variables.
    surface.runningSource = [directory, catalogue] {
        return DesktopApplications::running(*directory, catalogue.get(), "en");
    };
    surface.installedSource = [catalogue](const std::string& identity) {
        return DesktopApplications::installed(*catalogue, identity, "en");
    };
    // waitForStarted only tells that the process runs; its window reaches the directory later. The
    // page is built after that, so that the chip can be there from the start.
    rig::spinUntil(
        [&] {
            const auto apps = directory->runningApplications();
            return std::ranges::any_of(apps, [](const auto& a) { return a.identity == "xterm"; });
        },
        8000);

    RulesPage page(surface, RulesPageDialogs{});
    page.setWindowTitle(QStringLiteral("glimmet-rules"));
    page.resize(900, 1200);
    activate(page);
    rig::spin(300);

    const auto names = page.body()->findChildren<QLabel*>("rules.row.name");
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(names.front()->text(), QStringLiteral("Sample Notes"));
    EXPECT_TRUE(rig::spinUntil([&] { return page.body()->findChild<QLabel*>("rules.row.icon") != nullptr; }))
        << "the desktop file's icon";
    // The marker must be absent because the catalogue knows the listed identity.
    EXPECT_EQ(page.body()->findChild<QWidget*>("rules.row.notInstalled"), nullptr);

    QAbstractButton* chip = nullptr;
    for (auto* candidate : page.body()->findChildren<QAbstractButton*>("rules.chip")) {
        if (candidate->toolTip() == QStringLiteral("xterm")) {
            chip = candidate;
        }
    }
    ASSERT_NE(chip, nullptr) << "the running xterm is offered";
    // xdotool clicks at a screen position through the X server, so the chip's centre is mapped to
    // global coordinates and the page has to be raised and uncovered.
    const QPoint centre = chip->mapToGlobal(chip->rect().center());
    rig::xdotool({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    // One rule was set at the start and the chip adds the second, appended after it: the size goes
    // from 1 to 2.
    rig::spinUntil([&] { return surface.configValue.rules.excludedBundleIDs.size() == 2; }, 5000);
    EXPECT_EQ(surface.configValue.rules.excludedBundleIDs,
              (std::vector<std::string>{"org.example.SampleNotes", "xterm"}));
    EXPECT_EQ(surface.notice, "Added 1 app rule(s)");

    xterm.kill();
    // Waiting lets the killed process be reaped before the QProcess object is destroyed.
    xterm.waitForFinished(3000);
    std::filesystem::remove_all(data);
}

}  // namespace
}  // namespace glimmet
