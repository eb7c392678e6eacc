/*
 * Drives a CustomActionsPageModel against a fake control surface and checks what it leaves in the
 * stored config and in the surface's notice. Tests prepare surface.configValue directly, call the
 * model, then read the same config back, so edits made by either side are visible to the other at
 * once. The language is part of that shared config, which is why tests switch it halfway and
 * expect the next notice or label to change. Several tests also compare actionOrder, which custom
 * actions must leave alone and the two presets must update.
 */
#include <gtest/gtest.h>

#include "app/models/CustomActionsPageModel.h"
#include "core/support/Uuid.h"
#include "tests/app/FakeControlSurface.h"

namespace glimmet {
namespace {

using testing_support::FakeControlSurface;
using Exec = CustomActionExecutionKind;

// Sets no enabled field, so the switching test depends on new configs being enabled by default.
CustomActionConfig action(std::string id, std::string name, std::string templateText = "echo hi") {
    return CustomActionConfig{.id = std::move(id),
                              .name = std::move(name),
                              .executionKind = Exec::shell,
                              .template_ = std::move(templateText)};
}

// Keeps list order and duplicates, so one comparison checks position, count and replacement
// together.
std::vector<std::string> namesOf(const std::vector<CustomActionConfig>& actions) {
    std::vector<std::string> names;
    for (const auto& a : actions) {
        names.push_back(a.name);
    }
    return names;
}

// Returns a reference into the preset list, so that list has to outlive this call. An unknown id
// throws, because there is no element to refer to.
const QuickTemplatePreset& preset(std::string_view id) {
    for (const auto& p : QuickTemplatePreset::defaultPresets()) {
        if (p.id == id) {
            return p;
        }
    }
    throw std::logic_error("no preset");
}

class CustomActionsPageModelTest : public ::testing::Test {
  protected:
    // The body runs after both members are built, so the model already exists when the config is
    // filled in. The tests therefore need it to read the config at call time, not at construction.
    CustomActionsPageModelTest() {
        surface.configValue = AppConfig::defaultConfig();
        surface.configValue.language = "en";
    }

    // Hands out the live list, not a copy. Element references taken from it stop being valid once
    // that element is removed or the list reallocates.
    std::vector<CustomActionConfig>& stored() { return surface.configValue.customActions; }

