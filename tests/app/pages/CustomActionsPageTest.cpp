/*
 * Runs a CustomActionsPage against a fake control surface that holds the configuration and the
 * last notice in plain fields. A test fills the configuration, opens the page, clicks or types,
 * lets the events settle, and then compares the stored configuration and the notice with what the
 * page shows. Many changes make the page rebuild its widgets, so settling comes before each check
 * and widgets are looked up again by name rather than kept. The tests cover the list of actions,
 * the editor opened from it, the quick templates, the preset switches with their address field,
 * and the spacing of the cards.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "app/pages/CustomActionEditor.h"
#include "app/pages/CustomActionsPage.h"
#include "app/pages/ElidedLabel.h"
#include "app/pages/MainPages.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetSwitch.h"
#include "tests/app/FakeControlSurface.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

using Exec = CustomActionExecutionKind;

// Without a running event loop, processEvents() leaves deleteLater() requests waiting, so they are
// sent explicitly; otherwise replaced rows and closed editors would still be found by name. One
// round can post new events, such as a layout after a deletion, hence three of them.
void settleCustomPage() {
    for (int i = 0; i < 3; ++i) {
        QApplication::processEvents();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Fields not named here keep their defaults, so the action starts enabled and matches any text.
// The caller picks the id, which lets a test store the same one twice.
CustomActionConfig storedAction(std::string id, std::string name, Exec kind, std::string templateText) {
    return CustomActionConfig{.id = std::move(id),
                              .name = std::move(name),
                              .executionKind = kind,
                              .template_ = std::move(templateText)};
}

class CustomActionsPageTest : public ::testing::Test {
  protected:
    // The tests compare English texts, so the language is fixed here. A test adds its own settings
    // to configValue before it calls open().
    CustomActionsPageTest() {
        surface.configValue = AppConfig::defaultConfig();
        surface.configValue.language = "en";
    }

    // Can be called again in a test, which replaces the page and ends the life of its widgets. The
    // surface and its configuration carry over.
    void open() {
        page = std::make_unique<CustomActionsPage>(surface);
        page->resize(900, 1600);
        page->show();
        settleCustomPage();
    }
    // Returns null without a failure, because several tests check that a widget is gone.
    template <typename W = QWidget>
    W* find(const QString& name) const {
        return page->findChild<W*>(name);
    }
    QWidget* row(const QString& id) const { return find(QStringLiteral("customRow.") + id); }
    // The tags by name: the design system's widgets carry no meta-object of their own to cast to.
    std::vector<QString> tagsOf(const QString& id) const {
        std::vector<QString> tags;
        // A tag that the row lacks is skipped, so the length of the result shows which rows have
        // an output tag. The row itself must exist.
        for (const char* name : {"kindTag", "matchTag", "outputTag"}) {
            if (const auto* tag = row(id)->findChild<GlimmetMonoTag*>(QString::fromLatin1(name))) {
                tags.push_back(tag->text());
            }
        }
        return tags;
    }

    // Declared before the page, so it is destroyed after it: the page is given a reference to the
    // surface and must not outlive it.
    testing_support::FakeControlSurface surface;
    std::unique_ptr<CustomActionsPage> page;
};

TEST_F(CustomActionsPageTest, TheMainWindowMakesThisPageForItsCustomEntry) {
    auto made = mainPageFactory(MainPage::custom)(surface);
    // The factory returns a base pointer, so the cast checks which class was really made.
    EXPECT_NE(dynamic_cast<CustomActionsPage*>(made.get()), nullptr);
}

TEST_F(CustomActionsPageTest, AnEmptyListInvitesANewActionInAModalEditor) {
    open();
    EXPECT_EQ(find<GlimmetMonoTag>("actionCount")->text(), "0");
    ASSERT_NE(find<GlimmetCard>("emptyState"), nullptr);
    find<QAbstractButton>("emptyNewActionButton")->click();
    // The editor is looked at after the events have settled, so the page may create it either
    // during the click or later.
    settleCustomPage();
    ASSERT_NE(page->editor(), nullptr);
    EXPECT_TRUE(page->editor()->isVisible());
    EXPECT_EQ(page->editor()->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(page->editor()->draft().isNew);

    // Saving stores the action, raises the notice and closes the editor.
    auto* editor = page->editor();
    // Empties the field first, so that the typed keys alone make up the name.
    editor->findChild<QLineEdit*>("nameField")->setText(QString());
    QTest::keyClicks(editor->findChild<QWidget*>("nameField"), "Docs");
    QTest::keyClicks(editor->findChild<QWidget*>("templateEdit"), "https://docs.test/?q={{text}}");
    editor->findChild<QAbstractButton*>("saveButton")->click();
    settleCustomPage();
    EXPECT_EQ(page->editor(), nullptr);
    // The page and the model each know whether an editor is open, and both must agree that it is
    // closed.
    EXPECT_FALSE(page->model().editorDraft());
    ASSERT_EQ(surface.configValue.customActions.size(), 1U);
    EXPECT_EQ(surface.configValue.customActions[0].name, "Docs");
    EXPECT_EQ(surface.notice, "Added custom action \"Docs\"");
    EXPECT_EQ(find<GlimmetMonoTag>("actionCount")->text(), "1");
    // Finding nothing means that the card was really deleted and not just hidden.
    EXPECT_EQ(find<GlimmetCard>("emptyState"), nullptr);
}

TEST_F(CustomActionsPageTest, RowsShowTheirTagsTemplateAndControls) {
    CustomActionConfig disabled = storedAction("B", "Shell one", Exec::shell, "line one\nline two\r");
    disabled.enabled = false;
    disabled.outputMode = CustomActionOutputMode::replace;
    // The id "A" is used twice on purpose, for an address and for a shortcut, to show how the page
    // treats duplicates.
    surface.configValue.customActions = {
        storedAction("A", "Link", Exec::urlScheme, "https://a.test/{{text}}"), disabled,
        storedAction("A", "Twin", Exec::shortcut, "Note")};
    open();
    // Entries are counted, not different ids: A, B and the second A make 3.
    EXPECT_EQ(find<GlimmetMonoTag>("actionCount")->text(), "3");
    // An address has no output, so its row has two tags where the shell row has three.
    EXPECT_EQ(tagsOf("A"), (std::vector<QString>{"URL", "Any Text"}));
    EXPECT_EQ(tagsOf("B"), (std::vector<QString>{"Shell", "Any Text", "Replace"}));
    // Line breaks turn into spaces to keep the template on one line, while the carriage return at
    // the end stays.
    EXPECT_EQ(row("B")->findChild<ElidedLabel*>("templateLine")->text(), "line one line two\r");
    EXPECT_FALSE(row("B")->findChild<GlimmetSwitch*>("enabled")->isOn());
    EXPECT_LT(row("A")->y(), row("B")->y());

    // The pointer over a row outlines it, only that row and only while it is there.
    auto* outline = row("B")->findChild<QWidget*>("hoverOutline");
    ASSERT_NE(outline, nullptr);
    EXPECT_FALSE(outline->isVisibleTo(page.get()));
    // The events are sent straight to the row, so the result does not depend on where the real
    // pointer is.
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), QPointF(20, 20));
    QApplication::sendEvent(row("B"), &enter);
    EXPECT_TRUE(outline->isVisibleTo(page.get()));
    EXPECT_FALSE(row("A")->findChild<QWidget*>("hoverOutline")->isVisibleTo(page.get()));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row("B"), &leave);
    EXPECT_FALSE(outline->isVisibleTo(page.get()));

    // The switch acts on the first entry with the id, Delete on every one and names the first.
    row("A")->findChild<GlimmetSwitch*>("enabled")->click();
    settleCustomPage();
    EXPECT_FALSE(surface.configValue.customActions[0].enabled);
    EXPECT_TRUE(surface.configValue.customActions[2].enabled);
    // Switching an action is silent; adding, updating and deleting raise a notice.
    EXPECT_FALSE(surface.notice);
    // The row is looked up again, as the switch may have caused the list to be rebuilt.
    row("A")->findChild<QAbstractButton*>("delete")->click();
    settleCustomPage();
    // Three entries less the two with id "A" leave only "B".
    ASSERT_EQ(surface.configValue.customActions.size(), 1U);
    EXPECT_EQ(surface.notice, "Deleted \"Link\"");
    EXPECT_EQ(row("A"), nullptr);
}

TEST_F(CustomActionsPageTest, AnActionTheDesktopCannotRunStaysListedAndSaysWhy) {
    surface.configValue.customActions = {storedAction("S", "Script", Exec::appleScript, "display dialog"),
                                         storedAction("N", "Note", Exec::shortcut, "Note"),
                                         storedAction("H", "Shell", Exec::shell, "echo")};
    // Only the surface's report of what can run changes; the stored actions are left as they are.
    surface.availability.appleScript = false;
    surface.availability.shortcuts = false;
    open();
    // Gives an empty text for a row without a note, so the shell row below can be checked without
    // a null test.
    const auto note = [this](const QString& id) {
        const auto* label = row(id)->findChild<QLabel*>("unavailableNote");
        return label != nullptr ? label->text() : QString();
    };
    EXPECT_TRUE(note("S").startsWith("AppleScript cannot run on a Linux desktop")) << note("S").toStdString();
    EXPECT_TRUE(note("S").contains("do not offer it"));
    EXPECT_TRUE(note("N").startsWith("Shortcuts cannot run on a Linux desktop")) << note("N").toStdString();
    EXPECT_EQ(note("H"), QString());
    EXPECT_TRUE(row("S")->findChild<GlimmetSwitch*>("enabled")->isOn()) << "the setting stays as it was";
}

TEST_F(CustomActionsPageTest, EditingReplacesTheActionInPlaceAndCancellingKeepsIt) {
    surface.configValue.customActions = {storedAction("A", "  First ", Exec::shell, "echo a"),
                                         storedAction("B", "Second", Exec::shell, "echo b")};
    open();
    row("A")->findChild<QAbstractButton*>("edit")->click();
    settleCustomPage();
    ASSERT_NE(page->editor(), nullptr);
    auto* name = page->editor()->findChild<QLineEdit*>("nameField");
    // The editor shows the stored name with its spaces, not a trimmed copy.
    EXPECT_EQ(name->text(), "  First ");
    QTest::keyClick(name, Qt::Key_End);
    QTest::keyClicks(name, "x");
    // The "x" typed before this went into the editor's draft only, so Escape leaves the stored
    // action as it was.
    QTest::keyClick(page->editor()->findChild<QWidget*>("templateEdit"), Qt::Key_Escape);
    settleCustomPage();
    EXPECT_EQ(page->editor(), nullptr);
    EXPECT_EQ(surface.configValue.customActions[0].name, "  First ");

    row("A")->findChild<QAbstractButton*>("edit")->click();
    settleCustomPage();
    // The field is fetched anew, because the earlier one belonged to the editor that was
    // cancelled.
    QTest::keyClick(page->editor()->findChild<QWidget*>("nameField"), Qt::Key_End);
    QTest::keyClicks(page->editor()->findChild<QWidget*>("nameField"), "!");
    QTest::keyClick(page->editor()->findChild<QWidget*>("nameField"), Qt::Key_Return);
    settleCustomPage();
    EXPECT_EQ(page->editor(), nullptr);
    ASSERT_EQ(surface.configValue.customActions.size(), 2U);
    // "  First " with "!" added is "  First !". Saving trims the ends only, so the space in the
    // middle remains.
    EXPECT_EQ(surface.configValue.customActions[0].name, "First !");
    // The same id at the same index shows that the entry was replaced, not removed and added at
    // the end.
    EXPECT_EQ(surface.configValue.customActions[0].id, "A");
    EXPECT_EQ(surface.notice, "Updated custom action \"First !\"");
}

TEST_F(CustomActionsPageTest, QuickTemplatesFillTwoColumnsAndAddOnce) {
    open();
    const auto& presets = QuickTemplatePreset::defaultPresets();
    std::vector<QAbstractButton*> cards;
    for (const auto& preset : presets) {
        cards.push_back(
            find<QAbstractButton>(QStringLiteral("template.") + QString::fromStdString(preset.id)));
        ASSERT_NE(cards.back(), nullptr);
    }
    // Cards 0 and 1 share the first line and card 2 starts the next one under card 0. The checks
    // need at least three presets.
    EXPECT_EQ(cards[0]->y(), cards[1]->y());
    EXPECT_LT(cards[0]->x(), cards[1]->x());
    EXPECT_EQ(cards[0]->x(), cards[2]->x());
    EXPECT_LT(cards[1]->y(), cards[2]->y());
    EXPECT_EQ(cards[0]->width(), cards[1]->width());

    cards[2]->click();
    settleCustomPage();
    // Fetched again by its id, since adding an action may have replaced the card that was clicked.
    auto* base64 = find<QAbstractButton>("template.copy-base64");
    EXPECT_TRUE(base64->property("added").toBool());
    EXPECT_NE(base64->findChild<QWidget*>("addedMark"), nullptr);
    EXPECT_FALSE(find<QAbstractButton>("template.github-code-search")->property("added").toBool());
    EXPECT_EQ(surface.notice, "Added custom action \"Copy Base64 Encoded\"");
    // The card still takes clicks once it is added, but now it gives only a notice and stores no
    // second entry.
    base64->click();
    settleCustomPage();
    EXPECT_EQ(surface.configValue.customActions.size(), 1U);
    EXPECT_EQ(surface.notice, "\"Copy Base64 Encoded\" is already added");
}

TEST_F(CustomActionsPageTest, PresetCardsSwitchBothFlagsAndTheAddressIsWrittenAsTyped) {
    surface.configValue.ecosystem.enableRuvoAction = true;  // its entry is off: shown off
    open();
    auto* ruvo = find<GlimmetSwitch>("presetSwitch.ruvoRule");
    EXPECT_FALSE(ruvo->isOn());
    // A preset counts as on when both its ecosystem flag and its action entry are on. The flag is
    // already set here, so a click that only flipped it would turn it off; it must end with both
    // on.
    ruvo->click();
    settleCustomPage();
    EXPECT_TRUE(surface.configValue.ecosystem.enableRuvoAction);
    EXPECT_TRUE(surface.configValue.isActionEnabled(ActionKind::ruvoRule));
    EXPECT_TRUE(find<GlimmetSwitch>("presetSwitch.ruvoRule")->isOn());

    EXPECT_FALSE(find("addressWarning")->isVisibleTo(page.get()));
    // The preset is turned on while its address is still empty, which is what brings up the
    // warning.
    find<GlimmetSwitch>("presetSwitch.pallidoSearch")->click();
    settleCustomPage();
    EXPECT_TRUE(surface.configValue.ecosystem.enablePallidoAction);
    EXPECT_TRUE(find("addressWarning")->isVisibleTo(page.get()));

    // Each keystroke is stored; the field is kept, with its text and cursor.
    QApplication::setActiveWindow(page.get());
    auto* field = find<QLineEdit>("pallidoAddressField");
    field->setFocus();
    // The leading space is stored too, and the text as a whole is not blank, so the warning goes
    // away.
    QTest::keyClicks(field, " nas");
    settleCustomPage();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, " nas");
    EXPECT_EQ(find<QLineEdit>("pallidoAddressField"), field);
    EXPECT_FALSE(find("addressWarning")->isVisibleTo(page.get()));
    // With the cursor after the space, "h" turns " nas" into " hnas" and moves the cursor to 2.
    // Had the field been refilled from the store, the cursor would most likely have jumped to the
    // end.
    field->setCursorPosition(1);
    QTest::keyClicks(field, "h");
    settleCustomPage();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, " hnas");
    EXPECT_EQ(field->cursorPosition(), 2);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
    // Two spaces are stored as they are but count as no address, so the warning returns.
    QTest::keyClicks(field, "  ");
    settleCustomPage();
    EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, "  ");
    EXPECT_TRUE(find("addressWarning")->isVisibleTo(page.get()));

    // A refresh while typing never replaces the text; once the field is left it shows the store.
    ASSERT_TRUE(field->hasFocus());
    // Changes the store behind the page's back and then signals it, as a change from elsewhere
    // would.
    surface.configValue.ecosystem.pallidoBaseURL = "http://elsewhere";
    emit surface.stateChanged();
    settleCustomPage();
    EXPECT_EQ(field->text(), "  ");
    field->clearFocus();
    emit surface.stateChanged();
    settleCustomPage();
    EXPECT_EQ(field->text(), "http://elsewhere");

    // Any other change builds the page anew: the new field takes over the focus and the cursor.
    field->setFocus();
    field->setCursorPosition(4);
    find<GlimmetSwitch>("presetSwitch.ruvoRule")->click();
    settleCustomPage();
    // The old field may be gone after the rebuild, so from here on only the new one is used.
    auto* rebuilt = find<QLineEdit>("pallidoAddressField");
    EXPECT_FALSE(surface.configValue.ecosystem.enableRuvoAction);
    EXPECT_TRUE(rebuilt->hasFocus());
    EXPECT_EQ(rebuilt->cursorPosition(), 4);
    EXPECT_EQ(rebuilt->text(), "http://elsewhere");
}

TEST_F(CustomActionsPageTest, TheDrawnCardsOfTheListStandNineApart) {
    for (const std::string language : {"en", "zh-Hans"}) {
        surface.configValue.language = language;
        // The rows differ in kind, in script, in the number of template lines and, with one
        // switched off, in state, so the spacing cannot rest on all rows being alike.
        surface.configValue.customActions = {
            storedAction("a", "Search", Exec::urlScheme, "https://example.com/?q={{text}}"),
            storedAction("b", "统计字数", Exec::shell, "printf %s {{text}}\n| wc -w"),
            storedAction("c", "Note", Exec::shortcut, "Quick Note"),
            storedAction("d", "Open", Exec::shell, "code -- {{text}}")};
        surface.configValue.customActions[2].enabled = false;
        open();
        std::vector<QRect> drawn;
        for (const char* id : {"a", "b", "c", "d"}) {
            auto* card = row(QString::fromLatin1(id))->findChild<GlimmetCard*>();
            ASSERT_NE(card, nullptr) << id;
            // Each card lies in its own row, so the positions are brought into the page's
            // coordinates before they are compared.
            const QRect rect(card->mapTo(page.get(), QPoint()), card->size());
            // What the card paints: inside its shadow room.
            drawn.push_back(rect.adjusted(8, card->verticalRoom(), -8, -card->verticalRoom()));
        }
        for (std::size_t i = 1; i < drawn.size(); ++i) {
            // bottom() is the last row of the card above, hence the extra 1: a card ending at row
            // 99 and the next starting at 109 have rows 100 to 108 between them, which is 9.
            EXPECT_EQ(drawn[i].top() - drawn[i - 1].bottom() - 1, 9) << language << " " << i;
            EXPECT_EQ(drawn[i].left(), drawn[0].left()) << language << " " << i;
            EXPECT_EQ(drawn[i].width(), drawn[0].width()) << language << " " << i;
        }
    }
}

}  // namespace
}  // namespace glimmet
