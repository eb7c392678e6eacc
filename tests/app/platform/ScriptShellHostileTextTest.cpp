#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "app/platform/linux/ChildProcess.h"
#include "core/actions/ShellScriptTemplate.h"

namespace glimmet {
namespace {

// Selected text through the template splice into real zsh and bash, in every quoting context:
// it must come out exactly as selected, and nothing of it may run.
TEST(ScriptShellHostileTextTest, TextStaysDataInEveryContext) {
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
    };
    struct Context {
        const char* script;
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
    };
    // Where the shell or the command would read the text again as code, a name or a number, no
    // quoting helps: the script is refused whatever the text.
    const char* const refused[] = {
        "echo \\{{text}}",
        "echo \"\\{{text}}\"",
        "echo ${{text}}",
        "[[ {{text}} -gt 0 ]]",
        "let x={{text}}",
        "declare -i x={{text}}",
        "typeset -i n; n={{text}}",
        "s=abc; echo ${s:{{text}}}",
        "a=(1); echo ${a[{{text}}]}",
        "a[{{text}}]=1",
        "declare {{text}}",
        "read {{text}} < /dev/null",
        "printf -v {{text}} x",
        "[[ -v {{text}} ]]",
        "bash -c \"echo {{text}}\"",
        "eval \"echo {{text}}\"",
        "awk \"BEGIN { print \\\"{{text}}\\\" }\"",
        "{{text}}",
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimmet-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* script : refused) {
        for (const std::string& text : texts) {
            EXPECT_EQ(ShellScriptTemplate::render(script, text), std::nullopt) << script << " with " << text;
        }
    }
    for (const char* shell : {"/usr/bin/zsh", "/bin/bash"}) {
        if (::access(shell, X_OK) != 0) {
            ADD_FAILURE() << shell << " is missing (scripts/deps installs it)";
            continue;
        }
        for (const Context& context : contexts) {
            for (const std::string& text : texts) {
                const std::optional<std::string> script = ShellScriptTemplate::render(context.script, text);
                if (!script) {
                    // Only the quoted here-document may refuse, and only for a line that ends it.
                    EXPECT_EQ(text, "EOF\ntouch pwned");
                    continue;
                }
                ChildProcess::Plan plan;
                plan.executablePath = shell;
                plan.arguments = {"-c", *script};
                plan.environment = std::map<std::string, std::string>{
                    {"PATH", "/usr/bin:/bin"}, {"HOME", "/nonexistent"}, {"GLIMMET_TEXT", text}};
                plan.workingDirectory = folder.string();
                plan.timeout = std::chrono::seconds(10);
                const ChildProcess::Outcome outcome = ChildProcess::run(plan);
                const std::string expected =
                    context.after == nullptr ? context.before : context.before + text + context.after;
                if (!context.outputDependsOnShell) {
                    EXPECT_EQ(outcome.standardOutput, expected) << shell << ": " << *script;
                } else {
                    EXPECT_TRUE(outcome.standardOutput.ends_with(expected)) << shell << ": " << *script;
                }
                EXPECT_EQ(outcome.exitCode, 0) << shell << ": " << *script << "\n" << outcome.standardError;
                EXPECT_FALSE(std::filesystem::exists(folder / "pwned")) << shell << ": " << *script;
                std::filesystem::remove(folder / "pwned");
            }
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace glimmet
