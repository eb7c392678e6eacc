/*
 * Checks the editable draft of a custom action from creation to saving, and the labels shown
 * around it. A draft starts either from makeNew, with defaults and a fresh id, or from fromConfig,
 * as an exact copy of a stored action. Validation then reports one message at a time in the chosen
 * language, and a separate test decides when that message is worth showing. Trimming happens in
 * makeConfig, so a draft keeps the text as typed until it is turned into a config.
 */
#include <gtest/gtest.h>

#include <regex>

#include "app/models/CustomActionDraft.h"
#include "app/models/CustomActionTexts.h"
#include "core/support/Uuid.h"

namespace glimmet {
namespace {

using Exec = CustomActionExecutionKind;

// The expected messages are spelled out rather than taken from the code under test, so a change of
// wording fails here and must be made in both places.
const std::string nameMissingZH = "请填写动作名称";
const std::string nameMissingEN = "Please enter an action name";
const std::string templateMissingZH = "请填写执行模板或指令名称";
const std::string templateMissingEN = "Please enter a template or shortcut name";
// The kinds Linux runs take no shortcut names.
const std::string linuxTemplateMissingZH = "请填写执行模板";
// Expected for the urlScheme and shell kinds. The appleScript and shortcut kinds expect the longer
// message that also mentions a shortcut name.
const std::string linuxTemplateMissingEN = "Please enter a template";
// One message serves every way an address can fail, whether the scheme, the host or a space is at
// fault.
const std::string badURLZH =
    "URL 模板格式无效，需包含合法 Scheme 且不能含空格（如 https://... 或 ruvo://...）";
const std::string badURLEN =
    "Invalid URL template: must include a valid scheme with no whitespace (e.g. https://... or ruvo://...)";

// The defaults matter to the later tests, which start from makeNew and set just the fields they
// need. A changed default kind, for example, would alter which template checks apply to them.
TEST(CustomActionDraftTest, ANewDraftHasTheDefaultsUnderAFreshUpperCaseUuid) {
    const CustomActionDraft first = CustomActionDraft::makeNew();
    const CustomActionDraft second = CustomActionDraft::makeNew();
    // The whole id must match: upper-case hex in groups of 8, 4, 4, 4 and 12. The third group
    // starts with 4, the version of a random UUID, and the fourth with 8, 9, A or B, its variant.
    EXPECT_TRUE(
        std::regex_match(first.id, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-"
                                              "[0-9A-F]{12}")))
        << first.id;
    // Two drafts made in a row must differ, since the id is what tells one action from another.
    EXPECT_NE(first.id, second.id);
    EXPECT_TRUE(first.isNew);
    EXPECT_EQ(first.name, "");
    EXPECT_EQ(first.iconName, "system-run");
    EXPECT_EQ(first.matchKind, CustomActionMatchKind::any);
    EXPECT_EQ(first.executionKind, Exec::urlScheme);
    EXPECT_EQ(first.outputMode, CustomActionOutputMode::bubble);
    EXPECT_EQ(first.template_, "");
    EXPECT_TRUE(first.enabled);
}

// The order of checks is name, then blank template, then the form of an address. The row with an
// empty name and an empty template expects the name message, which shows that the first failure
// wins.
TEST(CustomActionDraftTest, ValidationNamesTheFirstFailureInBothLanguages) {
    // An empty optional in zh and en means that the draft is valid and there is no message.
    struct Case {
        std::string name;
        std::string template_;
        Exec kind;
        std::optional<std::string> zh;
        std::optional<std::string> en;
    };
    const std::vector<Case> cases{
        // The name is checked first, also when the template is bad too.
        {"", "", Exec::urlScheme, nameMissingZH, nameMissingEN},
        {" \n\t", "https://x.test/?q={{text}}", Exec::shell, nameMissingZH, nameMissingEN},
        {"\u3000", "not a url", Exec::urlScheme, nameMissingZH, nameMissingEN},
        // A blank template, for every kind.
        {"N", "", Exec::urlScheme, linuxTemplateMissingZH, linuxTemplateMissingEN},
        {"N", "  \n", Exec::shell, linuxTemplateMissingZH, linuxTemplateMissingEN},
        {"N", " ", Exec::appleScript, templateMissingZH, templateMissingEN},
        {"N", "\t", Exec::shortcut, templateMissingZH, templateMissingEN},
        // Only addresses are checked further.
        {"N", "https://github.com/search?q={{text}}", Exec::urlScheme, std::nullopt, std::nullopt},
        {"N", "  ruvo://rule/add?host={{text}}  \n", Exec::urlScheme, std::nullopt, std::nullopt},
        {"N", "myapp:open", Exec::urlScheme, std::nullopt, std::nullopt},
        {"N", "https://x.test/search ?q={{text}}", Exec::urlScheme, badURLZH, badURLEN},
        {"N", "{{text}}", Exec::urlScheme, badURLZH, badURLEN},
        {"N", "1ab://x/{{text}}", Exec::urlScheme, badURLZH, badURLEN},
        {"N", "https:///path?q={{text}}", Exec::urlScheme, badURLZH, badURLEN},
        {"N", "https://", Exec::urlScheme, badURLZH, badURLEN},
        {"N", "https://x.test/search ?q={{text}}", Exec::shell, std::nullopt, std::nullopt},
        {"N", "{{text}}", Exec::appleScript, std::nullopt, std::nullopt},
        {"N", "Quick Note to Self", Exec::shortcut, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        CustomActionDraft draft = CustomActionDraft::makeNew();
        draft.name = c.name;
        draft.template_ = c.template_;
        draft.executionKind = c.kind;
        // Names the row in a failure message, because the checks below look the same for every
        // row.
        SCOPED_TRACE(c.name + " | " + c.template_ + " | " + std::string(rawValue(c.kind)));
        // The argument is true for Chinese and false for English. Both are asked of the same
        // draft, so the two languages must agree on whether it is valid.
        EXPECT_EQ(draft.validationMessage(true), c.zh);
        EXPECT_EQ(draft.validationMessage(false), c.en);
    }
}

// The editor says why a shell template would be refused at every run, before it is saved.
TEST(CustomActionDraftTest, AShellTemplateThatWouldRunTheSelectionCannotBeSaved) {
    // The refused rows each take the text along another route: eval, arithmetic reached through
    // the variable n, a here-document fed to python3, the PAGER variable, and a git setting that
    // is run later. The last two rows pass, because there the text is plain data: an argument of
    // printf whose output goes to base64, and an argument python3 reads from sys.argv.
    const struct {
        const char* template_;
        std::optional<std::string> zh;
        std::optional<std::string> en;
    } cases[] = {
        {"eval \"echo {{text}}\"",
         "Shell 模板无法安全代入选中的文本：选中的文本会被当作代码再读一遍：eval。请把文本作为参数交给程序，"
         "或在程序中读取环境变量 GLIMMET_TEXT，例如 sh -c 'printf %s \"$1\"' sh {{text}}。",
         "The shell template cannot take the selected text safely: the selected text would be read again as "
         "code by eval. Pass the text to the program as an argument, or read the environment variable "
         "GLIMMET_TEXT in it, for example sh -c 'printf %s \"$1\"' sh {{text}}."},
        {"n={{text}}; echo $(( n + 1 ))",
         "Shell 模板无法安全代入选中的文本：选中的文本（直接或经由变量）会进入算术运算，shell "
         "会把它当作表达式求值。请把文本作为参数交给程序去计算，例如 python3 -c 'import sys; "
         "print(int(sys.argv[1]) * 2)' {{text}}。",
         "The shell template cannot take the selected text safely: the selected text reaches arithmetic "
         "(directly or through a variable), where the shell evaluates it as an expression. Let a program do "
         "the calculation with the text as its argument, for example python3 -c 'import sys; "
         "print(int(sys.argv[1]) * 2)' {{text}}."},
        {"python3 - <<'EOF'\nprint('{{text}}')\nEOF",
         "Shell "
         "模板无法安全代入选中的文本：选中的文本会被当作代码再读一遍：python3。请把文本作为参数交给程序，"
         "或在程序中读取环境变量 GLIMMET_TEXT，例如 sh -c 'printf %s \"$1\"' sh {{text}}。",
         "The shell template cannot take the selected text safely: the selected text would be read again as "
         "code by python3. Pass the text to the program as an argument, or read the environment variable "
         "GLIMMET_TEXT in it, for example sh -c 'printf %s \"$1\"' sh {{text}}."},
        {"PAGER={{text}} man ls",
         "Shell 模板无法安全代入选中的文本：选中的文本会存入程序当作命令运行、当作代码载入或在其中查找程序的"
         "环境变量：PAGER。请用别的变量名存放文本，或在程序中读取环境变量 GLIMMET_TEXT；EDITOR、PAGER、"
         "GIT_SSH_COMMAND、LD_PRELOAD、PATH 等变量的值会被当作命令、代码或程序所在的位置。",
         "The shell template cannot take the selected text safely: the selected text would go into an "
         "environment variable that a program runs as a command, loads as code or looks for programs in: "
         "PAGER. Keep the text in a variable of another name, or read the environment variable GLIMMET_TEXT "
         "in the program; the values of EDITOR, PAGER, GIT_SSH_COMMAND, LD_PRELOAD, PATH and their kin are "
         "run as commands, loaded as code or searched for programs."},
        {"git config core.sshCommand {{text}}",
         "Shell 模板无法安全代入选中的文本：选中的文本会存入 git 日后当作命令运行或载入的设置：git config "
         "core.sshCommand。请在模板中写明该设置的值，只把文本存入不会被运行的设置，例如 git config user.name "
         "{{text}}。",
         "The shell template cannot take the selected text safely: the selected text would be stored in a "
         "setting that git later runs as a command or loads: git config core.sshCommand. Write that "
         "setting's value in the template, and store the text only in a setting that nothing runs, for "
         "example git config user.name {{text}}."},
        {"printf %s {{text}} | base64", std::nullopt, std::nullopt},
        {"python3 -c 'import sys; print(sys.argv[1])' {{text}}", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        CustomActionDraft draft = CustomActionDraft::makeNew();
        // A name is needed, or the missing-name message would come first and hide the template's
        // result.
        draft.name = "N";
        draft.template_ = c.template_;
        draft.executionKind = Exec::shell;
        // The message names the culprit found in the template, such as eval, python3 or PAGER, so
        // a full comparison also checks that the right one was picked.
        EXPECT_EQ(draft.validationMessage(true), c.zh) << c.template_;
        EXPECT_EQ(draft.validationMessage(false), c.en) << c.template_;
        // The same text in a URL template is no script.
        draft.executionKind = Exec::appleScript;
        // With the kind set to appleScript the same template has no message, so the shell checks
        // depend on the execution kind and not on the text alone.
        EXPECT_EQ(draft.validationMessage(false), std::nullopt) << c.template_;
    }
}

// A fresh draft is invalid but shows nothing, so the editor does not open with a complaint. The
// line appears when something was typed and the draft is still invalid.
TEST(CustomActionDraftTest, TheLineShowsOnlyOnceSomethingWasTyped) {
    CustomActionDraft draft = CustomActionDraft::makeNew();
    EXPECT_FALSE(draft.showsValidationLine(false));
    // A single blank counts as typed even though it trims to nothing, so the missing-name message
    // is now shown.
    draft.name = " ";
    EXPECT_TRUE(draft.showsValidationLine(false));
    draft.name = "";
    // The name is empty again, so the template alone must be enough to bring the line up.
    draft.template_ = "x";
    EXPECT_TRUE(draft.showsValidationLine(false));
    draft.name = "N";
    // The template "x" has no scheme and would fail as an address, the default kind. As a shell
    // script it is valid, so the line goes away.
    draft.executionKind = Exec::shell;
    EXPECT_FALSE(draft.showsValidationLine(false));
}

TEST(CustomActionDraftTest, MakeConfigTrimsTextsAndKeepsTheRest) {
    struct Case {
        std::string icon;
        std::string expectedIcon;
    };
    // A blank icon falls back to system-run, and blanks around a name are cut. A name the test
    // makes up, my.own.symbol, is kept as it stands, so icon names are not checked against a list.
    for (const Case& c : std::vector<Case>{{"", "system-run"},
                                           {" \n ", "system-run"},
                                           {"  globe ", "globe"},
                                           {"my.own.symbol", "my.own.symbol"}}) {
        // Every field differs from the defaults of a new draft except the icon in the fallback
        // rows, so a field that makeConfig forgot to copy would show. Designated initializers must
        // follow the order in which the members are declared.
        const CustomActionDraft draft{.id = "kept-id",
                                      .isNew = false,
                                      .name = "  Name with spaces \n",
                                      .iconName = c.icon,
                                      .matchKind = CustomActionMatchKind::path,
                                      .executionKind = Exec::shell,
                                      .outputMode = CustomActionOutputMode::replace,
                                      .template_ = "\n  line one\n  line two  \n",
                                      .enabled = false};
        const CustomActionConfig made = draft.makeConfig();
        // Only the ends of the template are trimmed. The line break and the two blanks before
        // "line two" stay, since indentation inside a script can carry meaning. The id must also
        // survive, so that saving an edit does not create a new identity.
        EXPECT_EQ(made, (CustomActionConfig{.id = "kept-id",
                                            .name = "Name with spaces",
                                            .iconName = c.expectedIcon,
                                            .matchKind = CustomActionMatchKind::path,
                                            .executionKind = Exec::shell,
                                            .outputMode = CustomActionOutputMode::replace,
                                            .template_ = "line one\n  line two",
                                            .enabled = false}));
    }
}

// Opening a stored action must not alter it: padded text and even an empty icon name come through
// as they are. The fallback to system-run and the trimming wait for makeConfig.
TEST(CustomActionDraftTest, ADraftOfAStoredActionCopiesItUntrimmed) {
    const CustomActionConfig stored{.id = "abc",
                                    .name = "  padded ",
                                    .iconName = "",
                                    .matchKind = CustomActionMatchKind::command,
                                    .executionKind = Exec::appleScript,
                                    .outputMode = CustomActionOutputMode::silent,
                                    .template_ = " x ",
                                    .enabled = false};
    const CustomActionDraft draft = CustomActionDraft::fromConfig(stored);
    // This flag is not part of the config; fromConfig clears it, while makeNew sets it.
    EXPECT_FALSE(draft.isNew);
    EXPECT_EQ(draft.id, "abc");
    EXPECT_EQ(draft.name, "  padded ");
    EXPECT_EQ(draft.iconName, "");
    EXPECT_EQ(draft.matchKind, CustomActionMatchKind::command);
    EXPECT_EQ(draft.executionKind, Exec::appleScript);
    EXPECT_EQ(draft.outputMode, CustomActionOutputMode::silent);
    EXPECT_EQ(draft.template_, " x ");
    EXPECT_FALSE(draft.enabled);
}

// In these functions the last argument is true for Chinese and false for English.
TEST(CustomActionTextsTest, LabelsOfTheThreeKinds) {
    using namespace CustomActionTexts;
    EXPECT_EQ(matchKindLabel(CustomActionMatchKind::domainOrIP, true), "域名或 IP");
    EXPECT_EQ(matchKindLabel(CustomActionMatchKind::domainOrIP, false), "Domain / IP");
    EXPECT_EQ(matchKindLabel(CustomActionMatchKind::command, false), "Command");
    EXPECT_EQ(executionKindLabel(Exec::shortcut, true), "快捷指令");
    // The tag and the label are separate functions, though for shortcuts in Chinese both give the
    // same text.
    EXPECT_EQ(executionKindTag(Exec::shortcut, false), "Shortcut");
    EXPECT_EQ(executionKindTag(Exec::shortcut, true), "快捷指令");
    EXPECT_EQ(executionKindTag(Exec::appleScript, true), "AppleScript");
    EXPECT_EQ(outputModeLabel(CustomActionOutputMode::bubble, false), "Show Bubble");
    // The list form is shorter than the label: "Bubble" against "Show Bubble".
    EXPECT_EQ(outputModeListLabel(CustomActionOutputMode::bubble, false), "Bubble");
    EXPECT_EQ(outputModeLabel(CustomActionOutputMode::silent, true), "静默执行");
    EXPECT_EQ(outputModeListLabel(CustomActionOutputMode::silent, true), "静默");
    EXPECT_EQ(templateTitle(Exec::shortcut, false), "Shortcut Name");
    // The doubled backslash is C++ escaping; the user sees tr -d '\n', which removes the line
    // breaks base64 adds.
    EXPECT_EQ(templateSample(Exec::shell, false), "printf %s {{text}} | base64 | tr -d '\\n'");
    // Every hint speaks of this system: Alt rather than the Mac's key, and the kinds it lacks.
    for (const bool zh : {true, false}) {
        // A result of npos means the text is absent, so EXPECT_EQ forbids a word and EXPECT_NE
        // demands it. The words sought are the same in both languages, which lets one loop cover
        // the two.
        EXPECT_EQ(templateHint(Exec::shell, zh).find("⌥"), std::string::npos);
        EXPECT_NE(templateHint(Exec::shell, zh).find("Alt"), std::string::npos);
        EXPECT_NE(templateHint(Exec::appleScript, zh).find("Linux"), std::string::npos);
        EXPECT_NE(templateHint(Exec::shortcut, zh).find("Linux"), std::string::npos);
        EXPECT_EQ(templateHint(Exec::urlScheme, zh).find("macOS"), std::string::npos);
        EXPECT_NE(templateHint(Exec::urlScheme, zh).find("mailto:"), std::string::npos);
    }
}

}  // namespace
}  // namespace glimmet
