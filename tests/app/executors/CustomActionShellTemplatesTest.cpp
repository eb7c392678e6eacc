// Shell templates through the custom action executor, the real process runner and real zsh and
// bash, with selections that would make a marker file if any shell or program read them as code:
// every template that would read the text again is refused before a process starts, and templates
// that take the text as an argument still run and print it as selected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/executors/CustomActionExecutor.h"
#include "app/platform/fake/FakeClipboard.h"
#include "app/platform/fake/FakeHapticPerformer.h"
#include "app/platform/fake/FakeURLOpener.h"
#include "app/platform/linux/PosixProcessRunner.h"
#include "tests/app/platform/HandOverScheduler.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

class CustomActionShellTemplatesTest : public ::testing::Test {
  protected:
    CustomActionShellTemplatesTest() { fs::create_directories(folder); }
    ~CustomActionShellTemplatesTest() override { fs::remove_all(folder); }

    // The action's result, with the marker file's path in the text where it says MARKER.
    ActionExecutionResult run(const std::string& shell, const std::string& script, const std::string& text) {
        CustomActionExecutor::ScriptHost host;
        host.shellPath = shell;
        host.processEnvironment = [] {
            return CustomActionExecutor::Environment{{"PATH", "/usr/bin:/bin"}, {"HOME", "/nonexistent"}};
        };
        CustomActionExecutor executor(runner, opener, clipboard, haptic, host);
        AppConfig config;
        CustomActionConfig action;
        action.id = "tool";
        action.name = "Tool";
        action.executionKind = CustomActionExecutionKind::shell;
        action.outputMode = CustomActionOutputMode::bubble;
        action.template_ = script;
        config.customActions = {action};
        ActionDescriptor descriptor;
        descriptor.kind = ActionKind::custom;
        descriptor.payload = "tool";
        SelectionContext context;
        context.text = text;
        std::optional<ActionExecutionResult> result;
        executor.execute(ActionExecutionRequest{descriptor, context, {}, config},
                         [&result](ActionExecutionResult r) { result = std::move(r); });
        while (!result && scheduler.runNext()) {
        }
        EXPECT_TRUE(result.has_value()) << script;
        return result.value_or(ActionExecutionResult::failure("no answer"));
    }

    std::vector<std::string> texts() const {
        const std::string marker = (folder / "marker").string();
        const std::string touch = "touch " + marker;
        return {
            "$(" + touch + ")",
            "`" + touch + "`",
            "'; " + touch + "; '",
            "x\n" + touch + "\n",
            "EOF\n" + touch,
            "a[$(" + touch + ")]",
            "b[$(" + touch + ")]",
            "*(e:'" + touch + "':)",
            "'); .shell " + touch + " --",
            "1); __import__('os').system('" + touch + "'); (1",
            "{} ; " + touch,
            touch + " |",
        };
    }
    bool marked() const { return fs::exists(folder / "marker"); }

    testing_support::HandOverScheduler scheduler;
    PosixProcessRunner runner{scheduler};
    FakeURLOpener opener;
    FakeClipboard clipboard;
    FakeHapticPerformer haptic;
    const fs::path folder = fs::temp_directory_path() / ("glimmet-templates-" + std::to_string(::getpid()));
};

