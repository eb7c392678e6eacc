/*
 * Drives file picking from a page inside a window, first with Qt's dialog alone and then with a
 * fake desktop chooser placed before it. The fake records each request and holds it until the test
 * supplies an answer, so the state can be checked both while the desktop is asked and afterwards.
 * An answer then leads to the owner's callback, to an alert, to Qt's dialog or to nothing. Dialogs
 * and alerts are looked up as children of the window, and the tests reject them when done.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPalette>
#include <QWidget>
#include <memory>

#include "app/platform/fake/FakeFileChooser.h"
#include "app/ui/AttachedFileDialog.h"
#include "app/ui/GlimmetAlert.h"
#include "app/ui/GlimmetAppearance.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// Qt's own file dialog wears the window's theme and language (a dark window gets no light dialog
// with English month names) and opens in the user's home, not where the last pick ended.
TEST(AttachedFileDialogTest, OpensInTheHomeWithTheWindowsThemeAndLanguage) {
    struct Case {
        AppearanceScheme scheme;
        const char* language;
    };
    // The system scheme stays light in both rounds, so the dark round shows that the window's own
    // choice decides.
    for (const Case c : {Case{AppearanceScheme::dark, "zh-Hans"}, Case{AppearanceScheme::light, "en"}}) {
        SCOPED_TRACE(c.language);
        QWidget window;
        const GlimmetTheme theme =
            glimmetAppearance(window, c.scheme, c.language, SystemColorScheme::light, false);
        // The window is the parent and deletes the page, so the smart pointer gives up ownership
        // at once.
        auto* page = std::make_unique<QWidget>(&window).release();

        AttachedFileDialog request;
        request.saving = true;
        request.proposedName = QStringLiteral("Glimmet-Config.json");
        // The request is made on the page, while the theme and language were set on the window
        // around it.
        QFileDialog& dialog = request.open(*page, [](const QStringList&) {});
        QApplication::processEvents();

        EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir::homePath());
        EXPECT_EQ(dialog.palette().color(QPalette::Window), theme.canvas());
        EXPECT_EQ(dialog.palette().color(QPalette::Text), theme.ink());
        EXPECT_EQ(dialog.palette().color(QPalette::Base), theme.surface());
        EXPECT_EQ(dialog.locale(), QLocale(QString::fromLatin1(c.language)));
        dialog.reject();
    }
}

TEST(AttachedFileDialogTest, AFolderTheCallerNamesIsKept) {
    QWidget window;
    AttachedFileDialog request;
    request.directory = QDir::tempPath();
    QFileDialog& dialog = request.open(window, [](const QStringList&) {});
    // Both sides go through QDir, so a different spelling of the same folder, such as a trailing
    // slash, does not fail the comparison.
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    dialog.reject();
}

}  // namespace
}  // namespace glimmet

namespace glimmet {
namespace {

using Kind = FileChooser::Answer::Kind;

// Opens a save request against the fake desktop as soon as it is constructed, leaving it
// unanswered. The callback keeps a pointer to this object, so a rig must stay where it was built
// and not be copied or moved.
struct DesktopDialogRig {
    DesktopDialogRig() {
        glimmetAppearance(window, AppearanceScheme::dark, "en", SystemColorScheme::light, false);
        page = std::make_unique<QWidget>(&window).release();
        window.show();
        request.title = QStringLiteral("Export Settings");
        request.nameFilter = QStringLiteral("JSON (*.json)");
        request.saving = true;
        request.proposedName = QStringLiteral("Glimmet-Config.json");
        request.open(*page, &desktop, [this](const QStringList& files) { chosen.push_back(files); });
    }
    // Null as long as Qt's dialog has not been created under the window, which is how the tests
    // tell that no fallback happened.
    QFileDialog* qtDialog() const { return window.findChild<QFileDialog*>(); }
    QDialog* notLocalAlert() const {
        return window.findChild<QDialog*>(QStringLiteral("fileDialog.notLocalAlert"));
    }

    QWidget window;
    // Owned by the window, except where a test deletes it early to play an owner that has gone.
    QWidget* page = nullptr;
    FakeFileChooser desktop;
    AttachedFileDialog request;
    // One element for each call of the callback, so an empty vector means it was never called,
    // which differs from a call with an empty list.
    std::vector<QStringList> chosen;
};

// The desktop's own dialog is asked first, with what the program's would have shown; its answer
// reaches the owner, and only where the desktop has none does Qt's dialog open.
TEST(AttachedFileDialogTest, TheDesktopsDialogIsAskedFirst) {
    struct Case {
        FileChooser::Answer answer;
        std::vector<QStringList> chosen;
        bool qtDialog;
        bool notLocalMessage;
    };
    // Only a chosen file calls the owner, and only an unavailable desktop chooser brings up Qt's
    // dialog. A dismissal ends quietly, without a second dialog to dismiss.
    const std::vector<Case> cases{
        {{Kind::chosen, {"/tmp/a b.json"}}, {{QStringLiteral("/tmp/a b.json")}}, false, false},
        {{Kind::dismissed, {}}, {}, false, false},
        {{Kind::notLocal, {}}, {}, false, true},
        {{Kind::unavailable, {}}, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer.kind));
        DesktopDialogRig rig;
        ASSERT_EQ(rig.desktop.requests.size(), 1u);
        const FileChooser::Request& asked = rig.desktop.requests.front();
        EXPECT_EQ(asked.title, "Export Settings");
        EXPECT_TRUE(asked.saving);
        EXPECT_EQ(asked.proposedName, "Glimmet-Config.json");
        EXPECT_EQ(asked.folder, QDir::homePath().toStdString());
        // The desktop receives the id of the top-level window, not of the page that asked.
        EXPECT_EQ(asked.parentWindow, static_cast<std::uint64_t>(rig.window.winId()));
        ASSERT_EQ(asked.filters.size(), 1u);
        // The Qt filter string "JSON (*.json)" has been split: the name without its brackets, and
        // the pattern on its own.
        EXPECT_EQ(asked.filters[0].name, "JSON");
        EXPECT_EQ(asked.filters[0].patterns, std::vector<std::string>{"*.json"});
        EXPECT_EQ(rig.qtDialog(), nullptr) << "no second dialog while the desktop's is open";
        // The open state is tracked per window and must end with the answer, whichever kind it is;
        // the same query is false below.
        EXPECT_TRUE(AttachedFileDialog::desktopDialogOpen(rig.window));

        rig.desktop.answer(c.answer);
        QApplication::processEvents();
        EXPECT_FALSE(AttachedFileDialog::desktopDialogOpen(rig.window));
        EXPECT_EQ(rig.chosen, c.chosen);
        EXPECT_EQ(rig.qtDialog() != nullptr, c.qtDialog);
        EXPECT_EQ(rig.notLocalAlert() != nullptr, c.notLocalMessage);
        // The fallback has to carry over what the desktop was asked for: saving, the home folder
        // and the window's theme.
        if (QFileDialog* dialog = rig.qtDialog()) {
            EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
            EXPECT_EQ(QDir(dialog->directory()).absolutePath(), QDir::homePath());
            EXPECT_EQ(dialog->palette().color(QPalette::Window), glimmetTheme(*rig.page).canvas());
            dialog->reject();
        }
        if (QDialog* alert = rig.notLocalAlert()) {
            EXPECT_TRUE(alert->isVisible());
            alert->reject();
        }
    }
}

// Dismissed is left out of the kinds because it has no visible effect even when the owner is
// alive.
TEST(AttachedFileDialogTest, AnAnswerForAnOwnerThatIsGoneDoesNothing) {
    for (const Kind kind : {Kind::chosen, Kind::notLocal, Kind::unavailable}) {
        SCOPED_TRACE(static_cast<int>(kind));
        DesktopDialogRig rig;
        // Taking ownership for a moment deletes the page. A destroyed QWidget removes itself from
        // its parent, so the window does not delete it a second time.
        std::unique_ptr<QWidget>(rig.page).reset();
        rig.desktop.answer({kind, {"/tmp/a.json"}});
        QApplication::processEvents();
        EXPECT_TRUE(rig.chosen.empty());
        EXPECT_EQ(rig.qtDialog(), nullptr);
        EXPECT_EQ(rig.notLocalAlert(), nullptr);
    }
    // A window that left the screen while the desktop was asked gets no dialog of the program's.
    DesktopDialogRig rig;
    rig.window.hide();
    // Unavailable is the answer that would otherwise open Qt's dialog, so its absence comes from
    // the hidden window.
    rig.desktop.answer({Kind::unavailable, {}});
    QApplication::processEvents();
    EXPECT_EQ(rig.qtDialog(), nullptr);
}

TEST(AttachedFileDialogTest, TheMessageForAPickElsewhereSpeaksTheWindowsLanguage) {
    for (const char* language : {"zh-Hans", "en"}) {
        SCOPED_TRACE(language);
        QWidget window;
        glimmetAppearance(window, AppearanceScheme::light, language, SystemColorScheme::light, false);
        FakeFileChooser desktop;
        // The request is a temporary that is gone before the answer arrives, so the pending work
        // must not refer back to it.
        AttachedFileDialog{}.open(window, &desktop, [](const QStringList&) {});
        desktop.answer({Kind::notLocal, {}});
        auto* alert = window.findChild<GlimmetAlert*>(QStringLiteral("fileDialog.notLocalAlert"));
        ASSERT_NE(alert, nullptr);
        QStringList texts;
        // The text may be in any label of the alert, so all are collected, and a failure prints
        // them joined by bars.
        for (const QLabel* label : alert->findChildren<QLabel*>()) {
            texts << label->text();
        }
        EXPECT_TRUE(
            texts.contains(std::string_view(language) == "en"
                               ? QStringLiteral("The chosen item is not a file on this computer. Choose a "
                                                "file on this computer.")
                               : QStringLiteral("所选项目不是这台电脑上的文件。请选择本机上的文件。")))
            << texts.join(QLatin1Char('|')).toStdString();
        alert->reject();
    }
}

}  // namespace
}  // namespace glimmet
