#pragma once

#include <string>
#include <string_view>

#include "core/actions/ShellScriptTemplate.h"

// Why a shell template cannot take the selected text, and what to write instead. Each piece is a
// Simplified Chinese text that is also its key in the string tables, so the editor shows it in
// either language and the executor in the Chinese of its other messages.
namespace glimmet::ShellTemplateProblemText {

inline constexpr std::string_view editorPrefix = "Shell 模板无法安全代入选中的文本：";

// The reason; a command that reads the text as code follows it, as `Problem::command` names it.
std::string_view reason(ShellScriptTemplate::Refusal refusal);
// What to write instead.
std::string_view hint(ShellScriptTemplate::Refusal refusal);

// The reason and the hint in `translate`'s language; Chinese punctuation when `chinese`.
template <typename Translate>
std::string describe(const ShellScriptTemplate::Problem& problem, bool chinese, Translate&& translate) {
    std::string text = translate(reason(problem.refusal)) + problem.command;
    text += chinese ? "。" : ". ";
    text += translate(hint(problem.refusal));
    text += chinese ? "。" : ".";
    return text;
}

}  // namespace glimmet::ShellTemplateProblemText