    FakeControlSurface surface;
    CustomActionsPageModel model{surface};
};

TEST_F(CustomActionsPageModelTest, TheLanguageRuleLooksAtTheLowerCasedStart) {
    // "ZH-Hant" becomes "zh-hant" and matches the "zh" start. " zh" starts with a blank and does
    // not match, so the tag is not trimmed first.
    for (const auto& [language, chinese] : std::vector<std::pair<std::string, bool>>{{"ZH-Hant", true},
                                                                                     {"zh", true},
                                                                                     {"zh-Hans", true},
                                                                                     {"", false},
                                                                                     {"en", false},
                                                                                     {" zh", false}}) {
        surface.configValue.language = language;
        EXPECT_EQ(model.isChineseUI(), chinese) << language;
    }
}

// The isNew flag decides both the list change and the wording. With true the action is appended
// without looking for its id; with false the first exact id match is replaced, or the action is
// appended when there is none, and the notice still says "Updated".
TEST_F(CustomActionsPageModelTest, SavingAppendsNewActionsAndReplacesTheFirstEditedOne) {
    struct Case {
        std::string label;
        std::vector<CustomActionConfig> before;
        CustomActionConfig saved;
        bool isNew;
        std::vector<std::string> after;
        std::string noticeEN;
        std::string noticeZH;
    };
    const std::vector<Case> cases{
        {"new goes last, even with a stored id",
         {action("A", "a"), action("B", "b")},
         action("A", "new"),
         true,
         {"a", "b", "new"},
         "Added custom action \"new\"",
         "已添加自定义动作「new」"},
        {"an edit keeps its place",
         {action("A", "a"), action("B", "b"), action("C", "c")},
         action("B", "edited"),
         false,
         {"a", "edited", "c"},
         "Updated custom action \"edited\"",
         "已更新自定义动作「edited」"},
        {"only the first of a shared id",
         {action("A", "a1"), action("A", "a2")},
         action("A", "edited"),
         false,
         {"edited", "a2"},
         "Updated custom action \"edited\"",
         "已更新自定义动作「edited」"},
        {"an edit of a removed action is appended and still an update",
         {action("A", "a")},
         action("gone", "back"),
         false,
         {"a", "back"},
         "Updated custom action \"back\"",
         "已更新自定义动作「back」"},
        {"no id is matched by case",
         {action("ab", "a")},
         action("AB", "other"),
         false,
         {"a", "other"},
         "Updated custom action \"other\"",
         "已更新自定义动作「other」"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const bool zh : {false, true}) {
            surface.configValue.language = zh ? "zh-Hans" : "en";
            // Restored for each language, since the save in the first pass has already changed the
            // list.
            stored() = c.before;
            const auto order = surface.configValue.actionOrder;
            model.saveCustomAction(c.saved, c.isNew);
            EXPECT_EQ(namesOf(stored()), c.after);
            EXPECT_EQ(surface.notice, zh ? c.noticeZH : c.noticeEN);
            EXPECT_EQ(surface.configValue.actionOrder, order);
        }
    }
    // The whole entry is replaced, every field.
    stored() = {action("A", "a")};
    CustomActionConfig edited = action("A", "x", "https://x.test/{{text}}");
    edited.executionKind = Exec::urlScheme;
    edited.enabled = false;
    model.saveCustomAction(edited, false);
    EXPECT_EQ(stored(), std::vector{edited});
}

// editorSaved takes no flag: whether it replaces or appends comes from the draft the editor was
// opened with. Saving and cancelling both drop that draft, but a cancel leaves the list untouched.
TEST_F(CustomActionsPageModelTest, TheEditorSavesByItsOpeningDraftAndClosesEitherWay) {
    stored() = {action("A", "a")};
    model.presentEditor(stored()[0]);
    ASSERT_TRUE(model.editorDraft());
    EXPECT_FALSE(model.editorDraft()->isNew);
    model.editorSaved(action("A", "renamed"));
    EXPECT_FALSE(model.editorDraft());
    EXPECT_EQ(namesOf(stored()), std::vector<std::string>{"renamed"});

    model.presentNewActionEditor();
    ASSERT_TRUE(model.editorDraft());
    // Copied before the cancel, because the draft that owns the text is gone afterwards.
    const std::string id = model.editorDraft()->id;
    model.editorCancelled();
    EXPECT_FALSE(model.editorDraft());
    EXPECT_EQ(stored().size(), 1U);
    // The next editor starts from a new draft.
    model.presentNewActionEditor();
    EXPECT_NE(model.editorDraft()->id, id);
    EXPECT_EQ(model.editorDraft()->name, "");
    model.editorSaved(action(model.editorDraft()->id, "second"));
    EXPECT_EQ(namesOf(stored()), (std::vector<std::string>{"renamed", "second"}));
    EXPECT_EQ(surface.notice, "Added custom action \"second\"");
}

// Ids may repeat in the stored list. With A, B, A, switching A off changes index 0 and leaves
// index 2 on, while deleting A removes both and keeps B.
TEST_F(CustomActionsPageModelTest, SwitchingActsOnTheFirstMatchAndDeletingOnEveryMatch) {
    stored() = {action("A", "first"), action("B", "b"), action("A", "second")};
    model.setCustomActionEnabled("A", false);
    EXPECT_FALSE(stored()[0].enabled);
    EXPECT_TRUE(stored()[2].enabled);
    // An unknown id is ignored, and switching posts no notice in either case.
    model.setCustomActionEnabled("missing", false);
    EXPECT_TRUE(stored()[1].enabled);
    EXPECT_FALSE(surface.notice);

    const auto order = surface.configValue.actionOrder;
    // The id handed in may be the stored entry's own text.
    model.deleteCustomAction(stored()[0].id);
    // Both A entries go even though the id passed in belonged to one of them, so the id must stay
    // readable until the last comparison. The notice names the first match, "first", not "second".
    EXPECT_EQ(namesOf(stored()), std::vector<std::string>{"b"});
    EXPECT_EQ(surface.notice, "Deleted \"first\"");
    EXPECT_EQ(surface.configValue.actionOrder, order);

    // Cleared so that the earlier delete's notice cannot be mistaken for one from the next call,
    // which matches nothing and must stay silent.
    surface.notice.reset();
    model.deleteCustomAction("A");
    EXPECT_FALSE(surface.notice);
    surface.configValue.language = "zh-Hans";
    model.deleteCustomAction("B");
    EXPECT_TRUE(stored().empty());
    EXPECT_EQ(surface.notice, "已删除「b」");
}

// A preset counts as added when some stored template equals its own after blanks and newlines at
// both ends are trimmed. An extra ";" is enough to make it a different template.
TEST_F(CustomActionsPageModelTest, AQuickTemplateIsAddedOnceByItsTrimmedTemplate) {
    const QuickTemplatePreset& json = preset("format-json-replace");
    struct Case {
        std::string storedTemplate;
        bool added;
    };
    for (const Case& c : std::vector<Case>{{json.template_, true},
                                           {json.template_ + "\n", true},
                                           {"  " + json.template_ + " \t", true},
                                           {json.template_ + ";", false},
                                           {"printf %s {{text}}  | python3 -m json.tool", false}}) {
        CustomActionConfig handMade = action("X", "mine", c.storedTemplate);
        // Its id and name differ from the preset's and it is switched off, yet it still counts as
        // added: the template alone decides.
        handMade.enabled = false;
        stored() = {handMade};
        EXPECT_EQ(model.isTemplateAdded(json), c.added) << c.storedTemplate;
    }

    stored().clear();
    model.addQuickTemplate(json);
    ASSERT_EQ(stored().size(), 1U);
    // Refers into the stored list. It stays usable through the two refused adds below because they
    // do not change the list.
    const CustomActionConfig& made = stored()[0];
    EXPECT_EQ(made.name, "Format JSON & Replace");
    EXPECT_EQ(made.iconName, json.iconName);
    EXPECT_EQ(made.executionKind, Exec::shell);
    EXPECT_EQ(made.outputMode, CustomActionOutputMode::replace);
    EXPECT_EQ(made.template_, json.template_);
    EXPECT_TRUE(made.enabled);
    EXPECT_NE(made.id, json.id);
    EXPECT_TRUE(Uuid::fromString(made.id));
    // Parsing the id and printing it again gives the standard spelling, so equality shows it was
    // stored in that form.
    EXPECT_EQ(made.id, Uuid::fromString(made.id)->toString()) << "upper-case";
    EXPECT_EQ(surface.notice, "Added custom action \"Format JSON & Replace\"");

    model.addQuickTemplate(json);
    EXPECT_EQ(stored().size(), 1U);
    EXPECT_EQ(surface.notice, "\"Format JSON & Replace\" is already added");
    surface.configValue.language = "zh-Hans";
    // The stored entry still has its English name, but the refusal uses the preset's name in the
    // current language.
    model.addQuickTemplate(json);
    EXPECT_EQ(surface.notice, "模板「格式化 JSON 并替换」已在列表中");

    // Deleting it lets the card add it again, under a new id and in the language of the moment.
    const std::string firstID = made.id;
    // Takes the copied id, since made refers to the very entry this call removes.
    model.deleteCustomAction(firstID);
    model.addQuickTemplate(json);
    ASSERT_EQ(stored().size(), 1U);
    EXPECT_NE(stored()[0].id, firstID);
    EXPECT_EQ(stored()[0].name, "格式化 JSON 并替换");
    EXPECT_EQ(surface.notice, "已添加自定义动作「格式化 JSON 并替换」");
    EXPECT_EQ(surface.configValue.actionOrder, AppConfig::defaultConfig().actionOrder);
}

// A preset is shown on when its ecosystem flag and its actionOrder entry are both on. Setting it
// writes both, and a missing entry is appended even when the new value is off.
TEST_F(CustomActionsPageModelTest, PresetsShowFlagAndEntryTogetherAndWriteBoth) {
    struct Case {
        std::string label;
        bool flag;
        std::optional<bool> entry;  // none: no entry of the kind
        bool shownOn;
        bool set;
        bool expectedEntry;
        bool appended;
    };
    const std::vector<Case> cases{
        {"flag without entry", true, false, false, true, true, false},
        {"entry without flag", false, true, false, true, true, false},
        {"both on", true, true, true, false, false, false},
        {"no entry, on", true, std::nullopt, false, true, true, true},
        {"no entry, off", false, std::nullopt, false, false, false, true},
    };
    for (const ActionKind kind : {ActionKind::ruvoRule, ActionKind::pallidoSearch}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rawValue(kind)) + ": " + c.label);
            AppConfig& config = surface.configValue;
            config = AppConfig::defaultConfig();
            // Removes the default entry for this kind, so the case alone decides whether one
            // exists.
            std::erase_if(config.actionOrder, [kind](const auto& e) { return e.id == kind; });
            if (c.entry) {
                config.actionOrder.insert(config.actionOrder.begin(), ActionPreference{kind, *c.entry});
            }
            const bool ruvo = kind == ActionKind::ruvoRule;
            (ruvo ? config.ecosystem.enableRuvoAction : config.ecosystem.enablePallidoAction) = c.flag;
            EXPECT_EQ(ruvo ? model.isRuvoPresetOn() : model.isPallidoPresetOn(), c.shownOn);
            // Measured after the setup and before the setter, so it grows by one just in the cases
            // that had no entry.
            const std::size_t size = config.actionOrder.size();

