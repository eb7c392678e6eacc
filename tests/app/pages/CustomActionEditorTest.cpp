/*
 * Drives a CustomActionEditor with simulated keys and clicks, then checks what it shows, what its
 * draft holds and what it reports back. The fixture hands the editor one callback that appends
 * saved actions to a list and one that counts cancels, so a test acts on widgets found by object
 * name and reads the widgets, the draft or those two records. Opening again within a test replaces
 * the editor but keeps the records. The last test works without the fixture: it puts an editor in
 * a host window with a set appearance and measures the drawn pixels of one button.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <cmath>

#include "app/pages/CustomActionEditor.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"
#include "tests/app/QtApplicationEnvironment.h"
#include "tests/app/ui/Contrast.h"
#include "tests/app/ui/WidgetPixels.h"

namespace glimmet {
namespace {

using Exec = CustomActionExecutionKind;

class CustomActionEditorTest : public ::testing::Test {
  protected:
    // May be called several times in one test. The new editor is built first and then takes the
    // place of the old one, which is destroyed, so a pointer got from find() before the call must
    // not be used after it.
    void open(CustomActionDraft draft = CustomActionDraft::makeNew(), bool zh = false) {
        editor = std::make_unique<CustomActionEditor>(
            std::move(draft), zh, [this](const CustomActionConfig& action) { saved.push_back(action); },
            [this] { ++cancels; });
        editor->show();
        // Lets the show and layout events run, so that sizes and positions are settled before a
        // test reads them or clicks on them.
        QApplication::processEvents();
    }

    template <typename W>
    W* find(const QString& name) const {
        // The name goes into the failure text because many callers use the result at once, and a
        // null pointer alone would not tell which widget was missing.
        W* found = editor->findChild<W*>(name);
        EXPECT_NE(found, nullptr) << name.toStdString();
        return found;
    }
    // Asks whether the widget would show if the editor did, so the answer depends on what is
    // hidden inside the editor and not on the state of the window itself.
    bool shown(const QString& name) const { return find<QWidget>(name)->isVisibleTo(editor.get()); }
    // Reads a property by name. If a cell had no such property, the invalid variant would convert
    // to false and the cell would count as not selected.
    bool cellSelected(std::string_view symbol) const {
        return find<QWidget>(QStringLiteral("symbolCell.") + QString::fromLatin1(symbol))
            ->property("selected")
            .toBool();
    }
    // Collects in grid order, so comparing the result with a list of one name proves two things:
    // that this cell is selected and that no other one is.
    std::vector<std::string> selectedCells() const {
        std::vector<std::string> names;
        for (const auto symbol : CustomActionEditor::gridSymbols()) {
            if (cellSelected(symbol)) {
                names.emplace_back(symbol);
            }
        }
        return names;
    }
    QString validationText() const { return find<SurfaceLabel>("validationText")->text(); }
    // URL and Shell lead the pill; another system's kind of a stored action follows them.
    void chooseKind(Exec kind) {
        auto* pill = find<GlimmetModePillBase>("executionKindPill");
        // Index 2 exists only when the editor was opened on a stored draft of a kind other than
        // these two. The check below stops a click on a segment that is not there, but it leaves
        // only this helper, and the test itself goes on.
        const int index = kind == Exec::urlScheme ? 0 : kind == Exec::shell ? 1 : 2;
        ASSERT_LT(index, pill->segmentCount()) << rawValue(kind) << " is not offered";
        QTest::mouseClick(pill, Qt::LeftButton, {}, pill->segmentRect(index).center().toPoint());
    }
    // Clearing isNew is what makes the editor treat the draft as an existing action. The name and
    // template stay as makeNew() left them.
    static CustomActionDraft storedDraft(Exec kind) {
        CustomActionDraft draft = CustomActionDraft::makeNew();
        draft.isNew = false;
        draft.executionKind = kind;
        return draft;
    }
    // The keys go in at the cursor and add to what is there, unless text is selected. Typing "  "
    // and then "Docs" into the name field therefore leaves "  Docs".
    void typeInto(const QString& field, const QString& text) {
        QWidget* widget = find<QWidget>(field);
        widget->setFocus();
        QTest::keyClicks(widget, text);
    }

    std::unique_ptr<CustomActionEditor> editor;
    // Gets one entry for each call of the save callback, in order, so its size is also the number
    // of saves.
    std::vector<CustomActionConfig> saved;
    int cancels = 0;
};

TEST_F(CustomActionEditorTest, ANewDraftOpensOnTheDefaults) {
    open();
    EXPECT_EQ(editor->size(), QSize(540, 640));
    EXPECT_EQ(editor->windowModality(), Qt::WindowModal);
    EXPECT_EQ(find<SurfaceLabel>("editorTitle")->text(), "New Custom Action");
    const QImage badge = find<QLabel>("badgeSymbol")->pixmap().toImage();
    // Drawn at the editor's own pixel ratio, since on a scaled screen an image made at another
    // ratio would differ in size and never compare equal.
    EXPECT_EQ(badge, SymbolIcons::pixmap("system-run", SymbolWeight::semibold, 15,
                                         GlimmetTheme::light().teal(), editor->devicePixelRatioF())
                         .toImage());
    EXPECT_EQ(selectedCells(), std::vector<std::string>{"system-run"});
    EXPECT_TRUE(find<QWidget>("matchChip.any")->property("selected").toBool());
    EXPECT_FALSE(find<QWidget>("matchChip.url")->property("selected").toBool());
    // Segment 0 is the address kind, which is why the output section is hidden and the template
    // texts speak of a URL.
    EXPECT_EQ(find<GlimmetModePillBase>("executionKindPill")->selectedIndex(), 0);
    EXPECT_FALSE(shown("outputSection"));
    EXPECT_EQ(find<QPlainTextEdit>("templateEdit")->placeholderText(),
              "https://github.com/search?q={{text}}");
    EXPECT_EQ(find<SurfaceLabel>("templateTitle")->text(), "URL Template");
    EXPECT_FALSE(shown("validationLine"));
    EXPECT_FALSE(find<GlimmetButton>("saveButton")->isEnabled());

    open(CustomActionDraft::makeNew(), true);
    EXPECT_EQ(find<SurfaceLabel>("editorTitle")->text(), "新建自定义动作");
    EXPECT_TRUE(find<QWidget>("matchChip.any")->property("selected").toBool());
    // The same default draft with only isNew changed, which shows that this flag alone picks
    // between the two titles.
    CustomActionDraft stored = CustomActionDraft::makeNew();
    stored.isNew = false;
    open(stored, true);
    EXPECT_EQ(find<SurfaceLabel>("editorTitle")->text(), "编辑自定义动作");
}

TEST_F(CustomActionEditorTest, EveryPartOfTheFormHasItsOwnPlaceWhenTheEditorOpens) {
    // In each kind and language the help text stands below the template field, whole, and the
    // fields follow one another without overlapping.
    for (const bool zh : {false, true}) {
        // The kind is set in the draft before opening, because the pill of a default new draft has
        // no segment for the kinds of other systems.
        for (const Exec kind : EnumCases<Exec>::values) {
            CustomActionDraft draft = CustomActionDraft::makeNew();
            draft.executionKind = kind;
            open(draft, zh);
            SCOPED_TRACE(std::string(rawValue(kind)) + (zh ? " zh" : " en"));
            auto* hint = find<SurfaceLabel>("templateHint");
            auto* field = find<QPlainTextEdit>("templateEdit");
            ASSERT_FALSE(hint->text().isEmpty());
            QWidget* form = field->parentWidget();
            // All the rectangles are mapped into the form's coordinates, so they can be compared
            // even if the widgets sit in different containers.
            const QRect fieldRect(field->mapTo(form, QPoint(0, 0)), field->size());
            const QRect hintRect(hint->mapTo(form, QPoint(0, 0)), hint->size());
            // QRect::bottom() is the last row inside the rectangle, so only a greater top means no
            // shared row. With the field ending at row 299 and the hint starting at 295, the
            // message reports an overlap of 299 - 295 + 1 = 5.
            EXPECT_GT(hintRect.top(), fieldRect.bottom())
                << "the help text over the template field by " << fieldRect.bottom() - hintRect.top() + 1;
            // heightForWidth() gives the height the wrapped text needs at its present width;
            // anything lower would lose the last line.
            EXPECT_GE(hint->height(), hint->heightForWidth(hint->width())) << "the help text cut off";
            const QRect titleRect(find<QWidget>("templateTitle")->mapTo(form, QPoint(0, 0)),
                                  find<QWidget>("templateTitle")->size());
            EXPECT_LE(titleRect.bottom(), fieldRect.top());
        }
    }
}

TEST_F(CustomActionEditorTest, TheValidationLineWaitsUntilSomethingIsTyped) {
    open();
    // Two spaces count as typing, so the line appears, but they do not count as a name.
    typeInto("nameField", "  ");
    EXPECT_TRUE(shown("validationLine"));
    EXPECT_EQ(validationText(), "Please enter an action name");
    typeInto("nameField", "Docs");
    EXPECT_EQ(validationText(), "Please enter a template");
    EXPECT_FALSE(find<GlimmetButton>("saveButton")->isEnabled());
    // The space inside the address makes it invalid as a URL. Only the first 20 characters, the
    // length of "Invalid URL template", are compared, so the rest of the message may vary.
    typeInto("templateEdit", "https://docs.test/a b?q={{text}}");
    EXPECT_EQ(validationText().left(20), "Invalid URL template");
    // The text stays the same and only the kind changes: a shell script may contain spaces, so the
    // draft becomes valid at once.
    chooseKind(Exec::shell);
    EXPECT_FALSE(shown("validationLine"));
    EXPECT_TRUE(find<GlimmetButton>("saveButton")->isEnabled());

    open(CustomActionDraft::makeNew(), true);
    // Both fields are at fault or untouched here, and the name is reported first.
    typeInto("templateEdit", "x");
    EXPECT_TRUE(shown("validationLine"));
    EXPECT_EQ(validationText(), "请填写动作名称");
}

TEST_F(CustomActionEditorTest, TheOutputSectionHidesForAddressesAndKeepsItsChoice) {
    open();
    chooseKind(Exec::shell);
    ASSERT_TRUE(shown("outputSection"));
    // This pointer is read again after two changes of kind, so the editor has to keep the same
    // pill and hide it rather than build a new one.
    auto* modes = find<GlimmetModePillBase>("outputModePill");
    QTest::mouseClick(modes, Qt::LeftButton, {}, modes->segmentRect(1).center().toPoint());
    EXPECT_EQ(editor->draft().outputMode, CustomActionOutputMode::copy);
    chooseKind(Exec::urlScheme);
    EXPECT_FALSE(shown("outputSection"));
    // The hidden choice stays in the draft, so switching to an address and back loses nothing.
    EXPECT_EQ(editor->draft().outputMode, CustomActionOutputMode::copy);
    chooseKind(Exec::shell);
    EXPECT_TRUE(shown("outputSection"));
    EXPECT_EQ(modes->selectedIndex(), 1);
}

// A new action is an address or a shell script; a stored action of another system's kind keeps
// its kind on offer and says that it does not run here.
TEST_F(CustomActionEditorTest, OnlyLinuxKindsAreOfferedForANewAction) {
    for (const bool zh : {false, true}) {
        open(CustomActionDraft::makeNew(), zh);
        EXPECT_EQ(find<GlimmetModePillBase>("executionKindPill")->segmentCount(), 2);
    }
    for (const Exec kind : {Exec::appleScript, Exec::shortcut}) {
        open(storedDraft(kind));
        auto* pill = find<GlimmetModePillBase>("executionKindPill");
        EXPECT_EQ(pill->segmentCount(), 3) << rawValue(kind);
        EXPECT_EQ(pill->selectedIndex(), 2) << rawValue(kind);
        EXPECT_NE(find<SurfaceLabel>("templateHint")->text().indexOf("cannot run on a Linux desktop"), -1);
        // Opening on a foreign kind does not lock it: the first two segments still work.
        chooseKind(Exec::shell);
        EXPECT_EQ(editor->draft().executionKind, Exec::shell) << "it can become a Linux kind";
    }
}

TEST_F(CustomActionEditorTest, ShortcutsHaveNoInsertButtonAndInsertingAppendsEachTime) {
    open(storedDraft(Exec::shortcut));
    EXPECT_FALSE(shown("insertPlaceholder"));
    EXPECT_EQ(find<SurfaceLabel>("templateTitle")->text(), "Shortcut Name");
    typeInto("nameField", "Note");
    // For a shortcut the template is just a name, so text without a placeholder is enough to save.
    typeInto("templateEdit", "Quick Note");
    EXPECT_TRUE(find<GlimmetButton>("saveButton")->isEnabled());

    // The insert button is hidden for shortcuts, so the test moves to a kind that has it.
    chooseKind(Exec::shell);
    auto* edit = find<QPlainTextEdit>("templateEdit");
    edit->setPlainText(QStringLiteral("echo "));
    // The caret stands at the start; the placeholder still goes at the end.
    edit->moveCursor(QTextCursor::Start);
    auto* insert = find<QAbstractButton>("insertPlaceholder");
    insert->click();
    insert->click();
    // The draft and the field are checked separately, because an insertion has to reach both.
    EXPECT_EQ(editor->draft().template_, "echo {{text}}{{text}}");
    EXPECT_EQ(edit->toPlainText(), "echo {{text}}{{text}}");
}

TEST_F(CustomActionEditorTest, SymbolsAreSelectedByTheExactNameAndTheBadgeTakesItAsTyped) {
    open();
    find<QAbstractButton>("symbolCell.applications-internet")->click();
    EXPECT_EQ(find<QLineEdit>("iconField")->text(), "applications-internet");
    EXPECT_EQ(selectedCells(), std::vector<std::string>{"applications-internet"});
    auto* field = find<QLineEdit>("iconField");
    // Selects the old name so that the typed text replaces it instead of being added to its end.
    field->selectAll();
    // The trailing space is kept in the draft and matches no cell, as the comparison does not
    // trim. Deleting it below leaves "folder", which does match.
    typeInto("iconField", "folder ");
    EXPECT_EQ(editor->draft().iconName, "folder ");
    EXPECT_TRUE(selectedCells().empty());
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(selectedCells(), std::vector<std::string>{"folder"});
}

TEST_F(CustomActionEditorTest, ReturnSavesOnlyAValidDraftAndEscapeCancels) {
    open();
    typeInto("nameField", " Search ");
    // The template is still empty, so the draft is not valid and Return has no effect.
    QTest::keyClick(find<QWidget>("nameField"), Qt::Key_Return);
    EXPECT_TRUE(saved.empty());
    // Return in the template makes a new line.
    typeInto("templateEdit", "https://x.test/?q={{text}}");
    QTest::keyClick(find<QWidget>("templateEdit"), Qt::Key_Return);
    EXPECT_TRUE(saved.empty());
    EXPECT_EQ(editor->draft().template_, "https://x.test/?q={{text}}\n");
    find<QAbstractButton>("enabledSwitch")->click();
    // The draft still holds " Search " and a template ending in a line break. Both are trimmed in
    // the action handed over, as the checks below show, while the draft keeps its text.
    QTest::keyClick(find<QWidget>("nameField"), Qt::Key_Return);
    ASSERT_EQ(saved.size(), 1U);
    EXPECT_EQ(saved[0].name, "Search");
    EXPECT_EQ(saved[0].template_, "https://x.test/?q={{text}}");
    EXPECT_EQ(saved[0].id, editor->draft().id);
    EXPECT_FALSE(saved[0].enabled);
    EXPECT_EQ(cancels, 0);

    // Saving does not close the editor by itself; that is left to the owner, so a second save
    // reports the action again.
    find<QAbstractButton>("saveButton")->click();
    EXPECT_EQ(saved.size(), 2U);
    // Unlike Return, Escape is not used up by the multi-line field and still cancels the editor.
    QTest::keyClick(find<QWidget>("templateEdit"), Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(saved.size(), 2U);
}

TEST(CustomActionEditorLookTest, TheInsertButtonTextStandsOutFromItsFillInBothSchemes) {
    for (const auto scheme : {AppearanceScheme::light, AppearanceScheme::dark}) {
        QWidget host;
        // The system scheme is light in both runs, so in the dark run the chosen scheme and the
        // system's differ.
        glimmetAppearance(host, scheme, "en", SystemColorScheme::light, false);
        // Declared after its parent, so it is destroyed first and detaches itself; in the other
        // order the host would try to delete an object on the stack.
        CustomActionEditor editor(
            CustomActionDraft::makeNew(), false, [](const CustomActionConfig&) {}, [] {}, &host);
        host.resize(540, 640);
        editor.resize(540, 640);
        host.show();
        QApplication::processEvents();
        auto* button = editor.findChild<QWidget*>(QStringLiteral("insertPlaceholder"));
        ASSERT_NE(button, nullptr);
        // The text, not the symbol (a label too) beside it.
        QLabel* label = nullptr;
        for (QLabel* child : button->findChildren<QLabel*>()) {
            if (!child->text().isEmpty()) {
                label = child;
            }
        }
        ASSERT_NE(label, nullptr);
        // The button drawn whole, read only where its text is (the symbol beside it is tealInk too).
        const QImage pixels = testing_support::renderedPixels(*button);
        const GlimmetTheme theme = glimmetTheme(editor);
        // 1 is the lowest contrast ratio there is, the one between equal colours, so any pixel
        // that differs from the fill replaces it.
        double best = 1;
        QColor strongest;
        // The geometry is relative to the label's parent, so it fits the button's image as long as
        // the label sits directly in the button.
        const QRect text = label->geometry();
        for (int y = text.top(); y <= text.bottom(); ++y) {
            for (int x = text.left(); x <= text.right(); ++x) {
                const QColor ink = pixels.pixelColor(x, y);
                // Smoothed glyph edges mix ink and fill, so the pixel that contrasts most with the
                // fill is the closest to the real text colour.
                if (const double contrast = testing_support::contrastRatio(ink, theme.tint());
                    contrast > best) {
                    best = contrast;
                    strongest = ink;
                }
            }
        }
        // The text is tealInk, whatever palette the window around the editor has.
        const std::string where = scheme == AppearanceScheme::dark ? "dark" : "light";
        // 4.5 to 1 is the WCAG AA minimum for text of normal size.
        EXPECT_GE(best, 4.5) << where;
        const QColor expected = theme.tealInk();
        // Contrast alone would also accept a wrong but dark or bright enough colour. The sum over
        // the three channels may reach 60, say 20 in each, since thin strokes may have no pixel of
        // pure ink.
        EXPECT_LE(std::abs(strongest.red() - expected.red()) +
                      std::abs(strongest.green() - expected.green()) +
                      std::abs(strongest.blue() - expected.blue()),
                  60)
            << where << " " << strongest.name().toStdString();
    }
}

}  // namespace
}  // namespace glimmet
