/*
 * Checks which actions a selection is offered, in which order, which one is emphasised and where
 * the list is cut into visible and overflow actions. The helpers build a selection with a
 * hand-made analysis, so no analyser runs and the registry sees just the flags a test sets. A test
 * then adjusts the settings, calls buildPlan and compares ids, mostly over both parts of the plan.
 * The preview for the settings, which has no selection, is covered at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/actions/ActionRegistry.h"
#include "core/actions/ActionTitles.h"
#include "core/support/Unicode.h"

namespace glimmet {
namespace {

using Ids = std::vector<std::string>;

// What the analysis would have said about a plain text.
TextAnalysis plainAnalysis(std::string_view text) {
    // Fills in only the counts and the text; links, paths, command and colour flags keep their
    // defaults. A helper or test that needs one sets it on the result, whatever the text looks
    // like.
    TextAnalysis a;
    // Counts graphemes, what a reader sees as characters, and not bytes: "é" counts as one.
    a.characterCount = static_cast<std::int64_t>(unicode::graphemeCount(text));
    // A text without a line break has one line, so the count is never zero, not even for an empty
    // text.
    a.lineCount = 1 + static_cast<std::int64_t>(std::count(text.begin(), text.end(), '\n'));
    a.trimmedText = std::string(text);
    return a;
}

// The editable flag also claims that the clipboard holds text, because paste needs both. Tests
// that want one without the other set the two fields themselves.
SelectionContext selection(std::string text, TextAnalysis analysis, bool editable = false) {
    SelectionContext c;
    c.text = std::move(text);
    c.analysis = std::move(analysis);
    c.isEditable = editable;
    c.hasClipboardText = editable;
    return c;
}

// The analysis marks it as a single word. Unlike the longer sentence below, it is offered no
// polish with the default settings.
SelectionContext word() {
    TextAnalysis a = plainAnalysis("hello");
    a.singleWord = "hello";
    return selection("hello", a);
}

// The neutral base of many tests: 44 characters and no special finding, so translate and polish
// are both offered by default. Tests change single flags on it and leave the text alone.
SelectionContext sentence() {
    return selection("The quick brown fox jumps over the lazy dog.",
                     plainAnalysis("The quick brown fox jumps over the lazy dog."));
}

// The whole text is the link, which isPureURLOrPath states. That flag lets the link take the
// emphasis and takes away translate, polish and textTransform.
SelectionContext link() {
    TextAnalysis a = plainAnalysis("https://example.com/docs");
    a.urls = {"https://example.com/docs"};
    a.detectedDomainsOrIPs = {"example.com"};
    a.isPureURLOrPath = true;
    return selection("https://example.com/docs", a);
}

// The same flag as for a link, but only filePaths is filled, so the file action is offered and
// neither openLink nor qrCode.
SelectionContext path() {
    TextAnalysis a = plainAnalysis("/usr/local/bin");
    a.filePaths = {"/usr/local/bin"};
    a.isPureURLOrPath = true;
    return selection("/usr/local/bin", a);
}

SelectionContext command() {
    TextAnalysis a = plainAnalysis("git status");
    a.isLikelyCommand = true;
    return selection("git status", a);
}

// 16 characters marked as predominantly Chinese, which turns the direction of translate round to
// English.
SelectionContext chineseSentence() {
    TextAnalysis a = plainAnalysis("今天天气很好，我们去公园散步吧。");
    a.isPredominantlyChinese = true;
    return selection("今天天气很好，我们去公园散步吧。", a);
}

// 12 times 7 is 84. The result is given both as text and as number; the text is what later shows
// up as the payload of the math action.
SelectionContext arithmetic() {
    TextAnalysis a = plainAnalysis("12*(3+4)");
    a.mathResult = MathEvaluation{"12*(3+4)", "84", 84};
    return selection("12*(3+4)", a);
}

// ff, 57 and 33 are 255, 87 and 51. The analysis holds the colour in capitals while the selection
// is in small letters, so a payload in capitals must come from the analysis.
SelectionContext colour() {
    TextAnalysis a = plainAnalysis("#ff5733");
    a.detectedColor = DetectedColor{"#FF5733", 255, 87, 51};
    return selection("#ff5733", a);
}

Ids idsOf(const std::vector<ActionDescriptor>& list) {
    Ids ids;
    for (const auto& d : list) {
        ids.push_back(d.id);
    }
    return ids;
}

// Visible actions first, then the overflow, so the ids do not show where the split lies. Tests
// about the split look at the two lists directly.
Ids allIds(const ActionBarPlan& plan) {
    return idsOf(plan.allActions());
}

// Ids of the emphasised descriptors, in order.
Ids primaryIds(const ActionBarPlan& plan) {
    // Goes by the isPrimary flag, which marks emphasis. That is not the same as
    // plan.primaryActions, the visible part: an emphasised action can lie in the overflow, and
    // most visible ones are not emphasised.
    Ids ids;
    for (const auto& d : plan.allActions()) {
        if (d.isPrimary) {
            ids.push_back(d.id);
        }
    }
    return ids;
}

// Replaces the whole default order, so a kind that is not listed is not offered. All other
// settings keep their defaults, and an empty list leaves no built-in action.
AppConfig orderOf(std::initializer_list<ActionKind> kinds) {
    AppConfig config;
    config.actionOrder.clear();
    for (const ActionKind kind : kinds) {
        config.actionOrder.push_back({kind, true});
    }
    return config;
}

// The descriptor made from this gets the id "custom:" plus the given one. The way it is run stays
// at its default unless a test sets it.
CustomActionConfig customAction(std::string id, CustomActionMatchKind match, bool enabled = true) {
    CustomActionConfig action;
    action.id = std::move(id);
    action.name = "Tool " + action.id;
    action.matchKind = match;
    action.enabled = enabled;
    return action;
}

// A copy, so that a plan built in the same expression may go.
std::optional<ActionDescriptor> find(const ActionBarPlan& plan, std::string_view id) {
    // An absent id gives an empty optional. Most callers dereference the result directly, so the
    // action has to be part of the plan they build.
    for (const auto& d : plan.allActions()) {
        if (d.id == id) {
            return d;
        }
    }
    return std::nullopt;
}

TEST(ActionRegistryTest, BlankSelectionOffersOnlyPasteIntoAnEmptyField) {
    struct Case {
        std::string text;
        bool editable;
        bool clipboard;
        bool showPaste;
        bool pasteEnabled;
        bool wantPaste;
    };
    // The first three rows are blank in different ways and offer paste. Each of the other four
    // turns off one of the conditions (editable, clipboard text, the setting, the enabled paste
    // entry) and gets an empty plan.
    const Case cases[] = {
        {"", true, true, true, true, true},
        {"   \n", true, true, true, true, true},
        {"\xC2\x85\xE2\x80\xA8\xE2\x80\xA9\xC2\xA0\xE3\x80\x80", true, true, true, true,
         true},  // NEL, LS, PS, NBSP
        {"", false, true, true, true, false},
        {"", true, false, true, true, false},
        {"", true, true, false, true, false},
        {"", true, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "text bytes " << c.text.size() << " editable " << c.editable);
        SelectionContext context = selection(c.text, plainAnalysis(c.text), c.editable);
        // Overrides what selection derived from the editable flag, so that the clipboard can be
        // varied by itself.
        context.hasClipboardText = c.clipboard;
        // The suggestion and the custom action matching any text would appear for ordinary text.
        // Here neither may show, nor keep the plan from being empty.
        context.spellingSuggestions = {"word"};
        AppConfig config;
        config.showPasteInEmptyEditable = c.showPaste;
        // Even with a visible count of zero the paste action has to be in the visible part and not
        // in the overflow.
        config.maxVisibleActions = 0;
        config.customActions = {customAction("any", CustomActionMatchKind::any)};
        for (auto& entry : config.actionOrder) {
            if (entry.id == ActionKind::paste) {
                entry.enabled = c.pasteEnabled;
            }
        }
        const ActionBarPlan plan = ActionRegistry::buildPlan(context, config, false);
        if (c.wantPaste) {
            // An assertion and not an expectation, because the next lines index into the list.
            ASSERT_EQ(plan.primaryActions.size(), 1u);
            EXPECT_EQ(plan.primaryActions[0],
                      ActionTitles::fixed(ActionTitles::FixedAction::primaryPaste, false));
            EXPECT_TRUE(plan.primaryActions[0].isPrimary);
            EXPECT_FALSE(plan.hasOverflow());
        } else {
            EXPECT_TRUE(plan.isEmpty());
        }
    }
}

TEST(ActionRegistryTest, AStrayByteIsNotALineBreak) {
    // 0x85 alone is ill-formed, not NEL: the selection is not blank.
    const ActionBarPlan plan =
        ActionRegistry::buildPlan(selection("\x85", plainAnalysis("\x85")), AppConfig{}, false);
    // The byte counts as text, so copy and the other general actions are offered. It is no letter,
    // so translate and polish are not.
    EXPECT_EQ(allIds(plan), (Ids{"copy", "search", "askAI", "reminders", "textTransform"}));
}

TEST(ActionRegistryTest, EverydaySelectionsWithDefaultSettings) {
    struct Case {
        std::string name;
        SelectionContext context;
        Ids primary;
        Ids overflow;
        Ids emphasised;
    };
    // These two differ from their plain forms only in the editing flags. With clipboard text both
    // cut and paste join, without it only cut.
    SelectionContext editableWord = word();
    editableWord.isEditable = true;
    editableWord.hasClipboardText = true;
    SelectionContext editableNoClipboard = sentence();
    editableNoClipboard.isEditable = true;
    // By default five actions are visible. For the link, openLink goes first and takes one of the
    // five places, so qrCode lands in the overflow. The editable word has eight actions: cut, copy
    // and paste come early in the order and push askAI, reminders and textTransform out.
    const Case cases[] = {
        {"word", word(), {"copy", "search", "translate", "askAI", "reminders"}, {"textTransform"}, {}},
        {"editable word",
         editableWord,
         {"cut", "copy", "paste", "search", "translate"},
         {"askAI", "reminders", "textTransform"},
         {}},
        {"sentence",
         sentence(),
         {"copy", "search", "translate", "askAI", "polish"},
         {"reminders", "textTransform"},
         {}},
        {"editable sentence, empty clipboard",
         editableNoClipboard,
         {"cut", "copy", "search", "translate", "askAI"},
         {"polish", "reminders", "textTransform"},
         {}},
        {"link", link(), {"openLink", "copy", "search", "askAI", "reminders"}, {"qrCode"}, {"openLink"}},
        {"path", path(), {"revealInFinder", "copy", "search", "askAI", "reminders"}, {}, {"revealInFinder"}},
        {"command",
         command(),
         {"terminal", "copy", "search", "askAI", "reminders"},
         {"textTransform"},
         {"terminal"}},
        {"chinese sentence",
         chineseSentence(),
         {"copy", "search", "translate", "askAI", "reminders"},
         {"textTransform"},
         {}},
        {"arithmetic", arithmetic(), {"math", "copy", "search", "askAI", "reminders"}, {}, {"math"}},
        {"colour", colour(), {"colorPreview", "copy", "search", "askAI", "reminders"}, {}, {"colorPreview"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ActionBarPlan plan = ActionRegistry::buildPlan(c.context, AppConfig{}, false);
        EXPECT_EQ(idsOf(plan.primaryActions), c.primary);
        EXPECT_EQ(idsOf(plan.overflowActions), c.overflow);
        EXPECT_EQ(primaryIds(plan), c.emphasised);
    }
}

TEST(ActionRegistryTest, PayloadsAndVariantsComeFromTheSelectionAndSettings) {
    // The engine, the target and the style are set here so that the payloads below can be compared
    // with the settings. The at call throws if there were no second target, so the test cannot go
    // on with a wrong one.
    AppConfig config;
    config.activeSearchEngineID = "bing";
    config.ai.askAI.activeTargetID = config.ai.askAI.targets.at(1).id;
    config.ai.polish.defaultStyle = PolishStyle::professional;

    const ActionBarPlan linkPlan = ActionRegistry::buildPlan(link(), config, false);
    EXPECT_EQ(find(linkPlan, "openLink")->payload, "https://example.com/docs");
    EXPECT_EQ(find(linkPlan, "search")->payload, "bing");
    EXPECT_EQ(find(linkPlan, "askAI")->payload, config.ai.askAI.targets.at(1).id);
    // Copy has nothing to carry: it works on the selection itself.
    EXPECT_EQ(find(linkPlan, "copy")->payload, std::nullopt);

    SelectionContext twoLinks = link();
    twoLinks.analysis.urls.push_back("https://example.org");
    const ActionBarPlan twoPlan = ActionRegistry::buildPlan(twoLinks, config, false);
    // With several links there is no single address to carry, so the payload stays empty and the
    // title gives the count instead.
    EXPECT_EQ(find(twoPlan, "openLink")->payload, std::nullopt);
    EXPECT_EQ(find(twoPlan, "openLink")->title, "Open 2 Links");

    const ActionBarPlan sentencePlan = ActionRegistry::buildPlan(sentence(), config, false);
    EXPECT_EQ(find(sentencePlan, "polish")->payload, "professional");
    EXPECT_EQ(find(sentencePlan, "polish")->modifierHint->label, "Copy Polished");

    EXPECT_EQ(find(ActionRegistry::buildPlan(arithmetic(), config, false), "math")->payload, "84");
    const auto swatch = find(ActionRegistry::buildPlan(colour(), config, false), "colorPreview");
    EXPECT_EQ(swatch->payload, "#FF5733");
    EXPECT_EQ(swatch->title, "#FF5733");

    // A predominantly Chinese text is translated into English. The language of the interface
    // changes only the wording, as the next check with the Chinese flag shows.
    EXPECT_EQ(find(ActionRegistry::buildPlan(chineseSentence(), config, false), "translate")->title,
              "To English");
    EXPECT_EQ(find(ActionRegistry::buildPlan(chineseSentence(), config, true), "translate")->title,
              "译为英文");
    EXPECT_EQ(find(ActionRegistry::buildPlan(sentence(), config, true), "translate")->title, "译为中文");

    // Into Spanish: the button says so, from the settings or from the caller that knows the text.
    AppConfig spanish = config;
    spanish.translate.targetLanguage = "es";
    EXPECT_EQ(find(ActionRegistry::buildPlan(sentence(), spanish, true), "translate")->title, "译为西班牙文");
    EXPECT_EQ(find(ActionRegistry::buildPlan(sentence(), spanish, false), "translate")->title, "To Spanish");
    // The setting does not apply to a Chinese text, which still goes to English although Spanish
    // is the target.
    EXPECT_EQ(find(ActionRegistry::buildPlan(chineseSentence(), spanish, true), "translate")->title,
              "译为英文");
    // The last argument names the language the caller has settled on and wins over the "es" of the
    // settings. The braces before it stand for the default availability, with everything on offer.
    EXPECT_EQ(find(ActionRegistry::buildPlan(sentence(), spanish, true, {}, "en"), "translate")->title,
              "译为英文")
        << "a Spanish text goes to the secondary language";
    // The preview has no text to judge, so its title follows the configured target.
    const auto preview = ActionRegistry::previewActions(spanish, true);
    EXPECT_EQ(std::ranges::find(preview, std::string("translate"), &ActionDescriptor::id)->title,
              "译为西班牙文");
}

TEST(ActionRegistryTest, ChineseTextsThroughoutAPlan) {
    SelectionContext twoLinks = link();
    twoLinks.analysis.urls.push_back("https://example.org");
    // The links are now part of running text, so translate, polish and textTransform come back,
    // and the emphasis on the link goes.
    twoLinks.analysis.isPureURLOrPath = false;
    const ActionBarPlan plan = ActionRegistry::buildPlan(twoLinks, AppConfig{}, true);
    std::vector<std::string> titles;
    for (const auto& d : plan.allActions()) {
        titles.push_back(d.shortTitle);
    }
    // The short titles are compared here, the first of which carries the number of links.
    EXPECT_EQ(titles, (std::vector<std::string>{"打开(2)", "拷贝", "搜索", "译为中文", "问AI", "润色", "提醒",
                                                "二维码", "转换"}));
    EXPECT_EQ(primaryIds(plan), Ids{});  // several links in running text: nothing emphasised
}

TEST(ActionRegistryTest, SpellingSuggestionsLeadAndKeepTheEmphasis) {
    SelectionContext context = arithmetic();
    context.isEditable = true;
    // Blanks around a suggestion are cut off, empty and repeated ones are skipped, and at most
    // three are kept. " their " becomes "their", the later "their" is a repeat, the empty text is
    // dropped, and "the" would be the fourth.
    context.spellingSuggestions = {" their ", "there", "their", "", "they're", "the"};
    const ActionBarPlan plan = ActionRegistry::buildPlan(context, AppConfig{}, false);
    const Ids all = allIds(plan);
    ASSERT_GE(all.size(), 4u);
    // Suggestions go ahead of the pinned math action as well, in the order they were given.
    EXPECT_EQ((Ids{all.begin(), all.begin() + 4}),
              (Ids{"spelling:their", "spelling:there", "spelling:they're", "math"}));
    // Only the first suggestion is emphasised, and it takes the emphasis from the sum, which would
    // have it otherwise.
    EXPECT_EQ(primaryIds(plan), Ids{"spelling:their"});
    EXPECT_EQ(find(plan, "spelling:their")->payload, "their");
    // The selection is editable, so the result can take its place, and the hint offers that.
    EXPECT_EQ(find(plan, "math")->modifierHint, (ActionModifierHint{"⌥", "Replace Selection"}));

    struct Case {
        std::string name;
        std::function<void(SelectionContext&, AppConfig&)> change;
    };
    // Each change alone has to remove all the suggestions. The last one switches off the first
    // entry of the default order, which is the one for spelling.
    const Case withoutSuggestions[] = {
        {"not editable", [](SelectionContext& c, AppConfig&) { c.isEditable = false; }},
        {"truncated", [](SelectionContext& c, AppConfig&) { c.analysis.isTruncatedForScanning = true; }},
        {"only blanks",
         [](SelectionContext& c, AppConfig&) {
             c.spellingSuggestions = {" ", "\n"};
         }},
        {"spelling off", [](SelectionContext&, AppConfig& a) { a.actionOrder.front().enabled = false; }},
    };
    for (const auto& c : withoutSuggestions) {
        SCOPED_TRACE(c.name);
        // Both the selection and the settings are fresh in each round, so the changes do not add
        // up.
        SelectionContext changed = context;
        AppConfig config;
        c.change(changed, config);
        const ActionBarPlan other = ActionRegistry::buildPlan(changed, config, false);
        for (const auto& id : allIds(other)) {
            EXPECT_FALSE(id.starts_with("spelling:")) << id;
        }
        // Without suggestions the usual emphasis returns (nothing for the truncated text).
        EXPECT_EQ(primaryIds(other), changed.analysis.isTruncatedForScanning ? Ids{} : Ids{"math"});
    }
}

TEST(ActionRegistryTest, CommandsPinTheTerminalAndWarnWhenDangerous) {
    // A command that contains a link, without the flag for a pure link. The link is offered and
    // gets its qrCode, but the emphasis goes to the command.
    SelectionContext curl = command();
    curl.analysis.urls = {"https://x.io/install.sh"};
    const ActionBarPlan plan = ActionRegistry::buildPlan(curl, AppConfig{}, false);
    // Pinned after the link and before the user's order; the link is not the whole text.
    EXPECT_EQ(allIds(plan), (Ids{"openLink", "terminal", "copy", "search", "askAI", "reminders", "qrCode",
                                 "textTransform"}));
    EXPECT_EQ(primaryIds(plan), Ids{"terminal"});

    SelectionContext dangerous = command();
    dangerous.analysis.isDangerousCommand = true;
    dangerous.analysis.dangerousCommandReason = "recursive delete";
    AppConfig config;
    // A terminal other than the default, so that its name in the title and tooltips must come from
    // the settings.
    config.terminal.app = TerminalApp::warp;
    const auto warned = find(ActionRegistry::buildPlan(dangerous, config, false), "terminal");
    ASSERT_TRUE(warned);
    EXPECT_TRUE(warned->requiresConfirmation);
    EXPECT_EQ(warned->tooltip, "Dangerous command requires confirmation (recursive delete)");
    EXPECT_EQ(warned->title, "Warp");

    // Without a reason to quote, the tooltip names the chosen terminal instead. Confirmation is
    // still asked for.
    dangerous.analysis.dangerousCommandReason.reset();
    EXPECT_EQ(find(ActionRegistry::buildPlan(dangerous, config, false), "terminal")->tooltip,
              "Dangerous command requires confirmation before running in Warp");

    // With confirmation switched off the command still counts as dangerous, but both the flag and
    // the warning in the tooltip go, and the ordinary tooltip returns.
    config.terminal.confirmDangerousCommands = false;
    const auto unconfirmed = find(ActionRegistry::buildPlan(dangerous, config, false), "terminal");
    EXPECT_FALSE(unconfirmed->requiresConfirmation);
    EXPECT_EQ(unconfirmed->tooltip, "Run selected text in Warp");
}

TEST(ActionRegistryTest, TerminalDependsOnLinesCommandAndSettings) {
    struct Case {
        std::string name;
        std::int64_t lines;
        bool likelyCommand;
        bool showOnlyForCommands;
        bool truncated;
        Ids want;  // ids in order
        Ids emphasised;
    };
    // Five lines are the most a terminal action accepts; the sixth removes it even for a command
    // and with the setting open to any text. A command puts the terminal first with the emphasis.
    // Other text, if allowed at all, gets it at its place in the user's order, between polish and
    // reminders, without emphasis. A truncated text loses it in any case.
    const Case cases[] = {
        {"command",
         1,
         true,
         true,
         false,
         {"terminal", "copy", "search", "askAI", "reminders", "textTransform"},
         {"terminal"}},
        {"five lines",
         5,
         true,
         true,
         false,
         {"terminal", "copy", "search", "askAI", "reminders", "textTransform"},
         {"terminal"}},
        {"six lines", 6, true, false, false, {"copy", "search", "askAI", "reminders", "textTransform"}, {}},
        {"sentence, any text",
         1,
         false,
         false,
         false,
         {"copy", "search", "translate", "askAI", "polish", "terminal", "reminders", "textTransform"},
         {}},
        {"sentence, commands only",
         1,
         false,
         true,
         false,
         {"copy", "search", "translate", "askAI", "polish", "reminders", "textTransform"},
         {}},
        {"truncated command", 1, true, false, true, {"copy", "search", "reminders"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionContext context = sentence();
        // The text stays the same sentence throughout. Only the analysis changes, so the registry
        // has to go by these fields and not by counting lines itself.
        context.analysis.lineCount = c.lines;
        context.analysis.isLikelyCommand = c.likelyCommand;
        context.analysis.isTruncatedForScanning = c.truncated;
        AppConfig config;
        config.terminal.showOnlyForCommands = c.showOnlyForCommands;
        config.maxVisibleActions = 20;
        const ActionBarPlan plan = ActionRegistry::buildPlan(context, config, false);
        EXPECT_EQ(allIds(plan), c.want);
        EXPECT_EQ(primaryIds(plan), c.emphasised);
    }
}

// Every kind of the user's order against the conditions of its gate, one kind enabled at a time.
TEST(ActionRegistryTest, GatesOfTheUserOrderedKinds) {
    using Change = std::function<void(SelectionContext&, AppConfig&)>;
    // Changes made to the neutral sentence. Each sets only what its gate looks at, so a row can be
    // read as the sentence plus that one fact.
    const Change none = [](SelectionContext&, AppConfig&) {};
    const Change editable = [](SelectionContext& c, AppConfig&) { c.isEditable = true; };
    const Change truncated = [](SelectionContext& c, AppConfig&) {
        c.analysis.isTruncatedForScanning = true;
    };
    // The pair around the limit: 1000 characters are still accepted by search and qrCode, 1001 are
    // not.
    const Change long1001 = [](SelectionContext& c, AppConfig&) { c.analysis.characterCount = 1001; };
    const Change long1000 = [](SelectionContext& c, AppConfig&) { c.analysis.characterCount = 1000; };
    const Change withLink = [](SelectionContext& c, AppConfig&) { c.analysis.urls = {"https://a.io"}; };
    const Change withDomain = [](SelectionContext& c, AppConfig&) {
        c.analysis.detectedDomainsOrIPs = {"a.io", "b.io"};
    };
    const Change ruvoOn = [](SelectionContext&, AppConfig& a) { a.ecosystem.enableRuvoAction = true; };
    const Change pallidoOn = [](SelectionContext&, AppConfig& a) {
        a.ecosystem.enablePallidoAction = true;
        a.ecosystem.pallidoBaseURL = "https://media.example";
    };
    // Applies the changes from left to right, so the second can overwrite what the first set, as
    // the blank address does. The two are captured by value because the returned function outlives
    // the parameters.
    auto both = [](Change first, Change second) {
        return Change([=](SelectionContext& c, AppConfig& a) {
            first(c, a);
            second(c, a);
        });
    };
    struct Case {
        std::string name;
        ActionKind kind;
        Change change;
        bool offered;
    };
    // Most kinds have a row that offers them and one for each condition that takes them away. The
    // truncated rows part the kinds: copy, search and reminders remain, while translate, askAI,
    // polish, dictionary and qrCode go.
    const Case cases[] = {
        {"cut, read-only", ActionKind::cut, none, false},
        {"cut, editable", ActionKind::cut, editable, true},
        {"copy", ActionKind::copy, truncated, true},
        {"paste, read-only", ActionKind::paste, none, false},
        {"paste, editable with clipboard", ActionKind::paste,
         [](SelectionContext& c, AppConfig&) {
             c.isEditable = true;
             c.hasClipboardText = true;
         },
         true},
        {"paste, editable without clipboard", ActionKind::paste, editable, false},
        {"translate", ActionKind::translate, none, true},
        {"translate, truncated", ActionKind::translate, truncated, false},
        {"translate, pure link", ActionKind::translate,
         [](SelectionContext& c, AppConfig&) { c.analysis.isPureURLOrPath = true; }, false},
        {"translate, command", ActionKind::translate,
         [](SelectionContext& c, AppConfig&) { c.analysis.isLikelyCommand = true; }, false},
        {"translate, colour", ActionKind::translate,
         [](SelectionContext& c, AppConfig&) {
             c.analysis.detectedColor = DetectedColor{"#000000", 0, 0, 0};
         },
         false},
        {"translate, sum", ActionKind::translate,
         [](SelectionContext& c, AppConfig&) {
             c.analysis.mathResult = MathEvaluation{"1+1", "2", 2};
         },
         false},
        {"askAI", ActionKind::askAI, long1001, true},
        {"askAI, truncated", ActionKind::askAI, truncated, false},
        {"polish", ActionKind::polish, none, true},
        {"polish, truncated", ActionKind::polish, truncated, false},
        {"search, 1000 characters", ActionKind::search, long1000, true},
        {"search, 1001 characters", ActionKind::search, long1001, false},
        {"search, truncated", ActionKind::search, truncated, true},
        {"reminders", ActionKind::reminders, truncated, true},
        {"dictionary, no definition", ActionKind::dictionary, none, false},
        {"dictionary", ActionKind::dictionary,
         [](SelectionContext& c, AppConfig&) { c.hasDictionaryDefinition = true; }, true},
        {"dictionary, truncated", ActionKind::dictionary,
         [](SelectionContext& c, AppConfig&) {
             c.hasDictionaryDefinition = true;
             c.analysis.isTruncatedForScanning = true;
         },
         false},
        {"qrCode, no link", ActionKind::qrCode, none, false},
        {"qrCode, link", ActionKind::qrCode, withLink, true},
        {"qrCode, link in 1000 characters", ActionKind::qrCode, both(withLink, long1000), true},
        {"qrCode, link in 1001 characters", ActionKind::qrCode, both(withLink, long1001), false},
        {"qrCode, truncated", ActionKind::qrCode, both(withLink, truncated), false},
        {"textTransform", ActionKind::textTransform, none, true},
        {"textTransform, command", ActionKind::textTransform,
         [](SelectionContext& c, AppConfig&) { c.analysis.isLikelyCommand = true; }, true},
        {"textTransform, pure path", ActionKind::textTransform,
         [](SelectionContext& c, AppConfig&) { c.analysis.isPureURLOrPath = true; }, false},
        {"textTransform, sum", ActionKind::textTransform,
         [](SelectionContext& c, AppConfig&) {
             c.analysis.mathResult = MathEvaluation{"1+1", "2", 2};
         },
         false},
        {"ruvoRule, switched off", ActionKind::ruvoRule, withDomain, false},
        {"ruvoRule, no domain", ActionKind::ruvoRule, ruvoOn, false},
        {"ruvoRule", ActionKind::ruvoRule, both(ruvoOn, withDomain), true},
        {"pallidoSearch, switched off", ActionKind::pallidoSearch, none, false},
        {"pallidoSearch", ActionKind::pallidoSearch, pallidoOn, true},
        {"pallidoSearch, blank address", ActionKind::pallidoSearch,
         both(pallidoOn,
              [](SelectionContext&, AppConfig& a) { a.ecosystem.pallidoBaseURL = " \n\xE3\x80\x80"; }),
         false},
        {"pallidoSearch, truncated", ActionKind::pallidoSearch, both(pallidoOn, truncated), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionContext context = sentence();
        // With just one kind in the order the plan is either that id or nothing. The rows with a
        // link get no openLink, because that kind is not in the order and so not enabled.
        AppConfig config = orderOf({c.kind});
        c.change(context, config);
        const ActionBarPlan plan = ActionRegistry::buildPlan(context, config, false);
        // The id of a built-in action is the raw value of its kind, which is why the expectation
        // can be derived from the row.
        EXPECT_EQ(allIds(plan), c.offered ? Ids{std::string(rawValue(c.kind))} : Ids{});
        EXPECT_EQ(primaryIds(plan), Ids{});
    }
}

TEST(ActionRegistryTest, RuvoCarriesTheFirstDomain) {
    SelectionContext context = sentence();
    context.analysis.detectedDomainsOrIPs = {"10.0.0.1", "example.com"};
    AppConfig config = orderOf({ActionKind::ruvoRule});
    config.ecosystem.enableRuvoAction = true;
    const ActionBarPlan plan = ActionRegistry::buildPlan(context, config, false);
    ASSERT_TRUE(find(plan, "ruvoRule"));
    // The first in the order of detection is taken, an address in numbers just as well as a name.
    EXPECT_EQ(find(plan, "ruvoRule")->payload, "10.0.0.1");
}

TEST(ActionRegistryTest, LettersDecideTranslateAndPolish) {
    struct Case {
        std::string text;
        bool hasLetters;
    };
    // Two ASCII letters are enough, next to each other or not, while a single one is not. One
    // letter outside ASCII suffices, whatever its script. Digits, punctuation and symbols such as
    // stars do not count.
    const Case cases[] = {
        {"12 + 3 = a!", false},  // a single ASCII letter
        {"1a2b", true},          // two, not adjacent
        {"2024-01-15 12:00", false},
        {"é", true},
        {"ü1", true},
        {"あ", true},
        {"한", true},
        {"中", true},
        {"\xE3\x90\x80", true},  // U+3400, extension A
        {"Ω", true},             // Greek is alphabetic
        {"★☆ 123 !!!", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SelectionContext context = selection(c.text, plainAnalysis(c.text));
        AppConfig config = orderOf({ActionKind::translate, ActionKind::polish});
        // Switches off the length rule, otherwise these short texts would be refused polish for
        // their length and the letters would not be tested.
        config.ai.polish.onlyShowForLongText = false;
        const ActionBarPlan plan = ActionRegistry::buildPlan(context, config, false);
        EXPECT_EQ(allIds(plan), c.hasLetters ? (Ids{"translate", "polish"}) : Ids{});
    }
}

TEST(ActionRegistryTest, PolishLengthThreshold) {
    struct Case {
        bool onlyLong;
        std::int64_t minimum;
        std::int64_t characters;
        bool offered;
    };
    // The minimum is included: 20 characters pass a limit of 20 and 19 do not. Zero or a negative
    // limit lets a single character through. Without the long-text rule the limit is ignored, so 2
    // characters pass despite 50.
    const Case cases[] = {
        {true, 20, 20, true}, {true, 20, 19, false}, {true, 0, 1, true},       {true, -5, 1, true},
        {true, 1, 1, true},   {false, 50, 2, true},  {true, 1000, 999, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minimum << " " << c.characters);
        SelectionContext context = sentence();
        // Only the count in the analysis changes; the sentence itself keeps its 44 characters. The
        // gate has to use the stored count.
        context.analysis.characterCount = c.characters;
        AppConfig config = orderOf({ActionKind::polish});
        config.ai.polish.onlyShowForLongText = c.onlyLong;
        config.ai.polish.minCharacterCount = c.minimum;
        EXPECT_EQ(allIds(ActionRegistry::buildPlan(context, config, false)),
                  c.offered ? Ids{"polish"} : Ids{});
    }
}

TEST(ActionRegistryTest, TruncatedTextKeepsLinksAndPathsOnly) {
    SelectionContext context = sentence();
    context.isEditable = true;
    context.hasClipboardText = true;
    context.hasDictionaryDefinition = true;
    context.spellingSuggestions = {"word"};
    TextAnalysis& a = context.analysis;
    // Everything else here is set so that it would add an action of its own to a complete text.
    // What is missing below is therefore missing because of this flag: suggestions, sum, colour,
    // terminal, dictionary, translate, askAI, polish, qrCode and textTransform.
    a.isTruncatedForScanning = true;
    a.urls = {"https://a.io"};
    a.filePaths = {"/tmp"};
    a.mathResult = MathEvaluation{"1+1", "2", 2};
    a.detectedColor = DetectedColor{"#000000", 0, 0, 0};
    a.isLikelyCommand = true;
    AppConfig config;
    // Large enough to hold the whole plan, with the terminal open to any text, so neither setting
    // explains a missing action.
    config.maxVisibleActions = 30;
    config.terminal.showOnlyForCommands = false;
    EXPECT_EQ(allIds(ActionRegistry::buildPlan(context, config, false)),
              (Ids{"openLink", "revealInFinder", "cut", "copy", "paste", "search", "reminders"}));
}

TEST(ActionRegistryTest, EmphasisFollowsTheFixedPreference) {
    struct Case {
        std::string name;
        std::function<void(SelectionContext&, AppConfig&)> change;
        Ids emphasised;
    };
    // Switches a kind off but leaves its entry in the order, as a user would in the settings.
    auto disable = [](AppConfig& config, ActionKind kind) {
        for (auto& entry : config.actionOrder) {
            if (entry.id == kind) {
                entry.enabled = false;
            }
        }
    };
    // Together the rows show the order of preference: sum, colour, a pure link, a pure path, a
    // command. A kind that is switched off hands the emphasis to the next one that applies. A link
    // within running text gets none.
    const Case cases[] = {
        {"sum beats colour",
         [](SelectionContext& c, AppConfig&) {
             c.analysis.mathResult = MathEvaluation{"1+1", "2", 2};
             c.analysis.detectedColor = DetectedColor{"#000000", 0, 0, 0};
         },
         {"math"}},
        {"colour when the sum is off",
         [&](SelectionContext& c, AppConfig& a) {
             c.analysis.mathResult = MathEvaluation{"1+1", "2", 2};
             c.analysis.detectedColor = DetectedColor{"#000000", 0, 0, 0};
             disable(a, ActionKind::math);
         },
         {"colorPreview"}},
        {"link in running text is not emphasised",
         [](SelectionContext& c, AppConfig&) { c.analysis.urls = {"https://a.io"}; },
         {}},
        {"pure link",
         [](SelectionContext& c, AppConfig&) {
             c.analysis.urls = {"https://a.io"};
             c.analysis.isPureURLOrPath = true;
         },
         {"openLink"}},
        {"pure path with links switched off",
         [&](SelectionContext& c, AppConfig& a) {
             c.analysis.urls = {"file:///tmp"};
             c.analysis.filePaths = {"/tmp"};
             c.analysis.isPureURLOrPath = true;
             disable(a, ActionKind::openLink);
         },
         {"revealInFinder"}},
        {"pure link switched off, no path",
         [&](SelectionContext& c, AppConfig& a) {
             c.analysis.urls = {"https://a.io"};
             c.analysis.isPureURLOrPath = true;
             disable(a, ActionKind::openLink);
         },
         {}},
        {"pure link beats command",
         [](SelectionContext& c, AppConfig&) {
             c.analysis.urls = {"https://a.io"};
             c.analysis.isPureURLOrPath = true;
             c.analysis.isLikelyCommand = true;
         },
         {"openLink"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SelectionContext context = sentence();
        AppConfig config;
        c.change(context, config);
        EXPECT_EQ(primaryIds(ActionRegistry::buildPlan(context, config, false)), c.emphasised);
    }
}

TEST(ActionRegistryTest, SplitsAtTheVisibleCount) {
    struct Case {
        std::int64_t maxVisible;
        int descriptors;
        std::size_t primary;
        std::size_t overflow;
    };
    // A visible count below three is raised to three, so 2, 0 and -7 all show three: with -7 and
    // four actions the split is 3 and 1. When there are fewer actions than places, all of them are
    // visible and the overflow is empty.
    const Case cases[] = {
        {4, 6, 4, 2}, {4, 3, 3, 0}, {2, 6, 3, 3}, {0, 6, 3, 3},   {-7, 4, 3, 1},
        {3, 3, 3, 0}, {5, 5, 5, 0}, {5, 6, 5, 1}, {100, 6, 6, 0}, {4, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maxVisible << " of " << c.descriptors);
        // No built-in action is left, so the plan holds exactly the custom actions added below,
        // and their number can be chosen freely.
        AppConfig config = orderOf({});
        config.maxVisibleActions = c.maxVisible;
        Ids want;
        for (int i = 0; i < c.descriptors; ++i) {
            config.customActions.push_back(customAction(std::to_string(i), CustomActionMatchKind::any));
            want.push_back("custom:" + std::to_string(i));
        }
        const ActionBarPlan plan = ActionRegistry::buildPlan(sentence(), config, false);
        EXPECT_EQ(plan.primaryActions.size(), c.primary);
        EXPECT_EQ(plan.overflowActions.size(), c.overflow);
        // Cutting the list neither drops nor reorders anything, wherever the cut falls.
        EXPECT_EQ(allIds(plan), want);
    }
}

TEST(ActionRegistryTest, EmphasisKeepsItsFlagInTheOverflow) {
    // The first terminal entry is off, so nothing pins the terminal; a later enabled entry still places
    // it at its own position, past the visible three.
    AppConfig config = orderOf({ActionKind::copy, ActionKind::search, ActionKind::askAI,
                                ActionKind::reminders, ActionKind::terminal});
    // Now the order holds two terminal entries, first a disabled and last an enabled one.
    config.actionOrder.insert(config.actionOrder.begin(), {ActionKind::terminal, false});
    config.maxVisibleActions = 3;
    const ActionBarPlan plan = ActionRegistry::buildPlan(command(), config, false);
    EXPECT_EQ(idsOf(plan.primaryActions), (Ids{"copy", "search", "askAI"}));
    EXPECT_EQ(idsOf(plan.overflowActions), (Ids{"reminders", "terminal"}));
    // Emphasis is decided for the plan as a whole and not per part, so the flag stays on an action
    // that is not visible.
    EXPECT_TRUE(plan.overflowActions.back().isPrimary);
    EXPECT_EQ(primaryIds(plan), Ids{"terminal"});
}

TEST(ActionRegistryTest, DuplicateOrderEntriesGiveOneDescriptor) {
    // The first place counts; the second copy entry adds nothing, so search stays behind it.
    AppConfig config = orderOf({ActionKind::copy, ActionKind::search, ActionKind::copy});
    EXPECT_EQ(allIds(ActionRegistry::buildPlan(sentence(), config, false)), (Ids{"copy", "search"}));

    // The user's order never places kinds that only stages before it may add.
    AppConfig reordered = orderOf({ActionKind::copy, ActionKind::openLink, ActionKind::custom});
    SelectionContext withLink = sentence();
    withLink.analysis.urls = {"https://a.io"};
    // The openLink entry stands after copy but comes out first: an entry of such a kind only
    // switches it on, and its place is fixed. The custom entry adds nothing, as there are no
    // custom actions in the settings.
    EXPECT_EQ(allIds(ActionRegistry::buildPlan(withLink, reordered, false)), (Ids{"openLink", "copy"}));
}

TEST(ActionRegistryTest, CustomActionsMatchTheirKind) {
    // The link and file kinds are included so that their fixed places can be seen. The terminal is
    // not, so commands are matched here by the custom action alone.
    AppConfig config = orderOf({ActionKind::openLink, ActionKind::revealInFileManager, ActionKind::copy});
    config.maxVisibleActions = 20;
    // One action for each kind of match and a disabled one that would match anything. Matching
    // ones come out in this order, after the built-in actions.
    config.customActions = {
        customAction("any", CustomActionMatchKind::any),
        customAction("url", CustomActionMatchKind::url),
        customAction("domain", CustomActionMatchKind::domainOrIP),
        customAction("path", CustomActionMatchKind::path),
        customAction("command", CustomActionMatchKind::command),
        customAction("off", CustomActionMatchKind::any, false),
    };
    struct Case {
        std::string name;
        SelectionContext context;
        Ids want;
    };
    SelectionContext longCommand = command();
    // More lines than the terminal action accepts. That limit does not apply to custom actions, so
    // the one for commands still matches.
    longCommand.analysis.lineCount = 8;
    SelectionContext truncated = sentence();
    truncated.analysis.isTruncatedForScanning = true;
    // The link also matches the action for domains, because its analysis lists the domain too. A
    // truncated text still gets the action that matches anything.
    const Case cases[] = {
        {"sentence", sentence(), {"copy", "custom:any"}},
        {"link", link(), {"openLink", "copy", "custom:any", "custom:url", "custom:domain"}},
        {"path", path(), {"revealInFinder", "copy", "custom:any", "custom:path"}},
        {"eight-line command", longCommand, {"copy", "custom:any", "custom:command"}},
        {"truncated", truncated, {"copy", "custom:any"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allIds(ActionRegistry::buildPlan(c.context, config, false)), c.want);
    }

    // The custom entry of the order is not consulted; an empty order leaves only custom actions.
    AppConfig customOff = orderOf({});
    // Disabling this entry does not hide the custom actions; each of them has its own enabled flag
    // for that.
    customOff.actionOrder.push_back({ActionKind::custom, false});
    customOff.customActions = {customAction("any", CustomActionMatchKind::any)};
    EXPECT_EQ(allIds(ActionRegistry::buildPlan(sentence(), customOff, false)), Ids{"custom:any"});
    EXPECT_TRUE(ActionRegistry::buildPlan(sentence(), orderOf({}), false).isEmpty());
}

TEST(ActionRegistryTest, ActionsWhoseBackendIsMissingAreNeverOffered) {
    AppConfig config;
    // Three actions that match any text and differ only in how they are run, so a missing one can
    // only be explained by its backend.
    CustomActionConfig script = customAction("script", CustomActionMatchKind::any);
    script.executionKind = CustomActionExecutionKind::appleScript;
    CustomActionConfig shortcut = customAction("shortcut", CustomActionMatchKind::any);
    shortcut.executionKind = CustomActionExecutionKind::shortcut;
    CustomActionConfig shell = customAction("shell", CustomActionMatchKind::any);
    shell.executionKind = CustomActionExecutionKind::shell;
    config.customActions = {script, shortcut, shell};
    // Compared again at the end: actions that are not offered stay in the user's settings, ready
    // for a system that can run them.
    const AppConfig kept = config;
    struct Case {
        std::string name;
        ActionAvailability availability;
        Ids plan;
        Ids previewTail;
    };
    // A default availability offers everything, so only what is missing has to be switched off.
    // The shell has no switch here and stays in each plan.
    ActionAvailability linuxWithoutTasks;
    linuxWithoutTasks.reminders = false;
    linuxWithoutTasks.appleScript = false;
    linuxWithoutTasks.shortcuts = false;
    ActionAvailability linuxWithTasks = linuxWithoutTasks;
    linuxWithTasks.reminders = true;
    // The previewTail column also sets how many ids of the preview are compared, so its length
    // matters as much as its contents.
    const Case cases[] = {
        {"everything",
         {},
         {"copy", "search", "translate", "askAI", "reminders", "textTransform", "custom:script",
          "custom:shortcut", "custom:shell"},
         {"reminders", "dictionary", "qrCode", "textTransform", "custom:script", "custom:shortcut",
          "custom:shell"}},
        // The next button moves up into the place the missing one left.
        {"no task lists, no scripts",
         linuxWithoutTasks,
         {"copy", "search", "translate", "askAI", "textTransform", "custom:shell"},
         {"dictionary", "qrCode", "textTransform", "custom:shell"}},
        {"task lists, no scripts",
         linuxWithTasks,
         {"copy", "search", "translate", "askAI", "reminders", "textTransform", "custom:shell"},
         {"reminders", "dictionary", "qrCode", "textTransform", "custom:shell"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ActionBarPlan plan = ActionRegistry::buildPlan(word(), config, false, c.availability);
        EXPECT_EQ(allIds(plan), c.plan);
        // Each row fills all five visible places. When reminders are missing, textTransform moves
        // up from the overflow into the fifth place.
        EXPECT_EQ(plan.primaryActions.size(), 5u);
        Ids preview = idsOf(ActionRegistry::previewActions(config, false, c.availability));
        // Keeps only the last ids, as many as the row expects. The preview has to be at least that
        // long, otherwise the iterator would lie before its beginning.
        preview.erase(preview.begin(), preview.end() - static_cast<std::ptrdiff_t>(c.previewTail.size()));
        EXPECT_EQ(preview, c.previewTail);
    }
    EXPECT_EQ(config, kept);
}

TEST(ActionRegistryTest, PreviewListsEnabledKindsThenCustomActions) {
    AppConfig config;
    config.customActions = {customAction("a", CustomActionMatchKind::url),
                            customAction("off", CustomActionMatchKind::any, false),
                            customAction("b", CustomActionMatchKind::command)};
    // Without a selection no gate and no match is applied, so actions for links, sums and commands
    // appear side by side. Only disabled entries are left out, such as the custom action "off".
    const auto preview = ActionRegistry::previewActions(config, false);
    EXPECT_EQ(idsOf(preview),
              (Ids{"spelling", "math", "colorPreview", "openLink", "revealInFinder", "cut", "copy", "paste",
                   "search", "translate", "askAI", "polish", "terminal", "reminders", "dictionary", "qrCode",
                   "textTransform", "custom:a", "custom:b"}));
    for (const auto& d : preview) {
        EXPECT_FALSE(d.isPrimary) << d.id;
    }
    // Real suggestions need a text, so one fixed descriptor stands for all of them. The positions
    // used from here on follow the id list above, for example 9 for translate and 11 for polish.
    EXPECT_EQ(preview[0], ActionTitles::fixed(ActionTitles::FixedAction::spellingPreview, false));
    EXPECT_EQ(preview[1].shortTitle, "Math");
    EXPECT_EQ(preview[2].title, "Color Peek");
    EXPECT_EQ(preview[9].title, "Translate");
    EXPECT_EQ(preview[11].modifierHint, (ActionModifierHint{"⌥", "Polish & Replace"}));  // as if editable

    // Keeps the order given here, drops the repeated ruvoRule and the disabled copy, and adds
    // nothing for the custom entry because there are no custom actions. ruvoRule and pallidoSearch
    // are listed although their switches are at the defaults, under which a plan does not offer
    // them.
    AppConfig sparse = orderOf({ActionKind::ruvoRule, ActionKind::terminal, ActionKind::pallidoSearch,
                                ActionKind::custom, ActionKind::ruvoRule});
    sparse.actionOrder.push_back({ActionKind::copy, false});
    const auto few = ActionRegistry::previewActions(sparse, true);
    EXPECT_EQ(idsOf(few), (Ids{"ruvoRule", "terminal", "pallidoSearch"}));
    // The payload would be a domain found in the selection, and a preview has none.
    EXPECT_EQ(few[0].payload, std::nullopt);
    EXPECT_EQ(few[0].title, "加入 Ruvo 规则");
    // There is no command to judge, so the preview asks for no confirmation and shows the ordinary
    // tooltip.
    EXPECT_FALSE(few[1].requiresConfirmation);
    EXPECT_EQ(few[1].tooltip, "在终端中执行选中命令");
}

}  // namespace
}  // namespace glimmet
