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
        {"echo \\{{text}}", "echo \\'''it'\\''s'"},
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
    }
}

TEST(ShellScriptTemplateTest, RefusesWhereNoFormIsInert) {
    EXPECT_EQ(ShellScriptTemplate::render("echo $(( {{text}} + 1 ))", "1"), std::nullopt);
    EXPECT_EQ(ShellScriptTemplate::render("(( n = {{text}} ))", "1"), std::nullopt);
    // A line of the text would end the quoted here-document.
    EXPECT_EQ(ShellScriptTemplate::render("cat <<'EOF'\n{{text}}\nEOF", "a\nEOF\ntouch x"), std::nullopt);
    EXPECT_EQ(ShellScriptTemplate::render("cat <<-'EOF'\n{{text}}\nEOF", "a\n\t\tEOF"), std::nullopt);
    EXPECT_EQ(ShellScriptTemplate::render("cat <<'EOF'\nE{{text}}\nEOF", "OF"), std::nullopt);
    EXPECT_NE(ShellScriptTemplate::render("cat <<'EOF'\n{{text}}\nEOF", "a EOF"), std::nullopt);
}

}  // namespace
}  // namespace glimmet
