/*
 * Checks which entries the palette offers for a query or a selection, and what each shows and
 * executes. The tests build a selection, a configuration and an action plan with the small
 * helpers, pass them to the candidate functions and compare identifiers first, then the fields of
 * single entries. Order counts as much as content: plan actions come before the QR code, the
 * statistics and the other generated entries. The state is local to each test, and helpers that
 * return pointers refer into the list they were given, so that list must outlive its lookups.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/TextStatistics.h"
#include "core/palette/PaletteCandidates.h"

namespace glimmet {
namespace {

using namespace ActionPaletteEngine;
using Category = PaletteItem::Category;
using Payload = PaletteItem::ExecutionPayload;

// Keeps the list order and any duplicates, so comparing the result checks position and repetition
// as well as presence.
std::vector<std::string> ids(const std::vector<PaletteItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        out.push_back(item.id);
    }
    return out;
}

// Returns the first entry with that identifier, or null when there is none. The pointer refers
// into the caller's vector: it dangles once that vector is reassigned or destroyed, so read
// through it before the list is built again.
const PaletteItem* find(const std::vector<PaletteItem>& items, std::string_view id) {
    const auto it =
        std::find_if(items.begin(), items.end(), [&](const PaletteItem& i) { return i.id == id; });
    return it == items.end() ? nullptr : &*it;
}

// The prefix decides what is counted. "polish:" matches the generated style entries alone, while
// "polish" also matches an action of the plan whose identifier is just that word.
std::vector<std::string> idsStartingWith(const std::vector<PaletteItem>& items, std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        if (item.id.starts_with(prefix)) {
            out.push_back(item.id);
        }
    }
    return out;
}

// Fills the analysis by hand instead of running an analyser: the trimmed text is the text as
// given, white space included, and the character count is its length in bytes. The two agree with
// real values only for unpadded ASCII, so tests that depend on trimming or counting overwrite
// these fields themselves.
SelectionContext selection(std::string text, bool isEditable = false) {
    SelectionContext context;
    context.text = text;
    context.isEditable = isEditable;
    context.analysis.trimmedText = std::string(text);
    context.analysis.characterCount = static_cast<std::int64_t>(text.size());
    return context;
}

// Three engines and three targets: the first of each active, the second disabled.
AppConfig smallConfig() {
    // Starts from the defaults, so a setting that is not overwritten below follows whatever the
    // defaults are. Tests that name exact entries rely on the overwritten ones.
    AppConfig config = AppConfig::defaultConfig();
    config.searchEngines = {{"google", "Google", "https://g/?q=***", true},
                            {"github", "GitHub", "https://gh/?q=***", false},
                            {"kagi", "Kagi", "https://k/?q=***", true}};
    config.activeSearchEngineID = "google";
    AskAITargetConfig claude;
    claude.id = "claude";
    claude.name = "Claude";
    // Copied from the first target, so this one differs in identifier and enabled flag alone; its
    // absence from a list then follows from one of those two.
    AskAITargetConfig off = claude;
    off.id = "off";
    off.enabled = false;
    AskAITargetConfig kimi = claude;
    kimi.id = "kimi";
    kimi.name = "Kimi";
    config.ai.askAI.targets = {claude, off, kimi};
    config.ai.askAI.activeTargetID = "claude";
    // The default style gets no entry of its own, which is why the expected style lists hold five
    // names and lack the concise one.
    config.ai.polish.defaultStyle = PolishStyle::concise;
    return config;
}

// An empty identifier becomes the raw value of the kind, as plan actions are usually named here.
// The fixed "Title", "icon" and "Tip" act as markers: an entry showing them took its texts from
// the plan, not from the palette's own wording.
ActionDescriptor descriptor(ActionKind kind, std::string id = {}) {
    return ActionDescriptor(id.empty() ? std::string(rawValue(kind)) : id, kind, "Title", std::nullopt,
                            "icon", false, "Tip");
}

// An arithmetic result can replace the original only when there is a context and its field is
// editable; a colour entry never can in these cases, even in an editable field. An ordinary word
// such as "copy" yields no entry.
TEST(PaletteCandidatesTest, InstantArithmeticAndColourEntries) {
    const DetectedColor orange{"#ff8800", 255, 136, 0};
    struct Case {
        std::string query;
        std::optional<DetectedColor> color;
        std::optional<SelectionContext> context;
        std::vector<std::string> wantIDs;
        bool wantReplace;
    };
    const Case cases[] = {
        {"2+3*4", std::nullopt, std::nullopt, {"instant.math"}, false},
        {"2+3*4", std::nullopt, selection("x", true), {"instant.math"}, true},
        {"2+3*4", std::nullopt, selection("x", false), {"instant.math"}, false},
        {"#ff8800", orange, selection("x", true), {"instant.color"}, false},
        {"copy", std::nullopt, std::nullopt, {}, false},
    };
    for (const auto& c : cases) {
        const auto items = instantItems(c.query, c.color, c.context, false);
        ASSERT_EQ(ids(items), c.wantIDs) << c.query;
        // The last case expects an empty list, so the first element may be read only after this
        // check.
        if (!items.empty()) {
            EXPECT_EQ(items[0].category, Category::instant);
            EXPECT_EQ(items[0].canReplaceOriginal, c.wantReplace) << c.query;
        }
    }

    // Precedence matters in the expected value: 3*4 is taken first, giving 2+12 = 14, where
    // working from left to right would give 20.
    const auto math = instantItems("2+3*4", std::nullopt, std::nullopt, false).at(0);
    EXPECT_EQ(math.title, "= 14");
    EXPECT_EQ(math.subtitle, "Calculate: 2+3*4 (Return to copy)");
    EXPECT_EQ(math.systemImage, "equal.circle.fill");
    EXPECT_EQ(math.badgeText, "Math");
    EXPECT_EQ(math.swatchColor, std::nullopt);
    EXPECT_EQ(math.execution, (Payload{Payload::copyValue{"14", "14"}}));
    EXPECT_EQ(math.searchKeywords, "math calc calculate 计算");
    const auto mathZh = instantItems("2+3*4", std::nullopt, std::nullopt, true).at(0);
    EXPECT_EQ(mathZh.subtitle, "即时计算：2+3*4（回车复制结果）");
    EXPECT_EQ(mathZh.badgeText, "计算");

    // The query and the detected colour carry lower-case digits, yet the title is expected in
    // upper case, while the payload must keep the colour as it was detected.
    const auto color = instantItems("#ff8800", orange, std::nullopt, true).at(0);
    EXPECT_EQ(color.title, "#FF8800");
    EXPECT_EQ(color.subtitle, orange.rgbString() + " · " + orange.hslString());
    EXPECT_EQ(color.badgeText, "色值");
    EXPECT_EQ(color.swatchColor, orange);
    EXPECT_EQ(color.systemImage, "paintpalette.fill");
    EXPECT_EQ(color.searchKeywords, "color hex rgb hsl 颜色 色值");
    EXPECT_EQ(instantItems("#ff8800", orange, std::nullopt, false).at(0).badgeText, "Color");
    EXPECT_EQ(color.execution, (Payload{Payload::showColor{orange}}));

    // Both at once: arithmetic first.
    EXPECT_EQ(ids(instantItems("2+3", orange, std::nullopt, false)),
              (std::vector<std::string>{"instant.math", "instant.color"}));
}

// Four conditions must hold together for the paste entry: a context, no selected text, an editable
// field and text on the clipboard. Each negative case breaks one of them, and the white-space case
// shows that " \n\t" counts as no selection.
TEST(PaletteCandidatesTest, WithoutASelectionOnlyAnEditableFieldWithClipboardTextGetsPaste) {
    struct Case {
        std::optional<std::string> text;  // no context when absent
        bool isEditable;
        bool hasClipboardText;
        bool wantPaste;
    };
    const Case cases[] = {
        {std::nullopt, true, true, false}, {"", true, true, true},   {" \n\t", true, true, true},
        {"", true, false, false},          {"", false, true, false},
    };
    for (const auto& c : cases) {
        // Stays empty when the case has no text, so the editable and clipboard flags of that first
        // case never reach the function: without a context there is nothing to paste into.
        std::optional<SelectionContext> context;
        if (c.text) {
            context = selection(*c.text, c.isEditable);
            context->hasClipboardText = c.hasClipboardText;
        }
        EXPECT_FALSE(hasSelection(context));
        EXPECT_EQ(noSelectionCandidates(context, false).size(), c.wantPaste ? 1U : 0U);
    }
    // White space around a letter does not cancel the selection; only text that is blank
    // throughout counts as none.
    EXPECT_TRUE(hasSelection(selection(" a ")));

    SelectionContext editable = selection("", true);
    editable.hasClipboardText = true;
    const PaletteItem paste = noSelectionCandidates(editable, true).at(0);
    EXPECT_EQ(paste.id, "paste");
    EXPECT_EQ(paste.category, Category::contextual);
    EXPECT_EQ(paste.title, "粘贴");
    EXPECT_EQ(paste.subtitle, "粘贴剪贴板内容到当前输入框");
    EXPECT_EQ(paste.systemImage, "doc.on.clipboard");
    EXPECT_EQ(paste.badgeText, std::nullopt);
    EXPECT_EQ(paste.swatchColor, std::nullopt);
    EXPECT_FALSE(paste.canReplaceOriginal);
    EXPECT_EQ(paste.searchKeywords, "paste clipboard 粘贴 剪贴板");
    const ActionDescriptor want("paste", ActionKind::paste, "粘贴", "粘贴", "doc.on.clipboard", true,
                                "粘贴剪贴板内容到当前输入框");
    EXPECT_EQ(paste.execution, (Payload{Payload::action{want}}));
}

// Runs each kind through both interface languages and both editable states, four combinations per
// row. The flag in the table says whether the kind may replace text at all; the entry offers it
// only if the field is editable too.
TEST(PaletteCandidatesTest, PlanEntriesTakeCategoryBadgeReplacementAndKeywordsByKind) {
    struct Case {
        ActionKind kind;
        Category category;
        std::optional<std::string> badge;
        std::optional<std::string> badgeZh;
        bool replaces;
        std::string keywords;
    };
    const std::optional<std::string> none;
    const Case cases[] = {
        {ActionKind::spelling, Category::contextual, none, none, true, "spell spelling fix typo 拼写 纠错"},
        {ActionKind::math, Category::contextual, "Math", "计算", true,
         "math calc calculate result 计算 数学 表达式"},
        {ActionKind::colorPreview, Category::contextual, "Color", "色值", false,
         "color hex rgb hsl swatch preview 颜色 色值 配色 预览"},
        {ActionKind::openLink, Category::contextual, none, none, false,
         "open url link browser 打开 链接 网址"},
        {ActionKind::revealInFileManager, Category::contextual, none, none, false,
         "finder reveal file folder path 显示 文件 路径 访达"},
        {ActionKind::cut, Category::action, none, none, false, "cut 剪切"},
        {ActionKind::copy, Category::action, none, none, false, "copy clipboard 拷贝 复制"},
        {ActionKind::paste, Category::action, none, none, false, "paste clipboard 粘贴"},
        {ActionKind::translate, Category::action, "Translate", "翻译", true,
         "translate translation english chinese 翻译 译为"},
        {ActionKind::askAI, Category::ai, "AI", "AI", false,
         "ask ai chat llm gpt claude 问ai 提问 问答 Title"},
        {ActionKind::polish, Category::ai, "AI", "AI", true,
         "polish rewrite proofread grammar ai 润色 改写 校对"},
        {ActionKind::search, Category::search, none, none, false,
         "search web google bing github mdn 搜索 查询 Title"},
        {ActionKind::terminal, Category::action, "CLI", "CLI", false,
         "terminal shell run command iterm ghostty 终端 执行 命令"},
        {ActionKind::reminders, Category::action, none, none, false, "reminder task todo 提醒 事项 待办"},
        {ActionKind::dictionary, Category::action, none, none, false,
         "dictionary define lookup word 词典 释义 查词"},
        {ActionKind::qrCode, Category::action, "QR", "QR", false, "qr qrcode barcode 二维码 扫码"},
        {ActionKind::textTransform, Category::action, none, none, true,
         "transform text case format json base64 url 文本 转换 格式化 大小写"},
        {ActionKind::ruvoRule, Category::action, none, none, false,
         "ruvo proxy rule routing domain ip 分流 规则"},
        {ActionKind::pallidoSearch, Category::action, none, none, false,
         "pallido movie media search 影音 媒体 搜索"},
        {ActionKind::custom, Category::custom, "Custom", "自定义", true,
         "custom script shortcut url 自定义 脚本 Title"},
    };
    // Ties the table to the enumeration: a kind added without a row here stops the test instead of
    // going unchecked.
    ASSERT_EQ(std::size(cases), allCases<ActionKind>().size());
    const DetectedColor red{"#FF0000", 255, 0, 0};
    for (const auto& c : cases) {
        for (const bool isEditable : {false, true}) {
            for (const bool isChineseUI : {false, true}) {
                SelectionContext context = selection("some text", isEditable);
                // Set for each kind on purpose, so the swatch check below proves that only the
                // colour preview picks the colour up, not every entry made while a colour is
                // detected.
                context.analysis.detectedColor = red;
                ActionBarPlan plan;
                plan.primaryActions = {descriptor(c.kind)};
                const auto items = selectionCandidates(context, plan, smallConfig(), isChineseUI);
                // Plan entries lead the list, so the single planned action is at index 0 and the
                // generated entries behind it do not matter here.
                const PaletteItem& item = items.at(0);
                // Adds the kind to each failure message in this scope, since the loops would
                // otherwise not show which row failed.
                SCOPED_TRACE(std::string(rawValue(c.kind)));
                EXPECT_EQ(item.id, rawValue(c.kind));
                EXPECT_EQ(item.category, c.category);
                EXPECT_EQ(item.badgeText, isChineseUI ? c.badgeZh : c.badge);
                EXPECT_EQ(item.canReplaceOriginal, c.replaces && isEditable);
                // For askAI, search and custom the expected keywords end in "Title", the
                // descriptor's own title, so that a target, engine or script can be found by its
                // name. The other kinds have fixed keywords.
                EXPECT_EQ(item.searchKeywords, c.keywords);
                EXPECT_EQ(item.title, "Title");
                EXPECT_EQ(item.subtitle, "Tip");
                EXPECT_EQ(item.systemImage, "icon");
                EXPECT_EQ(item.swatchColor, c.kind == ActionKind::colorPreview
                                                ? std::optional<DetectedColor>(red)
                                                : std::nullopt);
                EXPECT_EQ(item.execution, (Payload{Payload::action{descriptor(c.kind)}}));
            }
        }
    }
}

// An identifier met a second time is dropped and the first position wins. Here "copy" is both a
// primary and an overflow action: the list reads copy, search, cut, custom:7, with the second copy
// gone.
TEST(PaletteCandidatesTest, PlanEntriesAreListedOnceInPrimaryPositionAndQRCodeOnlyOnce) {
    ActionBarPlan plan;
    plan.primaryActions = {descriptor(ActionKind::copy), descriptor(ActionKind::search)};
    plan.overflowActions = {descriptor(ActionKind::cut), descriptor(ActionKind::copy),
                            descriptor(ActionKind::custom, "custom:7")};
    auto items = selectionCandidates(selection("hello"), plan, smallConfig(), false);
    const std::vector<std::string> listed = ids(items);
    // Compares the first six entries alone, because styles, targets, engines and transforms follow
    // them and are covered by other tests.
    EXPECT_EQ(std::vector<std::string>(listed.begin(), listed.begin() + 6),
              (std::vector<std::string>{"copy", "search", "cut", "custom:7", "qrCode", "palette.textStats"}));

    // The plan's own QR action stays where the plan put it and keeps its plan styling.
    plan.overflowActions.push_back(descriptor(ActionKind::qrCode));
    items = selectionCandidates(selection("hello"), plan, smallConfig(), false);
    EXPECT_EQ(idsStartingWith(items, "qrCode"), (std::vector<std::string>{"qrCode"}));
    // With the repeated copy dropped, the plan yields copy, search, cut, custom:7 and then its QR
    // action, which puts it at index 4. The title "Title" shows it is the plan's entry and not the
    // generated one.
    EXPECT_EQ(items.at(4).id, "qrCode");
    EXPECT_EQ(items.at(4).title, "Title");

    // The seen identifiers guard only the plan and QR: a plan polish action leaves the styles.
    plan.primaryActions.push_back(descriptor(ActionKind::polish));
    items = selectionCandidates(selection("hello"), plan, smallConfig(), false);
    // Six is the plan's own "polish" plus the five styles other than the default. The prefix has
    // no colon, so that both sorts are counted.
    EXPECT_EQ(idsStartingWith(items, "polish").size(), 6U);
}

// Goes through candidateItems, which works out its own plan from the configuration and takes the
// session's abilities as an argument, unlike the tests that pass a ready plan.
TEST(PaletteCandidatesTest, ActionsTheSessionCannotRunAreNotListed) {
    AppConfig config = smallConfig();
    CustomActionConfig script;
    script.id = "script";
    script.name = "Note";
    script.executionKind = CustomActionExecutionKind::appleScript;
    config.customActions = {script};
    SelectionContext sentence = selection("Buy milk tomorrow");
    ActionAvailability none;
    none.reminders = false;
    none.appleScript = false;
    // Returns two flags instead of pointers, because the list of entries is destroyed when the
    // lambda ends.
    const auto listedWith = [&](const ActionAvailability& availability) {
        const auto items = candidateItems(sentence, config, false, availability);
        return std::pair(find(items, "reminders") != nullptr, find(items, "custom:script") != nullptr);
    };
    // The default availability must list both entries. Without this check the next one could pass
    // merely because the sentence or the configuration never produced them.
    EXPECT_EQ(listedWith({}), std::pair(true, true));
    EXPECT_EQ(listedWith(none), std::pair(false, false));
}

// The limit is 1000 characters inclusive, counted on the trimmed text, and a truncated analysis
// rules the entry out whatever the length.
TEST(PaletteCandidatesTest, QRCodeEntryByWorkingTextLengthAndTruncation) {
    const ActionBarPlan plan;
    struct Case {
        const char* name;
        SelectionContext context;
        bool wantQR;
    };
    // A thousand of these take 2000 bytes, and the helper stores 2000 as the analysed count. The
    // entry is still expected, so the limit must be measured in characters of the working text and
    // not read from that count.
    std::string composed;
    for (int i = 0; i < 1000; ++i) {
        composed += "é";  // 2 bytes, one character
    }
    SelectionContext truncated = selection("short");
    truncated.analysis.isTruncatedForScanning = true;
    // The raw text has 1003 characters and the trimmed one exactly 1000, so the entry appears only
    // if the padding is left out of the count.
    SelectionContext padded = selection("  " + std::string(1000, 'a') + "\n");
    padded.analysis.trimmedText = std::string(1000, 'a');
    // With the analysed text cleared, the length has to come from the selection itself. Its 1001
    // letters stay over the limit even after the spaces are trimmed off, so no entry may appear.
    SelectionContext untrimmedFallback = selection(" " + std::string(1001, 'a') + " ");
    untrimmedFallback.analysis.trimmedText.clear();
    const Case cases[] = {
        {"1000 characters", selection(std::string(1000, 'a')), true},
        {"1001 characters", selection(std::string(1001, 'a')), false},
        {"1000 two-byte characters", selection(composed), true},
        {"1001 two-byte characters", selection(composed + "é"), false},
        {"white space around does not count", padded, true},
        {"the trimmed selection when the analysis has no text", untrimmedFallback, false},
        {"truncated analysis", truncated, false},
    };
    for (const auto& c : cases) {
        const auto items = selectionCandidates(c.context, plan, smallConfig(), false);
        EXPECT_EQ(find(items, "qrCode") != nullptr, c.wantQR) << c.name;
    }

    const auto items = selectionCandidates(selection("hi", true), plan, smallConfig(), true);
    const PaletteItem* qr = find(items, "qrCode");
    // Stops the test here when the entry is missing, since the checks below read through the
    // pointer.
    ASSERT_NE(qr, nullptr);
    EXPECT_EQ(qr->category, Category::action);
    EXPECT_EQ(qr->title, "生成二维码");
    EXPECT_EQ(qr->subtitle, "离线生成选中内容的高清二维码并支持复制/保存");
    EXPECT_EQ(qr->systemImage, "qrcode");
    EXPECT_EQ(qr->badgeText, "QR");
    EXPECT_FALSE(qr->canReplaceOriginal);
    EXPECT_EQ(qr->searchKeywords, "qr qrcode barcode 二维码 扫码");
    const ActionDescriptor want("qrCode", ActionKind::qrCode, "生成二维码", "二维码", "qrcode", false,
                                "离线生成选中内容的高清二维码并支持复制/保存");
    EXPECT_EQ(qr->execution, (Payload{Payload::action{want}}));
}

// The analysis is made to disagree with the text on purpose: a shorter trimmed text, a wrong count
// and the truncation flag. The summary must still describe the 13 raw characters and not the 9
// trimmed ones.
TEST(PaletteCandidatesTest, TextStatisticsCountTheUntrimmedSelectionAndAreAlwaysListed) {
    SelectionContext context = selection("  two words\n\n");
    context.analysis.trimmedText = "two words";
    context.analysis.isTruncatedForScanning = true;
    context.analysis.characterCount = 99999;
    const auto items = selectionCandidates(context, ActionBarPlan{}, smallConfig(), false);
    // Truncated and long: statistics are all that is left.
    ASSERT_EQ(ids(items), (std::vector<std::string>{"palette.textStats"}));
    const PaletteItem& stats = items[0];
    EXPECT_EQ(stats.category, Category::transform);
    EXPECT_EQ(stats.title, "Word & Character Count");
    EXPECT_EQ(stats.subtitle, TextTransformer::statistics("  two words\n\n").compactSummary(false));
    EXPECT_EQ(stats.badgeText, "Stats");
    EXPECT_EQ(stats.systemImage, "character.textbox");
    EXPECT_EQ(stats.execution, (Payload{Payload::textStats{}}));
    EXPECT_FALSE(stats.canReplaceOriginal);
    EXPECT_EQ(stats.searchKeywords,
              "count word words char character length stats statistics 字数 字符 统计 长度");
    // The list is a temporary that lives until the end of this full expression, so the title must
    // be read in the same statement; a pointer kept for later would dangle.
    EXPECT_EQ(
        find(selectionCandidates(context, ActionBarPlan{}, smallConfig(), true), "palette.textStats")->title,
        "字数与文本统计");
}

// The styles appear for prose only. A link or path, a detected colour, an arithmetic result or a
// truncated analysis is each enough alone to remove them, and the four contexts below set one
// apiece.
TEST(PaletteCandidatesTest, PolishStylesLeaveOutTheDefaultAndNonProseSelections) {
    const auto polishIDs = [](const SelectionContext& context) {
        return idsStartingWith(selectionCandidates(context, ActionBarPlan{}, smallConfig(), false),
                               "polish:");
    };
    // The order is part of the check: the styles keep a fixed sequence with the default one left
    // out, not moved to the end.
    EXPECT_EQ(polishIDs(selection("plain prose")),
              (std::vector<std::string>{"polish:natural", "polish:professional", "polish:academic",
                                        "polish:proofread", "polish:custom"}));
    SelectionContext link = selection("https://example.com");
    link.analysis.isPureURLOrPath = true;
    SelectionContext color = selection("#fff");
    color.analysis.detectedColor = DetectedColor{"#FFFFFF", 255, 255, 255};
    SelectionContext math = selection("1+1");
    math.analysis.mathResult = MathEvaluation{"1+1", "2", 2};
    SelectionContext truncated = selection("prose");
    truncated.analysis.isTruncatedForScanning = true;
    for (const auto& context : {link, color, math, truncated}) {
        EXPECT_TRUE(polishIDs(context).empty()) << context.text;
    }

    const auto items = selectionCandidates(selection("prose", true), ActionBarPlan{}, smallConfig(), true);
    const PaletteItem* academic = find(items, "polish:academic");
    ASSERT_NE(academic, nullptr);
    EXPECT_EQ(academic->category, Category::ai);
    EXPECT_EQ(academic->title, "润色 · 学术正式");
    EXPECT_EQ(academic->subtitle, "以「学术正式」风格流式润色选中文本");
    EXPECT_EQ(academic->systemImage, "wand.and.stars");
    EXPECT_EQ(academic->badgeText, "AI");
    EXPECT_TRUE(academic->canReplaceOriginal);
    EXPECT_EQ(academic->searchKeywords,
              "polish rewrite ai grammar proofread academic 学术正式 润色 改写 校对 纠错");
    // The last argument repeats the part of the identifier after "polish:", so the action carries
    // the chosen style and need not be taken apart by its identifier. Target and engine entries
    // follow the same pattern.
    const ActionDescriptor want("polish:academic", ActionKind::polish, "润色 · 学术正式", "学术正式",
                                "wand.and.stars", false, "以「学术正式」风格流式润色选中文本", std::nullopt,
                                "academic");
    EXPECT_EQ(academic->execution, (Payload{Payload::action{want}}));
    EXPECT_EQ(
        find(selectionCandidates(selection("prose"), ActionBarPlan{}, smallConfig(), false), "polish:natural")
            ->title,
        "Polish · Natural");
}

// Of three engines and three targets, one is active and one disabled, so exactly one of each
// remains. The active one is left out here, as it is not an extra choice.
TEST(PaletteCandidatesTest, AskAITargetsAndSearchEnginesLeaveOutTheActiveAndDisabledOnes) {
    const AppConfig config = smallConfig();
    auto items = selectionCandidates(selection("text"), ActionBarPlan{}, config, false);
    EXPECT_EQ(idsStartingWith(items, "askAI:"), (std::vector<std::string>{"askAI:kimi"}));
    EXPECT_EQ(idsStartingWith(items, "search:"), (std::vector<std::string>{"search:kagi"}));

    // This pointer and the one for the engine below refer into the current list, so their checks
    // must stay ahead of the next assignment to it.
    const PaletteItem* kimi = find(items, "askAI:kimi");
    EXPECT_EQ(kimi->title, "Ask AI · Kimi");
    EXPECT_EQ(kimi->subtitle, "Ask Kimi about selection");
    EXPECT_EQ(kimi->category, Category::ai);
    EXPECT_EQ(kimi->systemImage, "sparkles");
    EXPECT_EQ(kimi->badgeText, "AI");
    EXPECT_EQ(kimi->searchKeywords, "ask ai chat llm Kimi kimi 问ai 提问 问答");
    EXPECT_EQ(kimi->execution, (Payload{Payload::action{ActionDescriptor(
                                   "askAI:kimi", ActionKind::askAI, "Ask AI · Kimi", "Kimi", "sparkles",
                                   false, "Ask Kimi about selection", std::nullopt, "kimi")}}));
    const PaletteItem* kagi = find(items, "search:kagi");
    EXPECT_EQ(kagi->title, "Search Kagi");
    EXPECT_EQ(kagi->subtitle, "Search selection with Kagi");
    EXPECT_EQ(kagi->category, Category::search);
    EXPECT_EQ(kagi->badgeText, "Web");
    EXPECT_EQ(kagi->systemImage, "magnifyingglass");
    EXPECT_EQ(kagi->searchKeywords, "search web lookup Kagi kagi 搜索 查询");
    EXPECT_EQ(kagi->execution,
              (Payload{Payload::action{ActionDescriptor(
                  "search:kagi", ActionKind::search, "Search Kagi", "Kagi", "magnifyingglass", false,
                  "Search selection with Kagi", std::nullopt, "kagi")}}));

    // An editable field must not make these entries replace the text; an answer or a web search
    // does not yield a new version of the selection.
    SelectionContext editable = selection("text", true);
    items = selectionCandidates(editable, ActionBarPlan{}, config, true);
    EXPECT_EQ(find(items, "askAI:kimi")->title, "问 AI · Kimi");
    EXPECT_EQ(find(items, "askAI:kimi")->subtitle, "使用 Kimi 解答选中内容");
    EXPECT_FALSE(find(items, "askAI:kimi")->canReplaceOriginal);
    EXPECT_EQ(find(items, "search:kagi")->title, "Kagi 搜索");
    EXPECT_EQ(find(items, "search:kagi")->subtitle, "使用 Kagi 搜索选中内容");
    EXPECT_EQ(find(items, "search:kagi")->badgeText, "搜索");
    EXPECT_FALSE(find(items, "search:kagi")->canReplaceOriginal);

    // An active identifier naming no engine makes the first enabled engine the active one.
    AppConfig unknownActive = config;
    unknownActive.activeSearchEngineID = "gone";
    unknownActive.ai.askAI.activeTargetID = "gone";
    items = selectionCandidates(selection("text"), ActionBarPlan{}, unknownActive, false);
    // The first enabled engine takes the active place and is left out, and the second is disabled,
    // so the third alone remains. The targets resolve in the same way.
    EXPECT_EQ(idsStartingWith(items, "search:"), (std::vector<std::string>{"search:kagi"}));
    EXPECT_EQ(idsStartingWith(items, "askAI:"), (std::vector<std::string>{"askAI:kimi"}));

    // Search engines go by the analysed length only; ask-AI targets by truncation only.
    SelectionContext longText = selection("text");
    // The text is still four characters long, so the engines can vanish only because of the stored
    // count. The QR entry differs, as it measures the text itself.
    longText.analysis.characterCount = 1001;
    items = selectionCandidates(longText, ActionBarPlan{}, config, false);
    EXPECT_TRUE(idsStartingWith(items, "search:").empty());
    EXPECT_EQ(idsStartingWith(items, "askAI:").size(), 1U);
    // Swaps the two conditions: 1000 is still within the limit, so engines return, while
    // truncation now removes the target. Each condition is thus seen to affect one group and not
    // the other.
    longText.analysis.characterCount = 1000;
    longText.analysis.isTruncatedForScanning = true;
    items = selectionCandidates(longText, ActionBarPlan{}, config, false);
    EXPECT_EQ(idsStartingWith(items, "search:").size(), 1U);
    EXPECT_TRUE(idsStartingWith(items, "askAI:").empty());
}

// Of 16 kinds, 12 are listed. The two decoders and two JSON formatters are missing, as they have
// nothing to change in this text. Sorting or trimming a single line changes nothing either, yet
// those stay: the rule of leaving out unchanged results covers decoders and formatters alone.
TEST(PaletteCandidatesTest, TransformsListEveryApplicableKindButUnchangedDecodersAndFormatters) {
    auto items = selectionCandidates(selection("HELLO world"), ActionBarPlan{}, smallConfig(), false);
    EXPECT_EQ(idsStartingWith(items, "transform:"),
              (std::vector<std::string>{"transform:uppercase", "transform:lowercase", "transform:titleCase",
                                        "transform:camelCase", "transform:snakeCase", "transform:kebabCase",
                                        "transform:urlEncode", "transform:base64Encode",
                                        "transform:trimLines", "transform:deduplicateLines",
                                        "transform:sortLines", "transform:singleLine"}));
    const PaletteItem* upper = find(items, "transform:uppercase");
    EXPECT_EQ(upper->subtitle, "→ HELLO WORLD");
    EXPECT_EQ(upper->category, Category::transform);
    EXPECT_EQ(upper->systemImage, "textformat");
    EXPECT_EQ(upper->badgeText, "Text");
    EXPECT_EQ(upper->title, title(TextTransformKind::uppercase, false));
    // The raw name of the kind is added after the general keywords, so the entry can also be found
    // by that name.
    EXPECT_EQ(upper->searchKeywords,
              std::string(searchKeywords(TextTransformKind::uppercase)) + " uppercase");
    EXPECT_EQ(upper->execution, (Payload{Payload::textTransform{TextTransformKind::uppercase}}));
    EXPECT_FALSE(upper->canReplaceOriginal);
    EXPECT_EQ(find(items, "transform:urlEncode")->systemImage, "link");
    EXPECT_EQ(find(items, "transform:base64Encode")->systemImage, "number.square");
    EXPECT_EQ(find(items, "transform:sortLines")->systemImage, "line.3.horizontal.decrease");

    // Minified JSON: pretty-printing changes it, minifying does not.
    items = selectionCandidates(selection(R"({"a":1})", true), ActionBarPlan{}, smallConfig(), true);
    EXPECT_NE(find(items, "transform:prettyJSON"), nullptr);
    EXPECT_EQ(find(items, "transform:minifyJSON"), nullptr);
    EXPECT_EQ(find(items, "transform:prettyJSON")->systemImage, "curlybraces");
    // Each line break becomes an arrow with a space on both sides. The three spaces before the key
    // are therefore one from the arrow and two of indentation.
    EXPECT_EQ(find(items, "transform:prettyJSON")->subtitle, "→ { ↵   \"a\": 1 ↵ }");
    EXPECT_EQ(find(items, "transform:prettyJSON")->badgeText, "转换");
    EXPECT_TRUE(find(items, "transform:prettyJSON")->canReplaceOriginal);
    // Decoders that change something are listed.
    items = selectionCandidates(selection("a%20b"), ActionBarPlan{}, smallConfig(), false);
    EXPECT_EQ(find(items, "transform:urlDecode")->subtitle, "→ a b");
}

// Decoders and formatters need an input they alter, or they would not be listed and there would be
// no symbol to compare; hence the spaced JSON and the encoded texts. The other kinds can share one
// plain text.
TEST(PaletteCandidatesTest, TransformSymbolsByKind) {
    struct Case {
        TextTransformKind kind;
        const char* input;  // one the transform changes
        const char* symbol;
    };
    const Case cases[] = {
        {TextTransformKind::uppercase, "HELLO world", "textformat"},
        {TextTransformKind::lowercase, "HELLO world", "textformat"},
        {TextTransformKind::titleCase, "HELLO world", "textformat"},
        {TextTransformKind::camelCase, "HELLO world", "textformat"},
        {TextTransformKind::snakeCase, "HELLO world", "textformat"},
        {TextTransformKind::kebabCase, "HELLO world", "textformat"},
        {TextTransformKind::prettyJSON, R"({ "a": 1 })", "curlybraces"},
        {TextTransformKind::minifyJSON, R"({ "a": 1 })", "curlybraces"},
        {TextTransformKind::urlEncode, "HELLO world", "link"},
        {TextTransformKind::urlDecode, "a%20b", "link"},
        {TextTransformKind::base64Encode, "HELLO world", "number.square"},
        {TextTransformKind::base64Decode, "aGVsbG8=", "number.square"},
        {TextTransformKind::trimLines, "HELLO world", "line.3.horizontal.decrease"},
        {TextTransformKind::deduplicateLines, "HELLO world", "line.3.horizontal.decrease"},
        {TextTransformKind::sortLines, "HELLO world", "line.3.horizontal.decrease"},
        {TextTransformKind::singleLine, "HELLO world", "line.3.horizontal.decrease"},
    };
    // Fails when a transform kind is added without a row, so a new kind cannot go without a symbol
    // check.
    ASSERT_EQ(std::size(cases), allCases<TextTransformKind>().size());
    for (const auto& c : cases) {
        const std::string id = "transform:" + std::string(rawValue(c.kind));
        const auto items = selectionCandidates(selection(c.input), ActionBarPlan{}, smallConfig(), false);
        const PaletteItem* item = find(items, id);
        ASSERT_NE(item, nullptr) << id;
        EXPECT_EQ(item->systemImage, c.symbol) << id;
    }
}

TEST(PaletteCandidatesTest, TransformsSeeTheFirst4000CharactersOfTheWorkingText) {
    // The 4000th character ends a line that sorts before the first one; the 4001st would
    // change it. Each "ž" is two scalars, so a cut by bytes or scalars shows something else.
    std::string first;
    // 3998 letters and the line break make 3999 characters, so "b" is number 4000 and "a" falls
    // outside. Sorting then puts "b" first; a cut one character later would show "ba".
    for (int i = 0; i < 3998; ++i) {
        first += "z\u030C";
    }
    const auto items = selectionCandidates(selection(first + "\nba"), ActionBarPlan{}, smallConfig(), false);
    const std::string subtitle = find(items, "transform:sortLines")->subtitle;
    // Checks the start alone, because the preview shortens the long line that follows. The failure
    // message is cut for the same reason: the subtitle would be mostly repeated letters.
    EXPECT_TRUE(subtitle.starts_with("→ b ↵ z\u030C")) << subtitle.substr(0, 20);
}

// Text of up to 64 characters is shown whole; a longer one keeps 63 and ends in an ellipsis, again
// 64. Line feeds and CR LF pairs become a spaced arrow of three characters before the length is
// measured, and a lone carriage return stays as it is.
TEST(PaletteCandidatesTest, TransformPreviewsShowLineBreaksAndCutAt64Characters) {
    const std::string a63(63, 'a');
    struct Case {
        std::string output;
        std::string want;
    };
    // Each emoji with its skin tone is one character made of two scalars. 65 of them exceed the
    // limit, so 63 must survive whole; counting bytes or scalars would cut much earlier or split a
    // pair.
    std::string toned;
    for (int i = 0; i < 65; ++i) {
        toned += "👍🏽";
    }
    std::string tonedWant;
    for (int i = 0; i < 63; ++i) {
        tonedWant += "👍🏽";
    }
    const Case cases[] = {
        {"a\nb", "a ↵ b"},
        {"a\r\nb", "a ↵ b"},
        {"a\rb", "a\rb"},
        {"a\r\r\nb", "a\r ↵ b"},
        {"\r\n", " ↵ "},
        {"a\n\nb", "a ↵  ↵ b"},
        {std::string(64, 'a'), std::string(64, 'a')},
        {std::string(65, 'a'), a63 + "…"},
        {std::string(5000, 'a'), a63 + "…"},
        {std::string(61, 'a') + "\n", std::string(61, 'a') + " ↵ "},  // 64 after replacing
        {std::string(62, 'a') + "\nb", std::string(62, 'a') + " …"},  // 66 after replacing
        {toned, tonedWant + "…"},
    };
    // With 61 letters and a line break the result is 61+3 = 64 and fits. With 62 letters, a break
    // and "b" it is 66, so the cut after 63 falls inside the arrow's three characters and leaves
    // just its leading space before the ellipsis.
    for (const auto& c : cases) {
        EXPECT_EQ(transformPreview(c.output), c.want) << c.output.substr(0, 70);
    }
}

// The palette lists overflow actions too, so the bar's own limit must not restrict it. Starting
// from 3 makes the change to 32 visible, and comparing the whole configuration shows that the
// other settings pass through unchanged.
TEST(PaletteCandidatesTest, PlanConfigurationAsksForEveryAction) {
    AppConfig config = smallConfig();
    config.maxVisibleActions = 3;
    AppConfig want = config;
    want.maxVisibleActions = 32;
    EXPECT_EQ(planConfig(config), want);
}

}  // namespace
}  // namespace glimmet
