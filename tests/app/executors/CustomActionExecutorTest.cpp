/*
 * Checks how a custom action request becomes one result, with fakes standing in for processes, URL
 * opening, clipboard and haptics, so that each side effect can be read back. A test sets up config
 * and selection, sends a request through run(), then compares the delivered result with what the
 * fakes recorded. URL, rule and search requests answer during the call, while a shell request that
 * passes its checks stays pending until the fake runner completes it. Fakes keep their state for
 * the length of a test, so loops clear what they compare, and haptic counts are totals over the
 * whole test.
 */
#include <gtest/gtest.h>

#include "app/executors/CustomActionExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeProcessRunner.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "tests/app/executors/ResultPrinting.h"

namespace glimmet {
namespace {

using M = ActionModifierState;
using Kind = CustomActionExecutionKind;
using Mode = CustomActionOutputMode;

// GoogleTest builds a new fixture for each test, so changes to config, selection or fakes never
// reach another test. Within one test they persist from run to run.
class CustomActionExecutorTest : public ::testing::Test {
  protected:
    CustomActionExecutorTest() {
        // Haptics are switched on so that a count of zero after a failure shows the executor held
        // back, not that the setting was off.
        config.hapticFeedbackEnabled = true;
        // The apostrophe matters: pasted into a single-quoted shell string, it would end the quote
        // early. Tests that keep this default therefore notice raw substitution.
        context.text = "it's";
        context.isEditable = true;
        context.sourceBundleID = "org.gnome.gedit";
    }

    static CustomActionExecutor::ScriptHost host() {
        return {
            "/usr/bin/zsh", [] {
                // The doubled colon gives PATH an empty entry, which ScriptEnvironment expects to
                // disappear while /custom stays.
                return CustomActionExecutor::Environment{{"PATH", "/usr/bin::/custom"}, {"HOME", "/home/u"}};
            }};
    }

    // Configures exactly one action, always under the id a1 that run() and runShell() ask for by
    // default.
    void addAction(Kind kind, std::string templateText, Mode mode = Mode::bubble, std::string name = "Tool") {
        CustomActionConfig action;
        action.id = "a1";
        action.name = std::move(name);
        action.executionKind = kind;
        action.outputMode = mode;
        action.template_ = std::move(templateText);
        // Assignment replaces the list instead of appending, so a loop can call addAction
        // repeatedly and a1 always means the latest template.
        config.customActions = {action};
    }

    // Runs the request; a process road waits for `answer` from the fake runner.
    std::optional<ActionExecutionResult> run(ActionKind kind = ActionKind::custom,
                                             std::optional<std::string> payload = std::string("a1"),
                                             std::optional<ProcessRunResult> answer = std::nullopt) {
        ActionDescriptor action;
        action.kind = kind;
        action.payload = std::move(payload);
        // Stays empty if nothing is delivered, which is how callers recognise a shell request that
        // started a process and is still waiting.
        std::optional<ActionExecutionResult> out;
        // The callback refers to a local of run(), so a request left unanswered here must not be
        // completed after run() has returned.
        executor.execute(ActionExecutionRequest{action, context, modifiers, config},
                         [&out](ActionExecutionResult r) { out = std::move(r); });
        // The order proves the result is asynchronous: nothing may have arrived before complete(),
        // and complete() must return true. Passing an answer for a request that fails early breaks
        // both expectations.
        if (answer) {
            EXPECT_FALSE(out.has_value()) << "delivered before the process ended";
            EXPECT_TRUE(runner.complete(*answer));
        }
        return out;
    }

    // For runs that must reach the process. If no result arrives, value() throws and the test
    // fails instead of comparing an empty result.
    ActionExecutionResult runShell(ProcessRunResult answer) {
        return run(ActionKind::custom, "a1", answer).value();
    }

    // The marker text tells an untouched clipboard from one that received an empty string. Only
    // the first item is read, so a test making several copies has to clear the items in between.
    std::string copied() const {
        return clipboard.items.empty() ? std::string("<nothing>") : clipboard.items.front().front().second;
    }

    // Builds the result of a process that started and ended by itself: the timeout flag is false
    // and there is no launch error. ResultMapping spells out the other two endings in full.
    static ProcessRunResult exited(int code, std::string out = "", std::string err = "") {
        return ProcessRunResult{code, std::move(out), std::move(err), false, std::nullopt};
    }

