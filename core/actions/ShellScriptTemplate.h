#pragma once

#include <optional>
#include <string>
#include <string_view>

// Puts selected text into a user's shell script (zsh or bash) so that it stays data wherever
// the placeholder "{{text}}" stands. Where it stands bare, or wrapped exactly in one pair of
// quotes, it becomes one single-quoted word; inside a longer quoted string, a here-document,
// a comment or backquotes it becomes the expansion of the environment variable that carries
// the text, so no character of the text is ever read as shell syntax.
namespace glimmet::ShellScriptTemplate {

inline constexpr std::string_view placeholder = "{{text}}";
inline constexpr std::string_view textVariable = "GLIMMET_TEXT";

// The text as one single-quoted word: each ' becomes '\'' and the whole is wrapped in '.
std::string singleQuoted(std::string_view text);

// The script with every placeholder filled; absent when a placeholder stands where no form
// keeps the text inert (arithmetic, or a quoted here-document that a line of the text would
// end). The script needs the text in the environment variable `textVariable`.
std::optional<std::string> render(std::string_view script, std::string_view text);

}  // namespace glimmet::ShellScriptTemplate