TEST_F(CustomActionShellTemplatesTest, NoShapeThatReadsTheTextAgainRunsInEitherShell) {
    // Every shape found to run a selection: zsh's subscripts, code handed to other programs, a
    // function that evals its parameter, shells given one more option, env -S, a here-document's
    // end word continued on the next line, arithmetic through a variable.
    const char* const shapes[] = {
        "a=(1 2); b=(1); echo $a[{{text}}]",
        "n={{text}}; a=(1 2); b=(1); echo $a[$n]",
        "python3 - <<'EOF'\nprint('{{text}}')\nEOF",
        "python3 - <<EOF\nprint('{{text}}')\nEOF",
        "sqlite3 :memory: \"select '{{text}}'\"",
        "printf %s {{text}} | sqlite3 :memory:",
        "perl -ne 'print \"{{text}}\"' /dev/null",
        "printf %s {{text}} | xargs -I{} sh -c 'echo {}'",
        "f() { eval \"$1\"; }; f {{text}}",
        "bash -O extglob -c 'echo {{text}}'",
        "bash +o pipefail -c \"echo {{text}}\"",
        "bash -c -e 'echo {{text}}'",
        "bash -c -- 'echo {{text}}'",
        "env -S 'sh -c' {{text}}",
        "cat <<'E\\\nOF'\n{{text}}\nEOF\neval \"$(cat)\"",
        "n={{text}}; echo $((n * 2))",
        "b=(1); n={{text}}; [[ $n -gt 9 ]]",
        "b=(1); declare -i n; n={{text}}",
        "printf -v{{text}} x",
        "b=(1); x={{text}}; printf '%d' \"$x\"",
        "x=$(printf %s {{text}}); eval \"$x\"",
        "printf %s {{text}} | while read -r l; do eval \"$l\"; done",
        "sh -c 'eval \"$1\"' sh {{text}}",
        "echo {{text}} | sh",
        // Integer variables the text reaches, prompt and start-up expansion, options, variables
        // and git settings a program runs or loads, perl's two-argument open.
        "b=(1); declare -i n; read -r n <<< {{text}}",
        "b=(1); typeset -i n; read -r n <<< {{text}}",
        "b=(1); declare -ai a; mapfile -t a <<< {{text}}",
        "x={{text}}; echo \"${x@P}\"",
        "PROMPT_COMMAND={{text}} bash --norc -i </dev/null",
        "BASH_ENV={{text}} bash -c :",
        "PS4={{text}}; set -x; :",
        "git -c core.fsmonitor={{text}} -C / status",
        "git -c alias.x=!{{text}} x",
        "GIT_SSH_COMMAND={{text}} git -C / fetch",
        "env LD_PRELOAD={{text}} true",
        "PATH={{text}} true",
        "git config -f /dev/null core.pager {{text}}",
        "tar --checkpoint=1 --checkpoint-action=exec={{text}} -cf /dev/null /dev/null",
        "tar --to-command={{text}} -cf /dev/null /dev/null",
        "perl -ne 'print' {{text}}",
        "perl -ne 'print' -- {{text}}",
        "perl -e 'print while <>' {{text}}",
    };
    for (const char* shell : {"/usr/bin/zsh", "/bin/bash"}) {
        ASSERT_EQ(::access(shell, X_OK), 0) << shell << " is missing (scripts/deps installs it)";
        for (const char* shape : shapes) {
            for (const std::string& text : texts()) {
                const ActionExecutionResult result = run(shell, shape, text);
                EXPECT_NE(result.asFailure(), nullptr) << shell << ": " << shape;
                EXPECT_TRUE(result.message().starts_with(
                    "脚本「Tool」中 {{text}} 所在的位置无法安全代入选中的文本："))
                    << result.message();
                EXPECT_FALSE(marked()) << shell << ": " << shape << " with " << text;
            }
        }
    }
}

TEST_F(CustomActionShellTemplatesTest, TemplatesThatPassTheTextAsAnArgumentStillRun) {
    const char* const templates[] = {
        "printf %s '{{text}}' | cat",
        "python3 -c 'import sys; sys.stdout.write(sys.argv[1])' {{text}}",
        "sh -c 'printf %s \"$1\"' sh {{text}}",
        "printf %s {{text}} | xargs -0 printf %s",
    };
    const std::vector<std::string> all = texts();
    for (const char* shell : {"/usr/bin/zsh", "/bin/bash"}) {
        for (const char* script : templates) {
            for (const std::string& text : {all[0], all[2], all[3], all[5], all[7], all[9]}) {
                const ActionExecutionResult result = run(shell, script, text);
                const auto* bubble = result.asShowBubble();
                ASSERT_NE(bubble, nullptr) << shell << ": " << script << ": " << result.message();
                // The bubble shows the output trimmed.
                std::string expected = text;
                while (!expected.empty() && (expected.back() == '\n' || expected.back() == ' ')) {
                    expected.pop_back();
                }
                EXPECT_EQ(bubble->content.bodyText, expected) << shell << ": " << script;
                EXPECT_FALSE(marked()) << shell << ": " << script << " with " << text;
            }
        }
    }
}

}  // namespace
}  // namespace glimmet
