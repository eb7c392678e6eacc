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
    };
    struct Context {
        const char* script;
        const char* before;
        const char* after;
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
    };
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("glimmet-hostile-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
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
                EXPECT_EQ(outcome.standardOutput, expected) << shell << ": " << *script;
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
