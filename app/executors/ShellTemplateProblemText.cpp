#include "app/executors/ShellTemplateProblemText.h"

namespace glimmet::ShellTemplateProblemText {

std::string_view reason(ShellScriptTemplate::Refusal refusal) {
    using R = ShellScriptTemplate::Refusal;
    switch (refusal) {
        case R::arithmetic:
            return "{{text}} 位于算术运算中，shell 会把选中的文本当作表达式求值";
        case R::afterBackslash:
            return "{{text}} 紧跟在反斜杠之后";
        case R::variableName:
            return "{{text}} 位于变量名的位置";
        case R::commandName:
            return "{{text}} 位于命令或脚本名的位置，选中的文本会作为程序运行";
        case R::rereadAsCode:
            return "{{text}} 会被当作代码再读一遍：";
        case R::hereDocumentLine:
            return "选中文本中的一行会提前结束 here-document";
    }
    return "{{text}} 位于变量名的位置";
}

}  // namespace glimmet::ShellTemplateProblemText
