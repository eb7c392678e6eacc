#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPalette>
#include <QWidget>
#include <memory>

#include "app/ui/AttachedFileDialog.h"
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
    for (const Case c : {Case{AppearanceScheme::dark, "zh-Hans"}, Case{AppearanceScheme::light, "en"}}) {
        SCOPED_TRACE(c.language);
        QWidget window;
        const GlimmetTheme theme =
            glimmetAppearance(window, c.scheme, c.language, SystemColorScheme::light, false);
        auto* page = std::make_unique<QWidget>(&window).release();

        AttachedFileDialog request;
        request.saving = true;
        request.proposedName = QStringLiteral("Glimmet-Config.json");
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
    EXPECT_EQ(QDir(dialog.directory()).absolutePath(), QDir(QDir::tempPath()).absolutePath());
    dialog.reject();
}

}  // namespace
}  // namespace glimmet
