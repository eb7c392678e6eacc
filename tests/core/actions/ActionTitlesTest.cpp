/*
 * Pins the exact wording, icons, payloads and modifier hints of the descriptors that ActionTitles
 * builds for action buttons, in English and in Chinese. Most tests keep a local table of inputs
 * and expected texts, loop over it, and set a trace so that a failure names its row. The fixed
 * descriptors come back by reference and must stay at one address, even when several threads ask
 * at once. The other builders work from settings or selected content, and their tables concentrate
 * on limits such as empty input, a missing name or a text that is one character too long. Strings
 * are compared exactly, so a change of wording in ActionTitles needs the same change here.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/actions/ActionTitles.h"

namespace glimmet {
namespace {

using ActionTitles::FixedAction;

// These are UTF-8 string literals and hints are compared by exact text, so a look-alike glyph
// would fail the rows that use them.
const std::string kOption = "⌥";
const std::string kShift = "⇧";

// Lets a table row write "no hint" as two empty strings, while the descriptor holds an optional.
// The symbol alone decides: with an empty symbol the label is ignored and the result is nullopt,
// so a row that expects a hint must fill in the symbol.
std::optional<ActionModifierHint> hintOf(const std::string& symbol, const std::string& label) {
    if (symbol.empty()) {
        return std::nullopt;
    }
    return ActionModifierHint{symbol, label};
}

// Walks one table that holds each fixed action twice, once per language, and compares the
// descriptor field by field. The texts are written out here and not taken from the code under
// test, so an accidental edit of a title or tooltip shows up as a failure.
TEST(ActionTitlesTest, FixedDescriptorsInBothLanguages) {
    struct Case {
        FixedAction which;
        bool chinese;
        // Kept apart from the action because two actions can share one kind: paste and
        // primaryPaste are both paste, and translate and translateToEnglish are both translate.
        ActionKind kind;
        std::string title;
        std::string shortTitle;
        std::string tooltip;
        // Empty when the action has no modifier hint, as for reminders or qrCode; hintOf turns
        // that into nullopt.
        std::string symbol;
        std::string label;
    };
    const Case cases[] = {
        {FixedAction::openLink, false, ActionKind::openLink, "Open Link", "Open", "Open link in default app",
         kOption, "Copy Link List"},
        {FixedAction::revealInFileManager, false, ActionKind::revealInFileManager, "Show in File Manager",
         "Show File", "Show the file or folder in the file manager", kOption, "Open in Terminal"},
        {FixedAction::cut, false, ActionKind::cut, "Cut", "Cut", "Cut selected text", kShift,
         "Cut Plain Text"},
        {FixedAction::copy, false, ActionKind::copy, "Copy", "Copy", "Copy selected text", kShift,
         "Copy Plain Text"},
        {FixedAction::paste, false, ActionKind::paste, "Paste", "Paste", "Paste from clipboard", kShift,
         "Paste Plain Text"},
        {FixedAction::primaryPaste, false, ActionKind::paste, "Paste", "Paste", "Paste from clipboard",
         kShift, "Paste Plain Text"},
        {FixedAction::translate, false, ActionKind::translate, "Translate", "Translate",
         "Translate selected text inline", kShift, "Copy Translation"},
        {FixedAction::translateToEnglish, false, ActionKind::translate, "To English", "To English",
         "Translate selected text inline", kShift, "Copy Translation"},
        {FixedAction::reminders, false, ActionKind::reminders, "Reminders", "Remind",
         "Add selected text to Reminders", "", ""},
        {FixedAction::dictionary, false, ActionKind::dictionary, "Dictionary", "Define",
         "Look up in the Dictionary", kShift, "Copy Definition"},
        {FixedAction::qrCode, false, ActionKind::qrCode, "QR Code", "QR",
         "Generate an offline QR code with copy & save", "", ""},
        {FixedAction::textTransform, false, ActionKind::textTransform, "Transform & Stats", "Transform",
         "Case transforms, JSON/Base64/URL codecs, and word count", "", ""},
        {FixedAction::pallidoSearch, false, ActionKind::pallidoSearch, "Pallido", "Pallido",
         "Search in self-hosted Pallido", "", ""},
        {FixedAction::spellingPreview, false, ActionKind::spelling, "Spelling", "Spelling",
         "Show spelling suggestions in editable fields", "", ""},
        {FixedAction::mathPreview, false, ActionKind::math, "Inline Math", "Math",
         "Evaluate selected math expressions locally in microseconds", "", ""},
        {FixedAction::colorPreview, false, ActionKind::colorPreview, "Color Peek", "Color",
         "Preview selected HEX, RGB, or HSL color swatch and copy formats", "", ""},

        {FixedAction::openLink, true, ActionKind::openLink, "打开链接", "打开链接", "在默认应用中打开链接",
         kOption, "复制链接列表"},
        {FixedAction::revealInFileManager, true, ActionKind::revealInFileManager, "在文件管理器中显示",
         "显示文件", "在文件管理器中定位并选中路径", kOption, "在终端中打开"},
        {FixedAction::cut, true, ActionKind::cut, "剪切", "剪切", "剪切选中文本", kShift, "纯文本剪切"},
        {FixedAction::copy, true, ActionKind::copy, "拷贝", "拷贝", "拷贝选中文本", kShift, "纯文本拷贝"},
        {FixedAction::paste, true, ActionKind::paste, "粘贴", "粘贴", "粘贴剪贴板内容", kShift, "纯文本粘贴"},
        {FixedAction::primaryPaste, true, ActionKind::paste, "粘贴", "粘贴", "粘贴剪贴板内容", kShift,
         "纯文本粘贴"},
        {FixedAction::translate, true, ActionKind::translate, "译为中文", "译为中文",
         "划词即译并就地展示译文", kShift, "直接复制译文"},
        {FixedAction::translateToEnglish, true, ActionKind::translate, "译为英文", "译为英文",
         "划词即译并就地展示译文", kShift, "直接复制译文"},
        {FixedAction::reminders, true, ActionKind::reminders, "提醒事项", "提醒", "添加到提醒事项", "", ""},
        {FixedAction::dictionary, true, ActionKind::dictionary, "词典", "词典", "查询系统词典释义", kShift,
         "复制释义"},
        {FixedAction::qrCode, true, ActionKind::qrCode, "生成二维码", "二维码",
         "离线生成选中内容的二维码并支持复制/保存", "", ""},
        {FixedAction::textTransform, true, ActionKind::textTransform, "文本转换与统计", "转换",
         "大小写转换、JSON/Base64/URL 编解码与字数统计", "", ""},
        {FixedAction::pallidoSearch, true, ActionKind::pallidoSearch, "Pallido 检索", "Pallido",
         "在自托管 Pallido 中检索", "", ""},
        {FixedAction::spellingPreview, true, ActionKind::spelling, "拼写建议", "拼写",
         "可编辑区自动提示拼写纠正", "", ""},
        {FixedAction::mathPreview, true, ActionKind::math, "即时计算", "计算",
         "选中数学表达式时自动计算结果并一键复制或替换", "", ""},
        {FixedAction::colorPreview, true, ActionKind::colorPreview, "色值预览", "色值",
         "选中 HEX / RGB / HSL 色值时即时展示色卡并复制多格式", "", ""},
    };
    // Sixteen actions in two languages make 32 rows. A new entry in allFixedActions raises the
    // expected number by two, so the test stops here until the action has an English and a Chinese
    // row. It compares counts, not contents, so take care not to enter one action twice.
    ASSERT_EQ(std::size(cases), 2 * std::size(ActionTitles::allFixedActions));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const ActionDescriptor& d = ActionTitles::fixed(c.which, c.chinese);
        // The id comes from the kind, not from the fixed action, so primaryPaste has the same id
        // as paste. Code that must tell those two apart cannot do it by id.
        EXPECT_EQ(d.id, rawValue(c.kind));
        EXPECT_EQ(d.kind, c.kind);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.shortTitle, c.shortTitle);
        EXPECT_EQ(d.tooltip, c.tooltip);
        EXPECT_EQ(d.modifierHint, hintOf(c.symbol, c.label));
        // The icon is the default one for the kind, which means actions that share a kind also
        // share their icon.
        EXPECT_EQ(d.systemImage, defaultSystemImage(c.kind));
        // The two paste rows agree in kind, texts and hint; this flag is what separates them, and
        // no other fixed action may set it.
        EXPECT_EQ(d.isPrimary, c.which == FixedAction::primaryPaste);
        // A fixed descriptor is shared between callers and built without any selected content, so
        // there is nothing it could carry as a payload.
        EXPECT_EQ(d.payload, std::nullopt);
        EXPECT_FALSE(d.requiresConfirmation);
    }
}

// Eight threads ask for the copy descriptor, four per language, and note the address they get.
// Comparing addresses instead of contents is the point: a descriptor built twice would have equal
// texts but could sit in two places, and callers that keep a reference need it to stay put.
TEST(ActionTitlesTest, FixedDescriptorsAreBuiltOnceUnderConcurrentFirstUse) {
    // Sized before the threads start, so the vector never reallocates while they write. Each
    // thread writes its own element, which is why no lock is needed.
    std::vector<const ActionDescriptor*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // The index is captured by value because the loop changes it while threads are running;
        // the vector is captured by reference and outlives them thanks to the joins below. Even
        // indexes ask for Chinese, odd ones for English.
        threads.emplace_back([&seen, i] { seen[i] = &ActionTitles::fixed(FixedAction::copy, i % 2 == 0); });
    }
    // Joining must come before the reads: it makes the threads' writes visible here, and
    // destroying a std::thread that is still joinable would end the program.
    for (auto& t : threads) {
        t.join();
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // A later call from the main thread must give the same address as the one seen during the
        // race, again matched by language through the index.
        EXPECT_EQ(seen[i], &ActionTitles::fixed(FixedAction::copy, i % 2 == 0));
    }
}

// The translate button names the language the translation goes to; the two usual directions keep
// their fixed titles.
TEST(ActionTitlesTest, TranslateNamesTheTargetLanguage) {
    // Separates the language of the selected text from the language of the button. Both "en"
    // pairs, with and without Chinese text, expect the same titles, so for that target the wording
    // follows the target and the interface language.
    struct Case {
        const char* target;
        bool chineseText;
        bool chineseUI;
        const char* title;
    };
    // Spelling of the code is forgiving: " ES-mx " is trimmed, lower-cased and cut to its
    // language, giving Spanish, and "zh_CN" with an underscore counts as Simplified Chinese.
    // "zh-Hant" must keep its script, or it would read like "zh-Hans". A code without a known
    // name, here "tlh", falls back to the plain "Translate" or "翻译" instead of showing the raw
    // code.
    const Case cases[] = {
        {"zh-Hans", false, true, "译为中文"},
        {"zh-Hans", false, false, "Translate"},
        {"en", true, true, "译为英文"},
        {"en", true, false, "To English"},
        {"es", false, true, "译为西班牙文"},
        {"es", false, false, "To Spanish"},
        {"en", false, true, "译为英文"},
        {"en", false, false, "To English"},
        {"ja", true, true, "译为日文"},
        {"zh-Hant", false, false, "To Traditional Chinese"},
        {" ES-mx ", false, true, "译为西班牙文"},
        {"zh_CN", true, true, "译为中文"},
        {"tlh", false, true, "翻译"},
        {"tlh", false, false, "Translate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + (c.chineseText ? " chinese text" : "") +
                     (c.chineseUI ? " zh" : " en"));
        const ActionDescriptor button = ActionTitles::translate(c.target, c.chineseText, c.chineseUI);
        EXPECT_EQ(button.title, c.title);
        // The translate button has no separate short form; the language name is the useful part
        // and appears in both titles.
        EXPECT_EQ(button.shortTitle, c.title);
        EXPECT_EQ(button.kind, ActionKind::translate);
        EXPECT_EQ(button.id, "translate");
        // Tooltip and hint do not depend on the target, so they are compared with the fixed
        // translate descriptor of the same interface language. Their literal texts are already
        // pinned in the first test.
        EXPECT_EQ(button.tooltip, ActionTitles::fixed(FixedAction::translate, c.chineseUI).tooltip);
        EXPECT_EQ(button.modifierHint, ActionTitles::fixed(FixedAction::translate, c.chineseUI).modifierHint);
    }
}

// What the settings alone say: Chinese goes to the secondary language (unless only the target is
// not Chinese), anything else to the target; blanks are the defaults.
TEST(ActionTitlesTest, TranslateTargetFromTheSettings) {
    struct Case {
        const char* target;
        const char* secondary;
        bool chineseText;
        const char* expected;
    };
    // The row "es" / "zh-Hant" with Chinese text shows the exception: the secondary language would
    // turn Chinese into Chinese, so the target "es" is used. With "zh-Hans" / "zh-Hant" both are
    // Chinese, and the secondary wins again. The blank rows show that spaces count as empty and
    // that the defaults are "zh-Hans" for the target and "en" for the secondary.
    const Case cases[] = {
        {"zh-Hans", "en", false, "zh-Hans"}, {"zh-Hans", "en", true, "en"},
        {"es", "en", false, "es"},           {"es", "en", true, "en"},
        {"es", "zh-Hant", true, "es"},       {"zh-Hans", "zh-Hant", true, "zh-Hant"},
        {"  ", " ", false, "zh-Hans"},       {"", "", true, "en"},
    };
    for (const Case& c : cases) {
        // A new config for each row keeps one row's languages from leaking into the next and
        // leaves the other settings at their defaults.
        TranslateConfig config;
        config.targetLanguage = c.target;
        config.secondaryLanguage = c.secondary;
        EXPECT_EQ(ActionTitles::translateTarget(config, c.chineseText), c.expected)
            << c.target << " / " << c.secondary << (c.chineseText ? " chinese" : "");
    }
}

// The application gives the title, and the danger flag picks between the plain and the warning
// tooltip. A given reason takes the place of the application's name in the warning: with
// "recursive delete" the text ends in "(recursive delete)" and no longer says where the command
// runs.
TEST(ActionTitlesTest, TerminalNamesTheApplicationAndWarnsAboutDangerousCommands) {
    struct Case {
        TerminalApp app;
        bool dangerous;
        // Read only for a dangerous command. The kitty row passes a reason with the flag off and
        // still expects the ordinary tooltip; an empty reason with the flag on gives the warning
        // that names the application.
        std::string reason;
        bool chinese;
        std::string title;
        std::string tooltip;
    };
    // formerDefault must read exactly like terminal. In Chinese that application is called "终端"
    // and is set without spaces around it, while Latin names such as Ghostty have a space on both
    // sides, so the two forms cannot share one simple pattern.
    const Case cases[] = {
        {TerminalApp::formerDefault, false, "", false, "Terminal", "Run selected text in Terminal"},
        {TerminalApp::terminal, false, "", false, "Terminal", "Run selected text in Terminal"},
        {TerminalApp::terminal, false, "", true, "终端", "在终端中执行选中命令"},
        {TerminalApp::terminal, true, "", true, "终端", "高危命令需二次确认后在终端执行"},
        {TerminalApp::ghostty, false, "", true, "Ghostty", "在 Ghostty 中执行选中命令"},
        {TerminalApp::kitty, false, "ignored when safe", false, "Kitty", "Run selected text in Kitty"},
        {TerminalApp::warp, true, "", false, "Warp",
         "Dangerous command requires confirmation before running in Warp"},
        {TerminalApp::warp, true, "", true, "Warp", "高危命令需二次确认后在 Warp 执行"},
        {TerminalApp::formerDefault, true, "recursive delete", false, "Terminal",
         "Dangerous command requires confirmation (recursive delete)"},
        {TerminalApp::formerDefault, true, "递归删除", true, "终端", "高危命令需二次确认（递归删除）"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tooltip);
        const ActionDescriptor d = ActionTitles::terminal(c.app, c.dangerous, c.reason, c.chinese);
        EXPECT_EQ(d.id, "terminal");
        EXPECT_EQ(d.kind, ActionKind::terminal);
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.shortTitle, c.title);
        EXPECT_EQ(d.tooltip, c.tooltip);
        EXPECT_EQ(d.systemImage, "terminal");
        // Confirmation follows the danger flag and not the reason: the warp rows have no reason
        // and must still ask. Making it depend on the reason text would let those commands run
        // without a question.
        EXPECT_EQ(d.requiresConfirmation, c.dangerous);
        // The outer parentheses are needed because the preprocessor does not treat braces as
        // grouping; without them the comma inside would split the initializer into two macro
        // arguments.
        EXPECT_EQ(d.modifierHint,
                  (ActionModifierHint{kOption, c.chinese ? "仅粘贴不回车" : "Paste Without Enter"}));
        EXPECT_EQ(d.payload, std::nullopt);
        EXPECT_FALSE(d.isPrimary);
    }
}

// The suggested word is used in five places: after "spelling:" in the id, as title, short title
// and payload, and in quotes in the tooltip. Having it in the id keeps the buttons for two
// different suggestions apart.
TEST(ActionTitlesTest, SpellingSuggestionQuotesTheWord) {
    const ActionDescriptor en = ActionTitles::spellingSuggestion("their", false);
    EXPECT_EQ(en.id, "spelling:their");
    EXPECT_EQ(en.kind, ActionKind::spelling);
    EXPECT_EQ(en.title, "their");
    EXPECT_EQ(en.shortTitle, "their");
    EXPECT_EQ(en.tooltip, "Replace with \"their\"");
    EXPECT_EQ(en.payload, "their");
    EXPECT_EQ(en.modifierHint, std::nullopt);
    EXPECT_EQ(en.systemImage, "textformat.abc.dottedunderline");
    // An apostrophe inside the word passes through unchanged, and the Chinese tooltip uses the
    // same straight double quotes as the English one.
    EXPECT_EQ(ActionTitles::spellingSuggestion("they're", true).tooltip, "替换为 \"they're\"");
}

// The limit covers the result and leaves out the "= " in front. A result of 16 characters stays
// whole; from 17 on, the first 15 are kept and the ellipsis becomes the sixteenth.
TEST(ActionTitlesTest, MathShortTitleKeepsSixteenCharacters) {
    struct Case {
        std::string result;
        std::string shortTitle;
    };
    // The accented row has 17 visible characters: the accented e, fifteen digits and an x. The e
    // and fourteen digits stay, and the ellipsis follows. Its literal is split in two because a
    // hex escape takes in every hex digit after it, so "\x81" followed directly by "1234" would be
    // read as one oversized escape. The sixteen flags are 32 scalars but count as 16, so they are
    // kept.
    const Case cases[] = {
        {"42", "= 42"},
        {"3.14159265358979323", "= 3.1415926535897…"},  // 19 characters
        {"1234567890123456", "= 1234567890123456"},     // exactly 16: kept
        {"12345678901234567", "= 123456789012345…"},    // 17
        // Characters are what the user sees: a flag is two scalars, e + combining acute is one.
        {"🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳", "= 🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳🇨🇳"},
        {"e\xCC\x81"
         "123456789012345x",
         "= e\xCC\x81"
         "12345678901234…"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // The expression "1+1" does not belong to the results in the table; the fields checked
        // here come from the result text alone.
        const ActionDescriptor d = ActionTitles::math(MathEvaluation{"1+1", c.result, 0}, false, false);
        EXPECT_EQ(d.title, "= " + c.result);
        EXPECT_EQ(d.shortTitle, c.shortTitle);
        // The payload is the full result without "= " or ellipsis, so shortening the label never
        // changes the value that the button carries.
        EXPECT_EQ(d.payload, c.result);
    }
}

// Editability changes the hint and leaves the tooltip alone. In an editable field the hint is
// Option to replace the selection; elsewhere there is nothing to replace, so it is Shift to copy
// the whole equation.
TEST(ActionTitlesTest, MathTooltipAndHintFollowLanguageAndEditability) {
    const MathEvaluation sum{"1+2", "3", 3};
    struct Case {
        bool editable;
        bool chinese;
        std::string tooltip;
        ActionModifierHint hint;
    };
    const Case cases[] = {
        {false, false, "Click to copy result: 1+2 = 3", {kShift, "Copy Full Equation"}},
        {true, false, "Click to copy result: 1+2 = 3", {kOption, "Replace Selection"}},
        {false, true, "点击复制计算结果：1+2 = 3", {kShift, "复制完整等式"}},
        {true, true, "点击复制计算结果：1+2 = 3", {kOption, "替换选中表达式"}},
    };
    for (const auto& c : cases) {
        const ActionDescriptor d = ActionTitles::math(sum, c.editable, c.chinese);
        EXPECT_EQ(d.id, "math");
        EXPECT_EQ(d.tooltip, c.tooltip);
        EXPECT_EQ(d.modifierHint, c.hint);
        EXPECT_EQ(d.systemImage, "equal.circle");
    }
}

TEST(ActionTitlesTest, ColorShowsUpperCaseCodeAndNotations) {
    // The code is given in lower case on purpose, so that the upper-case title, short title and
    // payload prove the conversion. The numbers match it: ff is 255, 57 is 87 and 33 is 51.
    const DetectedColor orange{"#ff5733", 255, 87, 51};
    const ActionDescriptor en = ActionTitles::color(orange, false);
    EXPECT_EQ(en.title, "#FF5733");
    EXPECT_EQ(en.shortTitle, "#FF5733");
    EXPECT_EQ(en.payload, "#FF5733");
    // The rgb part is spelled out, while the HSL part is taken from the colour itself. This test
    // therefore checks where the HSL text stands in the tooltip, not how it is calculated.
    EXPECT_EQ(en.tooltip, "Preview swatch · rgb(255, 87, 51) · " + orange.hslString());
    EXPECT_EQ(en.modifierHint, (ActionModifierHint{kOption, "Copy HEX Directly"}));
    const ActionDescriptor zh = ActionTitles::color(orange, true);
    EXPECT_EQ(zh.tooltip, "预览色卡 · rgb(255, 87, 51) · " + orange.hslString());
    EXPECT_EQ(zh.modifierHint, (ActionModifierHint{kOption, "直接复制 HEX"}));
}

// The number of addresses picks the wording: none gives the generic texts, one puts the address in
// the tooltip, and two or more show the count. Titles never contain the address, so only the
// tooltip has to be shortened.
TEST(ActionTitlesTest, LinksCountAndShortenTheAddress) {
    // The part before the filler is 20 characters long, so 28 more give 48, the longest address
    // shown whole, and 40 more give 60, which must be cut.
    const std::string url48 = "https://example.com/" + std::string(28, 'a');
    const std::string url60 = "https://example.com/" + std::string(40, 'b');
    // Guards the fixtures: if someone edits the host name, the rows below would no longer sit at
    // the limit and could pass without testing it. These addresses are plain ASCII, so bytes and
    // characters are the same number.
    ASSERT_EQ(url48.size(), 48u);
    ASSERT_EQ(url60.size(), 60u);
    struct Case {
        std::vector<std::string> urls;
        bool chinese;
        std::string title;
        std::string shortTitle;
        std::string tooltip;
        // Optional so that "no payload" and "an empty payload" stay different results; the table
        // below expects both.
        std::optional<std::string> payload;
    };
    // One empty string still counts as one link: the tooltip falls back to the generic text, yet
    // the payload is present and empty. The 60-character address is cut to 47 characters plus the
    // ellipsis, 48 in sum, while its payload stays complete. Several links leave the payload
    // absent, and repeats are counted: twelve copies of one address give "Open 12 Links".
    const Case cases[] = {
        {{}, false, "Open Link", "Open", "Open link in default app", std::nullopt},
        {{}, true, "打开链接", "打开链接", "在默认应用中打开链接", std::nullopt},
        {{""}, false, "Open Link", "Open", "Open link in default app", ""},
        {{"https://a.io"}, false, "Open Link", "Open", "Open https://a.io", "https://a.io"},
        {{"https://a.io"}, true, "打开链接", "打开链接", "打开 https://a.io", "https://a.io"},
        {{url48}, false, "Open Link", "Open", "Open " + url48, url48},
        {{url60}, false, "Open Link", "Open", "Open " + url60.substr(0, 47) + "…", url60},
        {{"https://a.io", "https://b.io"},
         false,
         "Open 2 Links",
         "Open (2)",
         "Open 2 links in browser",
         std::nullopt},
        {{"https://a.io", "https://b.io"},
         true,
         "打开 2 个链接",
         "打开(2)",
         "在默认浏览器打开 2 个链接",
         std::nullopt},
        {std::vector<std::string>(12, "https://a.io"), false, "Open 12 Links", "Open (12)",
         "Open 12 links in browser", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tooltip);
        const ActionDescriptor d = ActionTitles::links(c.urls, c.chinese);
        EXPECT_EQ(d.id, "openLink");
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.shortTitle, c.shortTitle);
        EXPECT_EQ(d.tooltip, c.tooltip);
        EXPECT_EQ(d.payload, c.payload);
        EXPECT_EQ(d.modifierHint,
                  (ActionModifierHint{kOption, c.chinese ? "复制链接列表" : "Copy Link List"}));
        EXPECT_EQ(d.systemImage, "link");
    }
}

// The launch mode selects the tooltip and the hint, while the titles depend on name and language.
// For a desktop application the hint offers the opposite of the setting: with autoSubmit on it is
// paste without sending, with it off it is paste and send. The web rows offer copying the prompt
// in either state.
TEST(ActionTitlesTest, AskAIFollowsTheTargetsLaunchMode) {
    struct Case {
        AskAILaunchMode mode;
        bool autoSubmit;
        bool chinese;
        std::string name;
        std::string title;
        std::string shortTitle;
        std::string tooltip;
        ActionModifierHint hint;
    };
    // The name goes in as it stands. The web row with an empty name therefore expects "Ask AI · "
    // with a trailing space and two spaces in "Ask  about"; do not tidy those strings. The inline
    // tooltip leaves the name out and speaks of the configured model.
    const Case cases[] = {
        {AskAILaunchMode::desktopApp,
         true,
         false,
         "Claude",
         "Ask AI · Claude",
         "Ask AI",
         "Wake Claude with selected text",
         {kOption, "Paste Without Enter"}},
        {AskAILaunchMode::desktopApp,
         false,
         false,
         "Claude",
         "Ask AI · Claude",
         "Ask AI",
         "Wake Claude with selected text",
         {kOption, "Paste & Send"}},
        {AskAILaunchMode::desktopApp,
         true,
         true,
         "Claude",
         "问 AI · Claude",
         "问AI",
         "唤醒 Claude 并带入选中文本",
         {kOption, "仅粘贴不发送"}},
        {AskAILaunchMode::desktopApp,
         false,
         true,
         "Claude",
         "问 AI · Claude",
         "问AI",
         "唤醒 Claude 并带入选中文本",
         {kOption, "粘贴并直接发送"}},
        {AskAILaunchMode::webURL,
         false,
         false,
         "",
         "Ask AI · ",
         "Ask AI",
         "Ask  about selected text",
         {kOption, "Copy Prompt Only"}},
        {AskAILaunchMode::webURL,
         true,
         true,
         "Kimi",
         "问 AI · Kimi",
         "问AI",
         "在 Kimi 中提问选中内容",
         {kOption, "仅复制提问文本"}},
        {AskAILaunchMode::inlineAPI,
         false,
         false,
         "Model",
         "Ask AI · Model",
         "Ask AI",
         "Ask configured AI model inline",
         {kShift, "Copy Answer"}},
        {AskAILaunchMode::inlineAPI,
         false,
         true,
         "Model",
         "问 AI · Model",
         "问AI",
         "调用已配置 AI 模型就地解答选中内容",
         {kShift, "直接复制回答"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tooltip);
        AskAITargetConfig target;
        target.id = "target-7";
        target.name = c.name;
        target.launchMode = c.mode;
        target.autoSubmit = c.autoSubmit;
        const ActionDescriptor d = ActionTitles::askAI(target, c.chinese);
        EXPECT_EQ(d.id, "askAI");
        EXPECT_EQ(d.title, c.title);
        EXPECT_EQ(d.shortTitle, c.shortTitle);
        EXPECT_EQ(d.tooltip, c.tooltip);
        EXPECT_EQ(d.modifierHint, c.hint);
        // The payload is the target's id, not its name. The descriptor's own id is "askAI" in each
        // row, so the payload is what tells which target was meant.
        EXPECT_EQ(d.payload, "target-7");
        EXPECT_EQ(d.systemImage, "sparkles");
    }
}

// The hint offers whatever a plain click will not do. In an editable field with autoReplace on,
// that is a preview; with it off, it is polishing and replacing. Without an editable field
// autoReplace has no effect, since the concise row has it on and the custom row off and both offer
// Shift to copy.
TEST(ActionTitlesTest, PolishNamesTheStyleAndOffersTheOtherOutcome) {
    struct Case {
        PolishStyle style;
        bool autoReplace;
        bool editable;
        bool chinese;
        std::string tooltip;
        ActionModifierHint hint;
    };
    const Case cases[] = {
        {PolishStyle::natural,
         false,
         true,
         false,
         "Polish text with AI (Natural)",
         {kOption, "Polish & Replace"}},
        {PolishStyle::professional,
         true,
         true,
         false,
         "Polish text with AI (Professional)",
         {kOption, "Preview Only"}},
        {PolishStyle::concise,
         true,
         false,
         false,
         "Polish text with AI (Concise)",
         {kShift, "Copy Polished"}},
        {PolishStyle::natural,
         false,
         true,
         true,
         "调用 AI 模型自动润色（流畅自然）",
         {kOption, "润色并替换原文"}},
        {PolishStyle::academic,
         true,
         true,
         true,
         "调用 AI 模型自动润色（学术正式）",
         {kOption, "仅气泡预览"}},
        {PolishStyle::custom,
         false,
         false,
         true,
         "调用 AI 模型自动润色（自定义风格）",
         {kShift, "直接复制润色"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tooltip);
        PolishConfig config;
        config.defaultStyle = c.style;
        config.autoReplaceEditable = c.autoReplace;
        const ActionDescriptor d = ActionTitles::polish(config, c.editable, c.chinese);
        EXPECT_EQ(d.id, "polish");
        // The titles are the same for each style; the style shows in the tooltip, and its raw
        // value travels in the payload.
        EXPECT_EQ(d.title, c.chinese ? "文本润色" : "Polish Text");
        EXPECT_EQ(d.shortTitle, c.chinese ? "润色" : "Polish");
        EXPECT_EQ(d.tooltip, c.tooltip);
        EXPECT_EQ(d.modifierHint, c.hint);
        EXPECT_EQ(d.payload, rawValue(c.style));
    }
}

TEST(ActionTitlesTest, SearchRuvoAndCustomTexts) {
    // The first field and the name differ only in the capital letter, which lets the payload check
    // prove that the button carries "bing" and not the display name.
    const SearchEngineConfig engine{"bing", "Bing", "https://www.bing.com/search?q=***", true};
    const ActionDescriptor en = ActionTitles::search(engine, false);
    EXPECT_EQ(en.title, "Search Bing");
    EXPECT_EQ(en.shortTitle, "Search");
    EXPECT_EQ(en.tooltip, "Search selected text with Bing");
    EXPECT_EQ(en.payload, "bing");
    EXPECT_EQ(en.modifierHint, std::nullopt);
    const ActionDescriptor zh = ActionTitles::search(engine, true);
    EXPECT_EQ(zh.title, "Bing 搜索");
    EXPECT_EQ(zh.shortTitle, "搜索");
    EXPECT_EQ(zh.tooltip, "使用 Bing 搜索选中内容");

    const ActionDescriptor ruvo = ActionTitles::ruvoRule("example.com", false);
    EXPECT_EQ(ruvo.title, "Add to Ruvo");
    EXPECT_EQ(ruvo.shortTitle, "Ruvo");
    EXPECT_EQ(ruvo.tooltip, "Add selected domain or IP to Ruvo rules");
    EXPECT_EQ(ruvo.payload, "example.com");
    EXPECT_EQ(ruvo.systemImage, "sailboat");
    // Without a domain the button keeps its texts, because none of them quotes the domain; only
    // the payload becomes absent.
    const ActionDescriptor ruvoZh = ActionTitles::ruvoRule(std::nullopt, true);
    EXPECT_EQ(ruvoZh.title, "加入 Ruvo 规则");
    EXPECT_EQ(ruvoZh.shortTitle, "Ruvo");
    EXPECT_EQ(ruvoZh.tooltip, "将选中域名或 IP 加入 Ruvo 分流规则");
    EXPECT_EQ(ruvoZh.payload, std::nullopt);
}

// Trimming applies to the icon and not to the name: " My Tool " keeps its outer spaces in title,
// short title and tooltip. The builder takes no language argument, since the name is shown as
// configured.
TEST(ActionTitlesTest, CustomActionKeepsItsNameAndTrimsItsIcon) {
    struct Case {
        std::string iconName;
        std::string image;
    };
    // Spaces, tabs and line breaks are stripped from both ends of the icon name, and whatever is
    // then empty becomes "bolt".
    const Case cases[] = {
        {"  ", "bolt"}, {"", "bolt"}, {" star.fill ", "star.fill"}, {"\nbolt.fill\t", "bolt.fill"}};
    for (const auto& c : cases) {
        CustomActionConfig action;
        action.id = "A1";
        action.name = " My Tool ";
        action.iconName = c.iconName;
        const ActionDescriptor d = ActionTitles::custom(action);
        // The id has the prefix "custom:" while the payload holds the bare "A1", so code that
        // looks up the configured action should use the payload.
        EXPECT_EQ(d.id, "custom:A1");
        EXPECT_EQ(d.kind, ActionKind::custom);
        EXPECT_EQ(d.title, " My Tool ");
        EXPECT_EQ(d.shortTitle, " My Tool ");
        EXPECT_EQ(d.tooltip, " My Tool ");
        EXPECT_EQ(d.systemImage, c.image);
        EXPECT_EQ(d.payload, "A1");
        EXPECT_EQ(d.modifierHint, std::nullopt);
    }
}

}  // namespace
}  // namespace glimmet
