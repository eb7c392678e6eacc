/*
 * Maps each refusal of a shell template to two fixed texts, the reason and the advice, which the
 * header's describe joins into one message. Both functions are pure lookups into string literals,
 * so the returned views stay valid for the whole run. The wording doubles as the translation key:
 * a changed character here needs the same change in the string tables.
 */
#include "app/executors/ShellTemplateProblemText.h"

namespace glimmet::ShellTemplateProblemText {

std::string_view reason(ShellScriptTemplate::Refusal refusal) {
    using R = ShellScriptTemplate::Refusal;
    // Texts that end in a full-width colon expect the problem's command right after them, since
    // describe appends it without a separator; with "eval" the message reads "…再读一遍：eval。". The
    // others are complete clauses. None ends in a full stop, because describe adds it.
    switch (refusal) {
        case R::arithmetic:
            return "选中的文本（直接或经由变量）会进入算术运算，shell 会把它当作表达式求值";
        case R::afterBackslash:
            return "{{text}} 紧跟在反斜杠之后";
        case R::variableName:
            return "选中的文本会被当作变量名";
        case R::commandName:
            return "选中的文本会成为要运行的程序、脚本或模块";
        case R::rereadAsCode:
            return "选中的文本会被当作代码再读一遍：";
        case R::unreadable:
            return "无法确定脚本中的引号、替换或 here-document 在哪里结束";
        case R::integerVariable:
            return "选中的文本会存入声明为整数的变量，shell 会把它当作算术表达式求值：";
        case R::promptExpansion:
            return "选中的文本会按提示符展开，其中的命令替换会运行：";
        case R::startupVariable:
            return "选中的文本会存入 shell 启动或显示提示符时运行或读取的变量：";
        case R::commandOption:
            return "选中的文本会成为程序当作命令运行的选项值：";
        case R::openedOperand:
            return "选中的文本会成为 perl 按名字打开的文件，以“|”开头或结尾的名字会被当作命令运行：";
        case R::programVariable:
            return "选中的文本会存入程序当作命令运行、当作代码载入或在其中查找程序的环境变量：";
        case R::commandSetting:
            return "选中的文本会存入 git 日后当作命令运行或载入的设置：";
        case R::textOption:
            return "选中的文本会被程序当作运行命令或载入代码的选项：";
        case R::leadingDash:
            return "选中的文本以“-”开头，会被程序当作自己的选项：";
        case R::writtenFile:
            return "选中的文本会成为程序写入或删除的文件：";
    }
    // Reached only for a value outside the cases above. Without a default label, compilers can
    // warn when a new refusal has no case. The text equals that of rereadAsCode, colon included.
    return "选中的文本会被当作代码再读一遍：";
}

std::string_view hint(ShellScriptTemplate::Refusal refusal) {
    using R = ShellScriptTemplate::Refusal;
    // A new refusal needs a case here as well as in reason, or its message pairs a specific reason
    // with the general advice at the end.
    switch (refusal) {
        case R::arithmetic:
            // Here the program parses the text as a number instead of the shell evaluating it: 21
            // prints 42, while text that is no integer makes int() fail. The literal is split
            // across source lines, but the pieces join into one key.
            return "请把文本作为参数交给程序去计算，例如 python3 -c 'import sys; print(int(sys.argv[1]) * "
                   "2)' "
                   "{{text}}";
        case R::afterBackslash:
            return "请去掉 {{text}} 前的反斜杠";
        case R::variableName:
            return "请把文本作为值赋给固定的变量名，例如 name={{text}}";
        case R::commandName:
            return "请在模板中写明要运行的程序，把 {{text}} 放在它后面作为参数";
        case R::rereadAsCode:
            // In this example the inner script is fixed and reads the text as "$1"; the second
            // "sh" fills $0, so {{text}} lands in the first parameter.
            return "请把文本作为参数交给程序，或在程序中读取环境变量 GLIMMET_TEXT，例如 sh -c 'printf %s "
                   "\"$1\"' "
                   "sh {{text}}";
        case R::unreadable:
            return "请闭合所有引号与替换，并用普通单词作为 here-document 的结束标记";
        case R::integerVariable:
            return "请去掉该变量的整数声明（declare -i、typeset "
                   "-i、integer），需要数值时把文本作为参数交给程序计算，例如 python3 -c 'import sys; "
                   "print(int(sys.argv[1]) * 2)' {{text}}";
        case R::promptExpansion:
            // In bash, @P in a parameter expansion expands the value like a prompt string; a plain
            // quoted "$name" inserts the value without reading it again.
            return "请直接写 \"$变量名\"，不要加 @P";
        case R::startupVariable:
            return "请用别的变量名存放文本；PROMPT_COMMAND、BASH_ENV、ENV 与 PS0、PS1、PS2、PS4 "
                   "的值会被当作命令或脚本";
        case R::commandOption:
            return "请在模板中写明该选项的值，只把文本作为普通参数或通过标准输入交给程序";
        case R::openedOperand:
            return "请通过标准输入把文本交给 perl，例如 printf %s {{text}} | perl -ne 'print'";
        case R::programVariable:
            return "请用别的变量名存放文本，或在程序中读取环境变量 "
                   "GLIMMET_TEXT；EDITOR、PAGER、GIT_SSH_COMMAND、LD_PRELOAD、PATH "
                   "等变量的值会被当作命令、代码或程序所在的位置";
        case R::commandSetting:
            return "请在模板中写明该设置的值，只把文本存入不会被运行的设置，例如 git config user.name "
                   "{{text}}";
        case R::textOption:
            return "请在模板中的 {{text}} 前写上 --（选项到此为止），或通过标准输入把文本交给程序";
        case R::leadingDash:
            // Differs from textOption by the remark on find, whose expression does not accept "--"
            // as an end of options.
            return "请在模板中的 {{text}} 前写上 --（选项到此为止），或通过标准输入把文本交给程序；find "
                   "的表达式不认 --，请把文本放在 -name 这类取值的选项之后";
        case R::writtenFile:
            return "请在模板中写明要写入的文件，只把文本作为内容或普通参数交给程序";
    }
    // The general advice for values without a case, with no example because the cause is not known
    // here.
    return "请把文本作为参数交给程序，或在程序中读取环境变量 GLIMMET_TEXT";
}

}  // namespace glimmet::ShellTemplateProblemText