    SelectionContext context;
    AppConfig config;
    M modifiers;
    FakeProcessRunner runner;
    FakeURLOpener opener;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    // Must stay below the fakes: members are constructed in declaration order and destroyed in
    // reverse, so the executor is created after the objects it is given and goes away before them.
    CustomActionExecutor executor{runner, opener, clipboard, haptic, host()};
};

TEST_F(CustomActionExecutorTest, Dispatch) {
    EXPECT_EQ(executor.supportedKinds(),
              (std::vector<ActionKind>{ActionKind::custom, ActionKind::ruvoRule, ActionKind::pallidoSearch}));
    // No action is configured yet and the payload is a1, so this message shows that the kind is
    // rejected before any lookup by id.
    EXPECT_EQ(run(ActionKind::copy), ActionExecutionResult::failure("不支持的自定义动作"));
    addAction(Kind::shell, "echo hi");
    // A missing payload and an unknown id give the same message even though an action exists; the
    // executor does not fall back to the only one configured.
    EXPECT_EQ(run(ActionKind::custom, std::nullopt),
              ActionExecutionResult::failure("未找到对应的自定义动作"));
    EXPECT_EQ(run(ActionKind::custom, "gone"), ActionExecutionResult::failure("未找到对应的自定义动作"));
    EXPECT_TRUE(runner.requests.empty());
}

// Both kinds can be configured but are refused on Linux with the action's name in the message. The
// unchanged haptic count shows that a refusal gives no feedback.
TEST_F(CustomActionExecutorTest, AppleScriptAndShortcutsFailBeforeAnyProcess) {
    addAction(Kind::appleScript, "display dialog \"{{text}}\"", Mode::bubble, "Say");
    EXPECT_EQ(run(), ActionExecutionResult::failure("AppleScript 动作「Say」在 Linux 上不可用"));
    addAction(Kind::shortcut, "Make PDF", Mode::bubble, "PDF");
    EXPECT_EQ(run(), ActionExecutionResult::failure("快捷指令动作「PDF」在 Linux 上不可用"));
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_EQ(haptic.count, 0);
}

TEST_F(CustomActionExecutorTest, URLSchemeRoad) {
    struct Case {
        std::string templateText;
        std::string text;
        bool refused;
        ActionExecutionResult expected;
        std::vector<std::string> opened;
    };
    // Templates are trimmed and the text is percent-encoded from its UTF-8 bytes, so 中 becomes
    // %E4%B8%AD and a space becomes %20. A blank template or one without a scheme fails before the
    // opener is asked, while a refused URL is still recorded as requested.
    const Case cases[] = {
        {"notes:q={{text}}",
         "a b",
         false,
         ActionExecutionResult::success("已执行「Tool」"),
         {"notes:q=a%20b"}},
        {"  x-app://open?t=***&u={{text}}\n",
         "中",
         false,
         ActionExecutionResult::success("已执行「Tool」"),
         {"x-app://open?t=%E4%B8%AD&u=%E4%B8%AD"}},
        {"   ", "a", false, ActionExecutionResult::failure("自定义动作「Tool」URL 模板无效"), {}},
        {"no scheme {{text}}",
         "a",
         false,
         ActionExecutionResult::failure("自定义动作「Tool」URL 模板无效"),
         {}},
        {"nohandler:{{text}}",
         "a",
         true,
         ActionExecutionResult::failure("无法打开目标应用或链接"),
         {"nohandler:a"}},
    };
    for (const Case& c : cases) {
        addAction(Kind::urlScheme, c.templateText);
        context.text = c.text;
        opener.requested.clear();
        opener.refuseAll = c.refused;
        EXPECT_EQ(run(), c.expected) << c.templateText;
        EXPECT_EQ(opener.requested, c.opened) << c.templateText;
    }
    // Two of the five cases succeed, and only those give feedback; the refused opening does not,
    // although its URL was valid.
    EXPECT_EQ(haptic.count, 2);
}

// Unquoted, single-quoted and double-quoted placeholders must all end as the same double-quoted
// variable reference. Single quotes have to be rewritten because the shell would not expand a
// variable inside them, and without any quotes the value would be split into words.
TEST_F(CustomActionExecutorTest, ShellRunsTheScriptWithTheTextSafelyPlaced) {
    for (const char* templateText :
         {"echo {{text}} | wc -c", "echo '{{text}}' | wc -c", "echo \"{{text}}\" | wc -c"}) {
        addAction(Kind::shell, std::string("\n ") + templateText + " \n");
        // No answer is given, so the process stays pending; only the recorded request matters
        // here.
        run();
        const ProcessRunRequest& request = runner.requests.back();
        EXPECT_EQ(request.executablePath, "/usr/bin/zsh");
        // The script refers to the text, which reaches the shell in its variable only.
        EXPECT_EQ(request.arguments, (std::vector<std::string>{"-c", "echo \"${GLIMMET_TEXT}\" | wc -c"}));
        EXPECT_EQ(request.environment.at("GLIMMET_TEXT"), "it's");
        EXPECT_EQ(request.standardInput, std::nullopt);
        // The same 15 seconds appear in the timeout message that ResultMapping expects, so the two
        // have to change together.
        EXPECT_EQ(request.timeout, std::chrono::seconds(15));
    }
    // Here the placeholder sits inside a longer double-quoted string. Only the variable reference
    // goes in, since another pair of quotes would close the string around it.
    addAction(Kind::shell, "echo \"said: {{text}}\"");
    run();
    EXPECT_EQ(runner.requests.back().arguments[1], "echo \"said: ${GLIMMET_TEXT}\"");
}

TEST_F(CustomActionExecutorTest, ShellRefusalsBeforeAnyProcess) {
    struct Case {
        std::string templateText;
        std::string text;
        std::string message;
    };
    // Quoting cannot help where the value is evaluated again: in arithmetic, in bash -c, or in
    // eval, even when it gets there through another variable such as n. The last two cases concern
    // the text itself. The explicit length 3 keeps the null character, at which a plain literal
    // would be cut to "a".
    const Case cases[] = {
        {" \n ", "a", "Shell 脚本模板不能为空"},
        {"echo $(( {{text}} ))", "1",
         "脚本「Tool」中 {{text}} "
         "所在的位置无法安全代入选中的文本：选中的文本（直接或经由变量）会进入算术运算，"
         "shell 会把它当作表达式求值。请把文本作为参数交给程序去计算，例如 python3 -c 'import sys; "
         "print(int(sys.argv[1]) * 2)' {{text}}。"},
        {"bash -c \"echo {{text}}\"", "x",
         "脚本「Tool」中 {{text}} 所在的位置无法安全代入选中的文本：选中的文本会被当作代码再读一遍：bash "
         "-c。请把文本作为参数交给程序，或在程序中读取环境变量 GLIMMET_TEXT，例如 sh -c 'printf %s \"$1\"' "
         "sh "
         "{{text}}。"},
        {"n={{text}}; eval \"$n\"", "x",
         "脚本「Tool」中 {{text}} "
         "所在的位置无法安全代入选中的文本：选中的文本会被当作代码再读一遍：eval。请把文本"
         "作为参数交给程序，或在程序中读取环境变量 GLIMMET_TEXT，例如 sh -c 'printf %s \"$1\"' sh "
         "{{text}}。"},
        {"echo {{text}}", std::string(128 * 1024, 'a'),
         "选中的文本过长（超过 128 KiB），无法交给脚本「Tool」"},
        {"echo {{text}}", std::string("a\0b", 3), "选中的文本含有空字符，无法交给脚本「Tool」"},
    };
    for (const Case& c : cases) {
        addAction(Kind::shell, c.templateText);
        context.text = c.text;
        EXPECT_EQ(run(), ActionExecutionResult::failure(c.message)) << c.templateText;
    }
    EXPECT_TRUE(runner.requests.empty());
    // The longest text that still fits one environment entry runs.
    addAction(Kind::shell, "true");
    // The limit covers the whole entry: 131072 bytes minus 1 for the terminating null and 13 for
    // "GLIMMET_TEXT=" leaves 131058 for the text. The script does not mention the text, yet the
    // size still counts because the variable is passed anyway.
    context.text = std::string(128 * 1024 - 1 - std::string("GLIMMET_TEXT=").size(), 'a');
    // An empty result means that the request passed the checks and its process is pending.
    EXPECT_FALSE(run().has_value());
    EXPECT_EQ(runner.requests.size(), 1u);
}

// A text that the program would take as its own option running a command stops the run before any
// process starts; the clipboard and the selection stay as they were. Another text runs.
TEST_F(CustomActionExecutorTest, ShellRefusesATextThatIsAnOptionRunningACommand) {
    addAction(Kind::shell, "rsync -av {{text}} backup/", Mode::copy);
    // Even as one quoted argument this is dangerous: rsync reads -e with the rest attached as the
    // remote shell command to run. The check therefore depends on the text as well as the
    // template.
    context.text = "-esh -c 'touch /tmp/owned'";
    // A nonzero start value lets the later check notice a reset as well as an increment. Copy mode
    // is used because a successful run would write to the clipboard.
    clipboard.count = 7;
    EXPECT_EQ(run(),
              ActionExecutionResult::failure(
                  "没有运行脚本「Tool」：选中的文本会被程序当作运行命令或载入代码的选项：rsync "
                  "-e。请在模板中的 {{text}} 前写上 --（选项到此为止），或通过标准输入把文本交给程序。"));
    config.language = "en";
    EXPECT_EQ(run(),
              ActionExecutionResult::failure(
                  "The script \"Tool\" did not run: the program would read the selected text as its own "
                  "option that runs a command or loads code: rsync -e. Write -- (the end of the options) "
                  "before {{text}} in the template, or give the text to the program on its standard "
                  "input."));
    EXPECT_TRUE(runner.requests.empty());
    EXPECT_TRUE(clipboard.items.empty());
    EXPECT_EQ(clipboard.count, 7);
    EXPECT_EQ(haptic.count, 0);

    // Same template with a harmless value: the refusal belongs to that text, not to the script.
    context.text = "notes.txt";
    EXPECT_FALSE(run().has_value());
    ASSERT_EQ(runner.requests.size(), 1u);
    EXPECT_EQ(runner.requests.back().arguments[1], "rsync -av \"${GLIMMET_TEXT}\" backup/");
}

// A text that begins with "-" where the program reads options stops the run in either language,
// naming the program; after "--" the same text runs.
TEST_F(CustomActionExecutorTest, ShellRefusesATextBeginningWithADashWhereOptionsAreRead) {
    addAction(Kind::shell, "find {{text}}", Mode::copy);
    // find would take this as its action for deleting files. Because find's expression does not
    // accept --, the expected message carries an extra hint that the rsync one lacks.
    context.text = "-delete";
    EXPECT_EQ(run(),
              ActionExecutionResult::failure(
                  "没有运行脚本「Tool」：选中的文本以“-”开头，会被程序当作自己的选项：find。请在模板中的 "
                  "{{text}} 前写上 --（选项到此为止），或通过标准输入把文本交给程序；find "
                  "的表达式不认 --，请把文本放在 -name 这类取值的选项之后。"));
    config.language = "en";
    EXPECT_EQ(run(), ActionExecutionResult::failure(
                         "The script \"Tool\" did not run: the selected text begins with “-” and the program "
                         "would read it as its own option: find. Write -- (the end of the options) before "
                         "{{text}} in the template, or give the text to the program on its standard input; "
                         "find's expression takes no --, so put the text after an option that takes a "
                         "value, such as -name."));
    EXPECT_TRUE(runner.requests.empty());

    config.customActions.clear();
    addAction(Kind::shell, "sort -- {{text}}", Mode::copy);
    // Without the -- in the template, sort would read this as the file to write its output to.
    // After -- it is an ordinary operand, so the run goes ahead.
    context.text = "-o/home/u/notes.txt";
    EXPECT_FALSE(run().has_value());
    EXPECT_EQ(runner.requests.size(), 1u);
}

TEST_F(CustomActionExecutorTest, ScriptEnvironment) {
    addAction(Kind::shell, "env");
    run();
    // PATH keeps the inherited entries in order, drops the empty one, then appends the default
    // directories not yet present; /usr/bin is therefore not repeated. LANG is filled in because
    // the host has none. GLIMMET_TEXT is set although the script has no placeholder.
    const CustomActionExecutor::Environment expected{
        {"PATH", "/usr/bin:/custom:/opt/homebrew/bin:/usr/local/bin:/bin:/usr/sbin:/sbin"},
        {"HOME", "/home/u"},
        {"LANG", "en_US.UTF-8"},
        {"GLIMMET_TEXT", "it's"},
        {"GLIMMET_TEXT_LANGUAGE", "en"},
        {"GLIMMET_APP_BUNDLE_ID", "org.gnome.gedit"},
        {"GLIMMET_IS_EDITABLE", "1"},
    };
    EXPECT_EQ(runner.requests.back().environment, expected);

    struct Case {
        std::string text;
        bool chinese;
        const char* language;
    };
    // The same mixed text gives en or zh depending on the analysis flag, so the language follows
    // the earlier analysis and not the mere presence of Chinese characters. Digits alone give
    // other.
    const Case languages[] = {{"12345", false, "other"}, {"abc 中文", false, "en"}, {"abc 中文", true, "zh"}};
    for (const Case& c : languages) {
        SelectionContext selection;
        selection.text = c.text;
        selection.analysis.isPredominantlyChinese = c.chinese;
        EXPECT_EQ(CustomActionExecutor::scriptEnvironment({}, selection, true).at("GLIMMET_TEXT_LANGUAGE"),
                  c.language);
    }
    // An existing LANG, even empty, stays; the selection's variables win over inherited ones.
    SelectionContext selection;
    // The last argument decides whether the text is passed on. With false, an inherited
    // GLIMMET_TEXT is removed too, so a script cannot mistake an old value for the current
    // selection.
    const auto environment = CustomActionExecutor::scriptEnvironment(
        {{"LANG", ""}, {"GLIMMET_IS_EDITABLE", "1"}, {"GLIMMET_TEXT", "old"}}, selection, false);
    EXPECT_EQ(environment.at("LANG"), "");
    EXPECT_EQ(environment.at("GLIMMET_IS_EDITABLE"), "0");
    EXPECT_EQ(environment.at("GLIMMET_APP_BUNDLE_ID"), "");
    EXPECT_EQ(environment.count("GLIMMET_TEXT"), 0u);
    // With no inherited PATH the result is the default list alone, in its own order.
    EXPECT_EQ(environment.at("PATH"), "/opt/homebrew/bin:/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin");
}

TEST_F(CustomActionExecutorTest, ResultMapping) {
    const std::string longError(500, 'e');
    struct Case {
        ProcessRunResult answer;
        ActionExecutionResult expected;
    };
    // A timeout or launch error decides the message before the exit code does. For a nonzero exit,
    // standard error is shown if it has content, otherwise the code. CRLF and LF become spaces
    // while a lone CR stays, so "bad thing here\rx" counts 16 characters. Long errors keep 160
    // characters plus the ellipsis, hence 161 in the log form. With exit code 0, standard error is
    // ignored.
    const Case cases[] = {
        {ProcessRunResult{-1, "partial", "", true, std::nullopt},
         ActionExecutionResult::failure("脚本「Tool」执行超时（超过 15 秒）")},
        {ProcessRunResult{-1, "", "", false, "No such file or directory"},
         ActionExecutionResult::failure("无法启动 Shell 脚本：No such file or directory")},
        {exited(3, "ignored", longError),
         ActionExecutionResult::failure("脚本执行失败（3）：" + std::string(160, 'e') + "…",
                                        "脚本执行失败（3）：<standard error, 161 characters>")},
        {exited(3, "", " \n "), ActionExecutionResult::failure("脚本「Tool」执行失败（退出码 3）")},
        {exited(-2), ActionExecutionResult::failure("脚本「Tool」执行失败（退出码 -2）")},
        {exited(1, "", "bad\r\nthing\nhere\rx\n"),
         ActionExecutionResult::failure("脚本执行失败（1）：bad thing here\rx",
                                        "脚本执行失败（1）：<standard error, 16 characters>")},
        {exited(0, "", "warning"), ActionExecutionResult::success("已执行「Tool」")},
    };
    for (const Case& c : cases) {
        addAction(Kind::shell, "run {{text}}");
        EXPECT_EQ(runShell(c.answer), c.expected);
    }
    // Only the last case, exit code 0, succeeds; the six failures add nothing.
    EXPECT_EQ(haptic.count, 1);
    // The log form never holds the error output, which may repeat the selection.
    EXPECT_EQ(runShell(exited(2, "", "it's")).logDescription(),
              "failure: 脚本执行失败（2）：<standard error, 4 characters>");
}

TEST_F(CustomActionExecutorTest, OutputModes) {
    BubbleContent bubble;
    bubble.kind = BubbleContentKind::info;
    bubble.title = "Tool";
    bubble.subtitle = "Shell 输出";
    bubble.engineTag = "Shell";
    bubble.sourceText = "it's";
    bubble.bodyText = "hi";
    bubble.canReplaceOriginal = true;
    struct Case {
        Mode mode;
        bool editable;
        bool option;
        std::string output;
        ActionExecutionResult expected;
        std::string copied;
    };
    // Output is trimmed first, and if nothing remains the result is plain success with the
    // clipboard untouched, whatever the mode. Holding option turns a bubble into a copy. Replace
    // hands the text back in its result and leaves the clipboard alone, but falls back to copying
    // when the selection is not editable.
    const Case cases[] = {
        {Mode::bubble, true, false, "  hi\n", ActionExecutionResult::showBubble(bubble), "<nothing>"},
        {Mode::bubble, true, true, "  hi\n", ActionExecutionResult::success("已复制「Tool」输出"), "hi"},
        {Mode::copy, false, false, "hi\n", ActionExecutionResult::success("已复制「Tool」输出"), "hi"},
        {Mode::replace, true, false, "hi\n",
         ActionExecutionResult::replaceSelection("hi", "已用「Tool」输出替换选区"), "<nothing>"},
        {Mode::replace, false, false, "hi\n",
         ActionExecutionResult::success("当前区域不可编辑，已复制「Tool」输出"), "hi"},
        {Mode::silent, true, false, "hi\n", ActionExecutionResult::success("已执行「Tool」"), "<nothing>"},
        {Mode::bubble, true, false, " \n", ActionExecutionResult::success("已执行「Tool」"), "<nothing>"},
        {Mode::copy, true, false, "", ActionExecutionResult::success("已执行「Tool」"), "<nothing>"},
        {Mode::replace, true, true, "", ActionExecutionResult::success("已执行「Tool」"), "<nothing>"},
    };
    for (const Case& c : cases) {
        // Without this, a copy from an earlier case would hide that the current one copied
        // nothing.
        clipboard.items.clear();
        context.isEditable = c.editable;
        modifiers = c.option ? M{M::option} : M{};
        addAction(Kind::shell, "x", c.mode);
        EXPECT_EQ(runShell(exited(0, c.output)), c.expected) << rawValue(c.mode);
        EXPECT_EQ(copied(), c.copied) << rawValue(c.mode);
    }
    // The bubble's subtitle reads in the interface's language.
    context.isEditable = true;
    // The last case leaves option set, which would turn this bubble into a copy.
    modifiers = {};
    addAction(Kind::shell, "x", Mode::bubble);
    config.language = "en";
    bubble.subtitle = "Shell Output";
    EXPECT_EQ(runShell(exited(0, "hi")), ActionExecutionResult::showBubble(bubble));
}

TEST_F(CustomActionExecutorTest, RuvoRule) {
    struct Case {
        std::vector<std::string> detected;
        std::optional<std::string> payload;
        std::string text;
        ActionExecutionResult expected;
        std::vector<std::string> opened;
    };
    const ActionExecutionResult sent = ActionExecutionResult::success("已发送到 Ruvo 添加分流规则");
    // The host comes from the first detected entry, then the payload, then the selected text; each
    // is trimmed, and a blank one passes the choice on. So example.com wins over payload.net,
    // while a detected " " gives way to 10.0.0.1. Encoding & and = keeps a text such as a&b=c from
    // adding query parameters of its own.
    const Case cases[] = {
        {{" example.com ", "other.org"},
         "payload.net",
         "x",
         sent,
         {"ruvo://rule/add?host=example.com&policy=PROXY"}},
        {{" "}, " 10.0.0.1 ", "x", sent, {"ruvo://rule/add?host=10.0.0.1&policy=PROXY"}},
        {{},
         std::nullopt,
         "  sub.example.com \n",
         sent,
         {"ruvo://rule/add?host=sub.example.com&policy=PROXY"}},
        {{}, " ", "a&b=c", sent, {"ruvo://rule/add?host=a%26b%3Dc&policy=PROXY"}},
        {{}, std::nullopt, " \n", ActionExecutionResult::failure("未检测到可添加规则的域名或 IP"), {}},
    };
    for (const Case& c : cases) {
        context.analysis.detectedDomainsOrIPs = c.detected;
        context.text = c.text;
        opener.requested.clear();
        EXPECT_EQ(run(ActionKind::ruvoRule, c.payload), c.expected) << c.text;
        EXPECT_EQ(opener.requested, c.opened) << c.text;
    }
    opener.refuseAll = true;
    // The last case left a blank text and no detected hosts, so a usable text is needed to get as
    // far as the opener.
    context.text = "example.com";
    EXPECT_EQ(run(ActionKind::ruvoRule, std::nullopt),
              ActionExecutionResult::failure("无法打开 Ruvo（请确认已安装 Ruvo）"));
}

TEST_F(CustomActionExecutorTest, PallidoSearch) {
    struct Case {
        std::string base;
        std::string text;
        ActionExecutionResult expected;
        std::vector<std::string> opened;
    };
    const ActionExecutionResult searched = ActionExecutionResult::success("已在 Pallido 中搜索");
    const Case cases[] = {
        {"nas.local:8096/", " Alien ", searched, {"http://nas.local:8096/?q=Alien"}},
        {" https://media.example.com// ",
         "星际 穿越",
         searched,
         {"https://media.example.com/?q=%E6%98%9F%E9%99%85%20%E7%A9%BF%E8%B6%8A"}},
        {"HTTP://Box", "a", searched, {"HTTP://Box/?q=a"}},
        {"  ", "a", ActionExecutionResult::failure("请先在设置中配置 Pallido 服务地址"), {}},
        {"nas.local", " \n", ActionExecutionResult::failure("没有可搜索的内容"), {}},
        {"ftp://nas.local", "a", ActionExecutionResult::failure("Pallido 服务地址格式无效"), {}},
        {"nas local", "a", ActionExecutionResult::failure("Pallido 服务地址格式无效"), {}},
    };
    for (const Case& c : cases) {
        config.ecosystem.pallidoBaseURL = c.base;
        context.text = c.text;
        opener.requested.clear();
        EXPECT_EQ(run(ActionKind::pallidoSearch, std::nullopt), c.expected) << c.base;
        EXPECT_EQ(opener.requested, c.opened) << c.base;
    }
    // The loop ends on an invalid address, which would fail before the opener could refuse.
    config.ecosystem.pallidoBaseURL = "nas.local";
    context.text = "a";
    opener.refuseAll = true;
    EXPECT_EQ(run(ActionKind::pallidoSearch, std::nullopt),
              ActionExecutionResult::failure("无法打开 Pallido"));
}

TEST(CustomActionExecutorStatics, OutputSummary) {
    // Blank output has no summary, which lets a caller tell it from real text and choose another
    // message.
    EXPECT_EQ(CustomActionExecutor::outputSummary(" \n\t"), std::nullopt);
    // Exactly 160 characters is still within the limit, so no ellipsis is added.
    EXPECT_EQ(CustomActionExecutor::outputSummary(std::string(160, 'x')), std::string(160, 'x'));
    // Characters, not bytes: 161 ideographs are cut to 160.
    std::string ideographs;
    for (int i = 0; i < 161; ++i) {
        ideographs += "字";
    }
    const std::optional<std::string> cut = CustomActionExecutor::outputSummary(ideographs);
    // Stops the test here if there is no value, because the next check dereferences it.
    ASSERT_TRUE(cut.has_value());
    // Each ideograph takes three bytes in UTF-8, so 160 of them are 480 bytes. A cut counted in
    // bytes would keep far fewer and could split one in the middle.
    EXPECT_EQ(*cut, ideographs.substr(0, 160 * 3) + "…");
}

}  // namespace
}  // namespace glimmet
