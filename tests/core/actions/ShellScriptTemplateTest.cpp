#include <gtest/gtest.h>

#include "core/actions/ShellScriptTemplate.h"

namespace glimmet {
namespace {

TEST(ShellScriptTemplateTest, SingleQuotedWord) {
    EXPECT_EQ(ShellScriptTemplate::singleQuoted("it's"), "'it'\\''s'");
    EXPECT_EQ(ShellScriptTemplate::singleQuoted(""), "''");
}

TEST(ShellScriptTemplateTest, FormByContext) {
    struct Case {
        const char* script;
        const char* expected;
    };
    // The selection is «it's».
    const Case cases[] = {
        // Bare or wrapped exactly in quotes: one single-quoted word, as the templates always had.
        {"echo {{text}} | wc -c", "echo 'it'\\''s' | wc -c"},
        {"echo '{{text}}' | wc -c", "echo 'it'\\''s' | wc -c"},
        {"echo \"{{text}}\" | wc -c", "echo 'it'\\''s' | wc -c"},
        {"echo {{text}}{{text}}", "echo 'it'\\''s''it'\\''s'"},
        {"echo $(printf %s {{text}})", "echo $(printf %s 'it'\\''s')"},
        {"echo \"$(printf %s \"{{text}}\")\"", "echo \"$(printf %s 'it'\\''s')\""},
        // Inside longer strings: the variable.
        {"echo \"say {{text}} now\"", "echo \"say ${GLIMMET_TEXT} now\""},
        {"echo 'say {{text}} now'", "echo 'say '\"${GLIMMET_TEXT}\"' now'"},
        {"echo $'say {{text}}\\n'", "echo $'say '\"${GLIMMET_TEXT}\"$'\\n'"},
        {"echo \"a '{{text}}' b\"", "echo \"a '${GLIMMET_TEXT}' b\""},
        {"echo ${X:-{{text}}}", "echo ${X:-\"${GLIMMET_TEXT}\"}"},
        {"echo \"${X:-{{text}}}\"", "echo \"${X:-${GLIMMET_TEXT}}\""},
        {"echo `printf %s {{text}}`", "echo `printf %s \"${GLIMMET_TEXT}\"`"},
        {"echo hi # was {{text}}", "echo hi # was ${GLIMMET_TEXT}"},
        {"echo a#{{text}}", "echo a#'it'\\''s'"},
        // A translated string is a double-quoted one, never ANSI-C quoting.
        {"echo $\"{{text}}\"", "echo $\"${GLIMMET_TEXT}\""},
        // Values, positional arguments and data operands take the text as it is.
        {"x={{text}}; declare y={{text}}", "x='it'\\''s'; declare y='it'\\''s'"},
        {"sh -c 'printf %s \"$1\"' sh {{text}}", "sh -c 'printf %s \"$1\"' sh 'it'\\''s'"},
        {"python3 -c 'import sys' {{text}}", "python3 -c 'import sys' 'it'\\''s'"},
        {"awk '{print}' {{text}}", "awk '{print}' 'it'\\''s'"},
        {"[[ {{text}} == x* ]]", "[[ 'it'\\''s' == x* ]]"},
        {"for w in {{text}}; do echo \"$w\"; done", "for w in 'it'\\''s'; do echo \"$w\"; done"},
        {"echo {{text}} >out 2>&1", "echo 'it'\\''s' >out 2>&1"},
        // Here-documents: expanded unless quoted; a quoted one takes the text as it is.
        {"cat <<EOF\n> {{text}}\nEOF\necho {{text}}", "cat <<EOF\n> ${GLIMMET_TEXT}\nEOF\necho 'it'\\''s'"},
        {"cat <<-EOF\n\t\"{{text}}\"\n\tEOF", "cat <<-EOF\n\t\"${GLIMMET_TEXT}\"\n\tEOF"},
        {"cat <<'EOF'\n{{text}}\nEOF", "cat <<'EOF'\nit's\nEOF"},
        {"cat <<< {{text}}", "cat <<< 'it'\\''s'"},
        // No placeholder: unchanged; "***" is not one.
        {"date; echo ***", "date; echo ***"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShellScriptTemplate::render(c.script, "it's"), std::optional<std::string>(c.expected))
            << c.script;
        EXPECT_EQ(ShellScriptTemplate::check(c.script), std::nullopt) << c.script;
    }
}

TEST(ShellScriptTemplateTest, RefusesWhereNoFormIsInert) {
    using R = ShellScriptTemplate::Refusal;
    struct Case {
        const char* script;
        R refusal;
        const char* command;
    };
    const Case cases[] = {
        {"echo $(( {{text}} + 1 ))", R::arithmetic, ""},
        {"(( n = {{text}} ))", R::arithmetic, ""},
        {"echo $[ {{text}} ]", R::arithmetic, ""},
        {"[[ {{text}} -gt 0 ]]", R::arithmetic, ""},
        {"[[ 1 -eq 1 && {{text}} -lt 2 ]]", R::arithmetic, ""},
        {"let x={{text}}", R::arithmetic, ""},
        {"declare -i x={{text}}", R::arithmetic, ""},
        {"typeset -i n; n={{text}}", R::arithmetic, ""},
        {"s=abc; echo ${s:{{text}}}", R::arithmetic, ""},
        {"echo ${a[{{text}}]}", R::arithmetic, ""},
        {"a[{{text}}]=1", R::arithmetic, ""},
        {"x=([{{text}}]=1)", R::arithmetic, ""},
        {"echo \\{{text}}", R::afterBackslash, ""},
        {"echo \"a\\{{text}}\"", R::afterBackslash, ""},
        {"echo ${{text}}", R::variableName, ""},
        {"echo ${!{{text}}}", R::variableName, ""},
        {"declare {{text}}", R::variableName, ""},
        {"export {{text}}=1", R::variableName, ""},
        {"read {{text}} < /dev/null", R::variableName, ""},
        {"unset {{text}}", R::variableName, ""},
        {"printf -v {{text}} x", R::variableName, ""},
        {"[[ -v {{text}} ]]", R::variableName, ""},
        {"{{text}}", R::commandName, ""},
        {"sudo -u me {{text}} --help", R::commandName, ""},
        {"env A=1 {{text}}", R::commandName, ""},
        {"python3 {{text}}", R::commandName, ""},
        {"eval \"echo {{text}}\"", R::rereadAsCode, "eval"},
        {"f() { eval {{text}}; }; f", R::rereadAsCode, "eval"},
        {"x=$(eval {{text}})", R::rereadAsCode, "eval"},
        {"bash -c \"echo {{text}}\"", R::rereadAsCode, "bash -c"},
        {"nohup sh -ec 'echo {{text}}'", R::rereadAsCode, "sh -c"},
        {"find . -exec sh -c 'echo {{text}}' \\;", R::rereadAsCode, "sh -c"},
        {"python3 -c \"print('{{text}}')\"", R::rereadAsCode, "python3 -c"},
        {"perl -ne 'print \"{{text}}\"'", R::rereadAsCode, "perl -e"},
        {"node --eval \"console.log('{{text}}')\"", R::rereadAsCode, "node -e"},
        {"awk \"BEGIN{print \\\"{{text}}\\\"}\"", R::rereadAsCode, "awk"},
        {"sed \"s/x/{{text}}/\" file", R::rereadAsCode, "sed"},
        {"sed -n -e \"/{{text}}/p\" file", R::rereadAsCode, "sed"},
        {"ssh host echo {{text}}", R::rereadAsCode, "ssh"},
        {"trap {{text}} EXIT", R::rereadAsCode, "trap"},
        {"source {{text}}", R::rereadAsCode, "source"},
        {"echo ${(e)x:-{{text}}}", R::rereadAsCode, "${(…)}"},
        {"ls *(e:{{text}}:)", R::rereadAsCode, "(…)"},
    };
    for (const Case& c : cases) {
        const auto expected = ShellScriptTemplate::Problem{c.refusal, c.command};
        EXPECT_EQ(ShellScriptTemplate::render(c.script, "1"), std::nullopt) << c.script;
        EXPECT_EQ(ShellScriptTemplate::check(c.script), std::optional(expected)) << c.script;
        EXPECT_EQ(ShellScriptTemplate::refusal(c.script, "it's"), std::optional(expected)) << c.script;
    }
    // A line of the text would end the quoted here-document: refused for such a text only.
    EXPECT_EQ(ShellScriptTemplate::render("cat <<'EOF'\n{{text}}\nEOF", "a\nEOF\ntouch x"), std::nullopt);
    EXPECT_EQ(ShellScriptTemplate::refusal("cat <<'EOF'\n{{text}}\nEOF", "a\nEOF"),
              std::optional(ShellScriptTemplate::Problem{R::hereDocumentLine, ""}));
    EXPECT_EQ(ShellScriptTemplate::check("cat <<'EOF'\n{{text}}\nEOF"), std::nullopt);
    EXPECT_EQ(ShellScriptTemplate::render("cat <<-'EOF'\n{{text}}\nEOF", "a\n\t\tEOF"), std::nullopt);
    EXPECT_EQ(ShellScriptTemplate::render("cat <<'EOF'\nE{{text}}\nEOF", "OF"), std::nullopt);
    EXPECT_NE(ShellScriptTemplate::render("cat <<'EOF'\n{{text}}\nEOF", "a EOF"), std::nullopt);
}

}  // namespace
}  // namespace glimmet
