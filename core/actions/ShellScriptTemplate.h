#pragma once

#include <optional>
#include <string>
#include <string_view>

// Puts selected text into a user's shell script (zsh or bash) so that it stays data wherever
// the placeholder "{{text}}" stands. Where it stands bare, or wrapped exactly in one pair of
// quotes, it becomes one single-quoted word; inside a longer quoted string, a here-document,
// a comment or backquotes it becomes the expansion of the environment variable that carries
// the text, so no character of the text is ever read as shell syntax.
//
// Quoting cannot help where the shell or the command reads the text again as code: arithmetic,
// names of variables, the command's own name, the code argument of eval, `sh -c`, `python -c`,
// awk or sed, a backslash before the placeholder. There the script is refused; the text can reach
// such code through the environment variable or as a positional argument instead.
namespace glimmet::ShellScriptTemplate {

inline constexpr std::string_view placeholder = "{{text}}";
inline constexpr std::string_view textVariable = "GLIMMET_TEXT";

// Why a placeholder cannot take the text.
enum class Refusal {
    arithmetic,        // $((…)), ((…)), $[…], let, declare -i, [[ … -gt … ]], ${s:…}, ${a[…]}
    afterBackslash,    // \{{text}}
    variableName,      // declare/read/unset/printf -v, ${{{text}}}, the name of an assignment
    commandName,       // the text would be the program that runs
    rereadAsCode,      // eval, source, trap, sh -c, python -c, perl -e, awk, sed, ssh, …
    hereDocumentLine,  // a line of the text would end the quoted here-document around it
};

struct Problem {
    Refusal refusal = Refusal::arithmetic;
    // The command that would read the text as code ("eval", "bash -c", "awk"); empty otherwise.
    std::string command;
    bool operator==(const Problem&) const = default;
};

// The text as one single-quoted word: each ' becomes '\'' and the whole is wrapped in '.
std::string singleQuoted(std::string_view text);

// The script with every placeholder filled; absent when a placeholder stands where no form
// keeps the text inert. The script needs the text in the environment variable `textVariable`.
std::optional<std::string> render(std::string_view script, std::string_view text);

// Why `render` refuses this script with this text; none when it does not.
std::optional<Problem> refusal(std::string_view script, std::string_view text);

// Why the script would be refused whatever text is selected (all but `hereDocumentLine`, which
// depends on the text); none when every placeholder can take any text.
std::optional<Problem> check(std::string_view script);

}  // namespace glimmet::ShellScriptTemplate
