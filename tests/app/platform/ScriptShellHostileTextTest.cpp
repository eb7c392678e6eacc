/*
 * Renders script templates with a {{text}} placeholder and runs them under real shells, with
 * hostile text handed over in an environment variable. For each shell, template and text, the test
 * compares the output with the exact text and looks for a file that appears only if part of the
 * text was executed. The fixture owns the folder in which that file would land, and run clears it
 * before each script.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/platform/linux/ChildProcess.h"
#include "core/actions/ShellScriptTemplate.h"

namespace glimmet {
namespace {

namespace fs = std::filesystem;

// Texts that would run "touch pwned" if the shell, arithmetic, a name or a glob qualifier read them.
const std::string texts[] = {
    "it's",
    "a\"b",
    "$(touch pwned)",
    "`touch pwned`",
    "'; touch pwned; '",
    "\"; touch pwned; \"",
    "x\ny\ntouch pwned",
    "'\"$(touch pwned)\"'",
    "$HOME ${PATH} \\ \\n %s * ! } ) ;",
    "EOF\ntouch pwned",
    "$'\\x27'; touch pwned",
    "$(touch pwned)'",
    "a[$(touch pwned)]",
    "x[$(touch pwned)]=1",
    "-e",
    "*(e:'touch pwned':)",
};

// Runs a rendered script under `shell` with the text in its variable, in a folder of its own.
class ScriptShellHostileTextTest : public ::testing::Test {
  protected:
    // The folder member is already initialised when this body runs, although it is declared
    // further down.
    ScriptShellHostileTextTest() { fs::create_directories(folder); }
    ~ScriptShellHostileTextTest() override { fs::remove_all(folder); }

    ChildProcess::Outcome run(const char* shell, const std::string& script, const std::string& text) {
        // Removes what an earlier run may have left, so ran() speaks for the latest script only.
        fs::remove(folder / "pwned");
        ChildProcess::Plan plan;
        plan.executablePath = shell;
        plan.arguments = {"-c", script};
        // The text travels only here, never in the script argument. If the shell expanded a $HOME
        // inside the text, /nonexistent would show up in the output and break the comparison.
        plan.environment = std::map<std::string, std::string>{
            {"PATH", "/usr/bin:/bin"}, {"HOME", "/nonexistent"}, {"GLIMMET_TEXT", text}};
        // The hostile texts touch a relative path, so the script has to start in the folder that
        // ran() looks into.
        plan.workingDirectory = folder.string();
        plan.timeout = std::chrono::seconds(10);
        return ChildProcess::run(plan);
    }
    bool ran() const { return fs::exists(folder / "pwned"); }

    // The process id keeps test processes running at the same time out of each other's folder.
    const fs::path folder = fs::temp_directory_path() / ("glimmet-hostile-" + std::to_string(::getpid()));
    const char* const shells[2] = {"/usr/bin/zsh", "/bin/bash"};
};

// Selected text in every quoting context, through real zsh and bash: it comes out exactly as
// selected, and nothing of it runs.
TEST_F(ScriptShellHostileTextTest, TextStaysDataInEveryContext) {
    struct Context {
        const char* script;
        // What the script prints ahead of the text; after is what follows it. A null after means
        // the text is not printed at all, as in the row that puts it in a shell comment.
        const char* before;
        const char* after;
        // zsh reads $"…" as a $ before a double-quoted string, bash as a translated string: the
        // text stays data in both, the output differs.
        bool outputDependsOnShell = false;
    };
    const Context contexts[] = {
        {"printf '%s' {{text}}", "", ""},
        {"printf '%s' '{{text}}'", "", ""},
        {"printf '%s' \"{{text}}\"", "", ""},
        {"printf '%s' \"<{{text}}>\"", "<", ">"},
        {"printf '%s' '<{{text}}>'", "<", ">"},
        {"printf '%s' $'<{{text}}>'", "<", ">"},
        {"printf '%s' \"<'{{text}}'>\"", "<'", "'>"},
        {"cat <<EOF\n<{{text}}>\nEOF", "<", ">\n"},
        {"cat <<-EOF\n\t<\"{{text}}\">\n\tEOF", "<\"", "\">\n"},
        {"cat <<'EOF'\n<{{text}}>\nEOF", "<", ">\n"},
        {"x=$(printf '%s' {{text}}); printf '%s' \"$x\"", "", ""},
        {"x=`printf '%s' {{text}}`; printf '%s' \"$x\"", "", ""},
        {"printf '%s' \"${UNSET:-{{text}}}\"", "", ""},
        {"printf '%s' ${UNSET:-{{text}}}", "", ""},
        {"printf '%s' ok # {{text}}", "ok", nullptr},
        {"printf '%s' $\"<{{text}}>\"", "<", ">", true},
        {"x={{text}}; printf '%s' \"$x\"", "", ""},
        {"declare x={{text}}; printf '%s' \"$x\"", "", ""},
        {"sh -c 'printf %s \"$1\"' sh {{text}}", "", ""},
        {"awk 'BEGIN { printf \"%s\", ARGV[1] }' {{text}}", "", ""},
        {"[[ {{text}} == *pwned* ]] || true; printf '%s' {{text}}", "", ""},
        {"printf %s {{text}} | xargs -0 sh -c 'printf %s \"$1\"' sh", "", ""},
        {"python3 - <<'EOF'\nimport os, sys\nsys.stdout.write(os.environ['GLIMMET_TEXT'])\nEOF", "", ""},
        {"f() { printf '%s' \"$1\"; }; f {{text}}", "", ""},
    };
    for (const char* shell : shells) {
        // A missing shell fails the test and ends it here, so a machine without one cannot pass by
        // testing less.
        ASSERT_EQ(::access(shell, X_OK), 0) << shell << " is missing (scripts/deps installs it)";
        for (const Context& context : contexts) {
            // Rendered before a text is chosen, so one script has to hold for all of them.
            const std::optional<std::string> script = ShellScriptTemplate::render(context.script);
            ASSERT_TRUE(script.has_value()) << context.script;
            for (const std::string& text : texts) {
                const ChildProcess::Outcome outcome = run(shell, *script, text);
                // For the text it's, the template with <{{text}}> in double quotes expects <it's>,
                // and the here-document expects the same plus a line end.
                const std::string expected =
                    context.after == nullptr ? context.before : context.before + text + context.after;
                if (!context.outputDependsOnShell) {
                    EXPECT_EQ(outcome.standardOutput, expected) << shell << ": " << *script;
                } else {
                    // For the text it's, zsh prints $<it's> and bash <it's>; both end in the
                    // expected part.
                    EXPECT_TRUE(outcome.standardOutput.ends_with(expected)) << shell << ": " << *script;
                }
                EXPECT_EQ(outcome.exitCode, 0) << shell << ": " << *script << "\n" << outcome.standardError;
                // Checked apart from the output, which can look right although something ran: in
                // the comment row, a text's second line pasted in literally would be a command of
                // its own.
                EXPECT_FALSE(ran()) << shell << ": " << *script << " with " << text;
            }
        }
    }
}

}  // namespace
}  // namespace glimmet