            ruvo ? model.setRuvoPreset(c.set) : model.setPallidoPreset(c.set);
            EXPECT_EQ(ruvo ? config.ecosystem.enableRuvoAction : config.ecosystem.enablePallidoAction, c.set);
            const auto entry = std::ranges::find(config.actionOrder, kind, &ActionPreference::id);
            // Stops here when no entry was found, as the next check dereferences the iterator.
            ASSERT_NE(entry, config.actionOrder.end());
            EXPECT_EQ(entry->enabled, c.expectedEntry);
            EXPECT_EQ(config.actionOrder.size(), size + (c.appended ? 1 : 0));
            if (c.appended) {
                EXPECT_EQ(config.actionOrder.back().id, kind);
            }
            EXPECT_EQ(ruvo ? model.isRuvoPresetOn() : model.isPallidoPresetOn(), c.set);
            EXPECT_FALSE(surface.notice);
        }
    }
}

// Three blanks are stored as three blanks, yet the warning trims them and treats the address as
// empty.
TEST_F(CustomActionsPageModelTest, TheAddressIsStoredAsTypedAndTheWarningTestsItTrimmed) {
    model.setPallidoPreset(true);
    struct Case {
        std::string typed;
        bool warns;
    };
    for (const Case& c :
         std::vector<Case>{{"", true}, {"   ", true}, {" \n", true}, {"nas.local:8080", false}}) {
        model.setPallidoBaseURL(c.typed);
        EXPECT_EQ(surface.configValue.ecosystem.pallidoBaseURL, c.typed);
        EXPECT_EQ(model.showsPallidoAddressWarning(), c.warns) << c.typed;
    }
    // With the preset off, even an empty address gives no warning.
    model.setPallidoBaseURL("");
    model.setPallidoPreset(false);
    EXPECT_FALSE(model.showsPallidoAddressWarning());
}

// The same model object answers in the new language, so labels have to be chosen per call and not
// cached.
TEST_F(CustomActionsPageModelTest, TheListLabelsFollowTheLanguageOfTheMoment) {
    EXPECT_EQ(model.outputModeLabel(CustomActionOutputMode::copy), "Copy");
    EXPECT_EQ(model.matchKindLabel(CustomActionMatchKind::path), "File Path");
    surface.configValue.language = "zh-Hant";
    EXPECT_EQ(model.outputModeLabel(CustomActionOutputMode::copy), "复制");
    EXPECT_EQ(model.matchKindLabel(CustomActionMatchKind::path), "本地路径");
}

}  // namespace
}  // namespace glimmet
