// Shell templates through the custom action executor, the real process runner and real zsh and
// bash, with selections that would make a marker file if any shell or program read them as code:
// every template that would read the text again is refused before a process starts, and templates
// that take the text as an argument still run and print it as selected.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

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
        // Programs that hand a value to a shell: awk's system(), pipes and getline from a -v value,
        // ENVIRON or ARGV; sed's e command and s///e on the text as input; python, perl and ruby
        // code that runs its arguments; ed's "!".
        "awk -v t={{text}} 'BEGIN{system(t)}'",
        "awk -v t={{text}} 'BEGIN{print \"x\" | t}'",
        "awk -v t={{text}} 'BEGIN{t | getline x; print x}'",
        "awk 'BEGIN{system(ENVIRON[\"GLIMMET_TEXT\"])}'",
        "awk 'BEGIN{system(ARGV[1])}' {{text}}",
        "printf %s {{text}} | sed e",
        "printf %s {{text}} | sed 's/.*/&/e'",
        "python3 -c 'import os, sys; os.system(sys.argv[1])' {{text}}",
        "perl -e 'system($ARGV[0])' {{text}}",
        "perl -e 'open(F, $ARGV[0]); print <F>' {{text}}",
        "ruby -e 'system(ARGV[0])' {{text}}",
        "printf '!%s\\nq\\n' {{text}} | ed -s",
        // A variable the text reaches, evaluated by an inner shell.
        "env X={{text}} sh -c 'eval \"$X\"'",
        "export X={{text}}; bash -c 'eval \"$X\"'",
        "X={{text}} bash -c '$X'",
        // Variables a program reads its options from.
        "TAR_OPTIONS={{text}} tar -cf /dev/null /dev/null",
        "MAKEFLAGS={{text}} make -f /dev/null",
        "ZIPOPT={{text}} zip -q /dev/null /dev/null",
        // The shell's own tables of code, and an array assignment read again.
        "functions[z]={{text}}; z",
        "commands[ls]={{text}}; ls",
        "BASH_CMDS[ls]={{text}}; ls",
        "hash -p {{text}} ls; ls",
        "declare -a a={{text}}",
        // Code read back from what the script wrote, and the shell by another name.
        "exec 3<<< {{text}}; source /dev/fd/3",
        "printf %s {{text}} > s.sh; . ./s.sh",
        "printf %s {{text}} | /proc/self/exe",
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

// A selection that begins with "-" where a program reads options never reaches the program: find's
// -delete leaves the folder as it was, sort's and shuf's -o/--output and tee's -a leave the named
// file; with "--" before it the same selection is a file name like any other.
TEST_F(CustomActionShellTemplatesTest, ASelectionIsNeverAnOptionInEitherShell) {
    const fs::path kept = folder / "Documents" / "thesis.txt";
    const fs::path victim = folder / "victim.txt";
    const auto plant = [&] {
        fs::create_directories(kept.parent_path());
        std::ofstream(kept) << "chapter one";
        std::ofstream(victim) << "keep me";
    };
    const auto intact = [&] {
        std::ifstream a(kept);
        std::ifstream b(victim);
        std::string first;
        std::string second;
        std::getline(a, first);
        std::getline(b, second);
        return first == "chapter one" && second == "keep me";
    };
    const std::string in = "cd '" + folder.string() + "' && ";
    struct Case {
        std::string script;
        std::string text;
    };
    const Case refusedCases[] = {
        {in + "find {{text}}", "-delete"},
        {in + "find . -name x -o {{text}}", "-delete"},
        {in + "find -- {{text}}", "-delete"},
        {in + "printf 'b\\na\\n' > list; sort {{text}} list", "-o" + victim.string()},
        {in + "printf 'b\\na\\n' > list; sort {{text}} list", "--output=" + victim.string()},
        {in + "shuf -e a b {{text}}", "-o" + victim.string()},
        {in + "x={{text}}; sort \"$x\" /dev/null", "-o" + victim.string()},
        {in + "printf %s {{text}} | xargs rm", "x -rf Documents"},
    };
    const Case runCases[] = {
        {in + "find -name {{text}}", "-delete"},
        {in + "sort -- {{text}} 2>/dev/null; true", "-o" + victim.string()},
        {in + "printf %s {{text}} | xargs rm -- 2>/dev/null; true", "x -rf Documents"},
    };
    for (const char* shell : {"/usr/bin/zsh", "/bin/bash"}) {
        for (const Case& c : refusedCases) {
            plant();
            const ActionExecutionResult result = run(shell, c.script, c.text);
            EXPECT_NE(result.asFailure(), nullptr) << shell << ": " << c.script;
            EXPECT_TRUE(result.message().starts_with("没有运行脚本「Tool」：选中的文本以“-”开头"))
                << result.message();
            EXPECT_TRUE(intact()) << shell << ": " << c.script << " with " << c.text;
        }
        for (const Case& c : runCases) {
            plant();
            const ActionExecutionResult result = run(shell, c.script, c.text);
            EXPECT_EQ(result.asFailure(), nullptr) << shell << ": " << c.script << ": " << result.message();
            EXPECT_TRUE(intact()) << shell << ": " << c.script << " with " << c.text;
        }
    }
}

TEST_F(CustomActionShellTemplatesTest, TemplatesThatPassTheTextAsAnArgumentStillRun) {
    const char* const templates[] = {
        "printf %s '{{text}}' | cat",
        "python3 -c 'import sys; sys.stdout.write(sys.argv[1])' {{text}}",
        "sh -c 'printf %s \"$1\"' sh {{text}}",
        "printf %s {{text}} | xargs -0 printf %s",
        // A variable an inner shell only prints.
        "X={{text}} bash -c 'printf %s \"$X\"'",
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
