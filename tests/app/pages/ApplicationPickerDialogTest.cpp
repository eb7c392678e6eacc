/*
 * Drives the application picker through a fake control surface, from opening to the answer it
 * hands back. A test opens the dialog over a page widget, releases the held listing with
 * answerListings(), then filters, picks or cancels, and reads the outcome from the counter and the
 * files that the callback fills in. Because the listing is answered by hand, the loading state can
 * be examined before the names arrive. Checks that a dialog is gone come after settlePicker(),
 * which carries out pending deletions. The last two tests cover the rules page's use of the picker
 * and the scroll bar of a long list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "app/pages/ApplicationPickerDialog.h"
#include "app/pages/RulesPage.h"
#include "app/platform/fake/FakeApplicationCatalogue.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/ThemedScrollBars.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// processEvents() alone does not carry out deleteLater() requests made outside a running event
// loop, so DeferredDelete events are sent explicitly, for all objects. Repeating the round lets
// work posted by one pass be handled in the next.
void settlePicker() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

class ApplicationPickerDialogTest : public ::testing::Test {
  protected:
    ApplicationPickerDialogTest() {
        surface.configValue.language = "en";
        // The order here is deliberately not the shown one, and only two entries have a Chinese
        // name, so the tests can tell sorting and the fallback to the plain name from mere
        // copying.
        surface.installedList = {
            fakeInstalledApplication("org.gnome.terminal", "Terminal", std::nullopt, {{"zh_CN", "终端"}}),
            fakeInstalledApplication("firefox-esr", "Firefox ESR"),
            fakeInstalledApplication("org.gnome.texteditor", "Text Editor", std::nullopt,
                                     {{"zh_CN", "文本编辑器"}}),
            fakeInstalledApplication("anki", "anki")};
        window.resize(600, 600);
        window.show();
    }

    // Returns while the listing is still unanswered, so the caller sees the loading state until it
    // calls answerListings(). The reference is good only until the dialog closes and events
    // settle; tests that look beyond that point keep a QPointer instead. The counter runs on
    // across several dialogs in one test.
    ApplicationPickerDialog& open(bool multiple = false) {
        ApplicationPickerDialog& dialog = ApplicationPickerDialog::open(
            *page, surface, {QStringLiteral("Choose"), QStringLiteral("Select App")}, multiple,
            [this](std::vector<std::string> files) {
                ++answers;
                chosen = std::move(files);
            });
        settlePicker();
        return dialog;
    }

    // Reads the view's model rather than what is painted, so the result holds the rows left by the
    // filter, in order, whether or not they are scrolled into view.
    static QStringList shownNames(const ApplicationPickerDialog& dialog) {
        QStringList names;
        const QAbstractItemModel& model = *dialog.list().model();
        for (int row = 0; row < model.rowCount(); ++row) {
            names << model.index(row, 0).data().toString();
        }
        return names;
    }

    // Declared before window, and therefore destroyed after it and after the pages and dialogs
    // under it that were given this surface.
    testing_support::FakeControlSurface surface;
    QWidget window;
    // The window owns the page as its Qt parent, hence the release(). The QPointer turns null if a
    // test deletes the page early.
    QPointer<QWidget> page = std::make_unique<QWidget>(&window).release();
    int answers = 0;
    std::vector<std::string> chosen;
};

// It opens at once, says it is loading while the catalogue reads, and lists the applications by
// the name in the interface language, sorted as that language sorts (Chinese puts its own names
// first, by their reading).
TEST_F(ApplicationPickerDialogTest, LoadsThenListsTheNamesOfTheInterfaceLanguageInItsOrder) {
    struct Case {
        const char* language;
        const char* loading;
        QStringList names;
    };
    // "anki" ahead of "Firefox ESR" shows that case is ignored: by character code, lowercase "a"
    // (97) would come after "F" (70) and "T" (84).
    for (const Case& c :
         {Case{"en",
               "Reading the installed applications…",
               {"anki", "Firefox ESR", "Terminal", "Text Editor"}},
          Case{"zh-Hans", "正在读取已安装的应用…", {"文本编辑器", "终端", "anki", "Firefox ESR"}}}) {
        SCOPED_TRACE(c.language);
        surface.configValue.language = c.language;
        // The theme is set on the window, dark against a light system scheme, so the palette check
        // below passes only if the dialog takes the colours of its window.
        const GlimmetTheme theme =
            glimmetAppearance(window, AppearanceScheme::dark, c.language, SystemColorScheme::light, false);
        ApplicationPickerDialog& dialog = open();
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog.parentWidget(), &window);
        EXPECT_EQ(dialog.palette().color(QPalette::Window), theme.canvas());
        EXPECT_TRUE(dialog.isLoading());
        EXPECT_EQ(dialog.statusText(), QString::fromUtf8(c.loading));
        EXPECT_FALSE(dialog.list().isVisible());
        EXPECT_FALSE(dialog.confirmButton().isEnabled());

        ASSERT_TRUE(surface.answerListings());
        EXPECT_FALSE(dialog.isLoading());
        EXPECT_TRUE(dialog.list().isVisible());
        EXPECT_EQ(shownNames(dialog), c.names);
        EXPECT_TRUE(dialog.confirmButton().isEnabled()) << "the first one is selected";
        // Closes this language's dialog completely before the next case opens its own over the
        // same window.
        dialog.reject();
        settlePicker();
    }
}

// The field narrows the list by the shown name, the entry's own name or its id; the list says so
// when nothing matches, and when the desktop has nothing at all.
TEST_F(ApplicationPickerDialogTest, TheFilterNarrowsTheListAndSaysWhenNothingMatches) {
    surface.configValue.language = "zh-Hans";
    ApplicationPickerDialog& dialog = open();
    surface.answerListings();
    struct Case {
        const char* typed;
        QStringList names;
        const char* status;
    };
    // With Chinese names shown, "TERM" has to match through the entry's own name or id, ignoring
    // case, and "gnome" occurs only in the ids org.gnome.terminal and org.gnome.texteditor. The
    // blanks around "firefox" must not count.
    for (const Case& c :
         {Case{"终", {"终端"}, ""}, Case{"TERM", {"终端"}, ""}, Case{"gnome", {"文本编辑器", "终端"}, ""},
          Case{"  firefox ", {"Firefox ESR"}, ""}, Case{"zzz", {}, "没有名称相符的应用"},
          Case{"", {"文本编辑器", "终端", "anki", "Firefox ESR"}, ""}}) {
        SCOPED_TRACE(c.typed);
        dialog.filterField().setText(QString::fromUtf8(c.typed));
        EXPECT_EQ(shownNames(dialog), c.names);
        EXPECT_EQ(dialog.statusText(), QString::fromUtf8(c.status));
        // No row is clicked in this loop, so the button has to follow the filtered rows by itself.
        EXPECT_EQ(dialog.confirmButton().isEnabled(), !c.names.isEmpty());
    }
    dialog.reject();

    surface.installedList.clear();
    ApplicationPickerDialog& empty = open();
    surface.answerListings();
    EXPECT_EQ(empty.statusText(), QStringLiteral("没有找到已安装的应用"));
    EXPECT_FALSE(empty.confirmButton().isEnabled());
    empty.reject();
}

// A double-click, Return or the confirm button picks and hands over the desktop files; Escape
// cancels and hands over nothing. Either way the dialog goes.
TEST_F(ApplicationPickerDialogTest, PickingHandsOverTheDesktopFilesAndEscapeNothing) {
    {
        // A QPointer clears itself when its object is destroyed, so isNull() below proves deletion
        // and not just a hidden dialog.
        QPointer<ApplicationPickerDialog> dialog = &open();
        surface.answerListings();
        // Only "Text Editor" contains this text, so Return in the field picks it without a row
        // being chosen by hand.
        dialog->filterField().setText(QStringLiteral("text"));
        QTest::keyClick(&dialog->filterField(), Qt::Key_Return);
        settlePicker();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(chosen, std::vector<std::string>{"/usr/share/applications/org.gnome.texteditor.desktop"});
        EXPECT_TRUE(dialog.isNull());
    }
    {
        QPointer<ApplicationPickerDialog> dialog = &open();
        surface.answerListings();
        // The list was hidden while loading; let it be shown and laid out before visualRect()
        // supplies the point to click.
        settlePicker();
        QListView& list = dialog->list();
        const QModelIndex firefox = list.model()->index(1, 0);
        ASSERT_EQ(firefox.data().toString(), QStringLiteral("Firefox ESR"));
        // As the platform delivers it: the first click's press and release, then the second press.
        const QPoint at = list.visualRect(firefox).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        settlePicker();
        EXPECT_EQ(answers, 2);
        EXPECT_EQ(chosen, std::vector<std::string>{"/usr/share/applications/firefox-esr.desktop"});
        EXPECT_TRUE(dialog.isNull());
    }
    {
        QPointer<ApplicationPickerDialog> dialog = &open(true);
        surface.answerListings();
        QListView& list = dialog->list();
        QTest::keyClick(&dialog->filterField(), Qt::Key_Down);
        EXPECT_EQ(list.currentIndex().row(), 1) << "the field's arrows walk the list";
        list.selectAll();
        dialog->confirmButton().click();
        settlePicker();
        EXPECT_EQ(answers, 3);
        // The files come in the order of the shown names, although the catalogue supplied the
        // terminal first.
        EXPECT_EQ(chosen, (std::vector<std::string>{"/usr/share/applications/anki.desktop",
                                                    "/usr/share/applications/firefox-esr.desktop",
                                                    "/usr/share/applications/org.gnome.terminal.desktop",
                                                    "/usr/share/applications/org.gnome.texteditor.desktop"}));
    }
    {
        QPointer<ApplicationPickerDialog> dialog = &open();
        surface.answerListings();
        QTest::keyClick(&dialog->filterField(), Qt::Key_Escape);
        settlePicker();
        // The count still stands at 3 from the picks above, so the callback was not run at all,
        // not even with an empty list.
        EXPECT_EQ(answers, 3) << "a cancel hands over nothing";
        EXPECT_TRUE(dialog.isNull());
    }
    {
        // The listing is left unanswered on purpose: Return must neither pick nor close the dialog
        // while it loads.
        QPointer<ApplicationPickerDialog> dialog = &open();
        QTest::keyClick(&dialog->filterField(), Qt::Key_Return);
        settlePicker();
        EXPECT_EQ(answers, 3) << "nothing to pick while it loads";
        EXPECT_FALSE(dialog.isNull());
        dialog->reject();
    }
}

// The page goes while the picker is open or still loading: the picker goes with it, and the list
// that comes later reaches nobody.
TEST_F(ApplicationPickerDialogTest, APageThatGoesTakesItsPickerAlong) {
    QPointer<ApplicationPickerDialog> dialog = &open();
    // The dialog is a child of the window, not of the page, so Qt's parent ownership does not
    // remove it here. The picker has to follow the page's destruction itself.
    delete page.data();
    settlePicker();
    EXPECT_TRUE(dialog.isNull());
    // The listing requested before the deletion is answered only now, when its dialog no longer
    // exists.
    EXPECT_TRUE(surface.answerListings());
    settlePicker();
    EXPECT_EQ(answers, 0);
}

// The rules page's own picker lists the installed applications, and a pick adds the application
// under the identity its desktop file names, as a file chosen in a file dialog did.
TEST_F(ApplicationPickerDialogTest, TheRulesPageAddsThePickedApplicationByItsFilesIdentity) {
    surface.configValue.rules.excludedBundleIDs = {};
    // The identity differs from the file name: firefox-esr.desktop stands for org.mozilla.firefox.
    // A rule built from the file name would therefore fail the final check.
    surface.applicationFiles["/usr/share/applications/firefox-esr.desktop"] = "org.mozilla.firefox";
    RulesPage rules(surface, &window);
    rules.presentApplicationPicker();
    settlePicker();
    // The page returns no handle to its picker, so it is found as the active modal widget.
    auto* dialog = qobject_cast<ApplicationPickerDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    surface.answerListings();
    dialog->filterField().setText(QStringLiteral("fire"));
    dialog->confirmButton().click();
    settlePicker();
    EXPECT_EQ(surface.configValue.rules.excludedBundleIDs, std::vector<std::string>{"org.mozilla.firefox"});
}

// A long list scrolls with the theme's bar, without the style's arrows, as every page does.
TEST_F(ApplicationPickerDialogTest, ALongListScrollsWithTheThemesBar) {
    const ThemedScrollBars bars;
    // Together with the fixture's 4 entries this makes 64 rows, enough to need the vertical bar.
    for (int i = 0; i < 60; ++i) {
        surface.installedList.push_back(
            fakeInstalledApplication("tool" + std::to_string(i), "Tool " + std::to_string(i)));
    }
    for (const AppearanceScheme scheme : {AppearanceScheme::light, AppearanceScheme::dark}) {
        glimmetAppearance(window, scheme, "en", SystemColorScheme::light, false);
        ApplicationPickerDialog& dialog = open();
        surface.answerListings();
        settlePicker();
        QScrollBar* bar = dialog.list().verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        // The expected sheet is computed from the bar's own theme and the style's bar width, so
        // the check follows the theme instead of fixed colours.
        EXPECT_EQ(bar->styleSheet(),
                  ThemedScrollBars::sheet(glimmetTheme(*bar),
                                          QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent)));
        dialog.reject();
        settlePicker();
    }
}

}  // namespace
}  // namespace glimmet
