/*
 * Scripts containing the {{text}} placeholder must either be rewritten so that the text arrives
 * through the variable GLIMMET_TEXT, or be refused. Two functions work as a pair: check returns a
 * Problem with the reason and the command concerned, or nothing, and render returns the rewritten
 * script only when check has nothing to report. The scripts are handled purely as strings and
 * never run here. The tests go from accepted rewrites over refusals to look-alikes that must pass,
 * interpreters under other names, and broken input. A change to the reading has to satisfy both
 * sides, since a stricter rule can easily refuse a look-alike.
 */
#include <gtest/gtest.h>

#include "core/actions/ShellScriptTemplate.h"

namespace glimmet {
namespace {

using R = ShellScriptTemplate::Refusal;

// Every placeholder becomes a quoted reference to the text's variable, in the quoting around it; the
// script never holds the text itself.
TEST(ShellScriptTemplateTest, EachPlaceholderBecomesAReferenceInItsQuoting) {
    // A row pairs a script with its full rewritten form, so a lost blank, a doubled quote or a
    // dropped line break fails as surely as a wrong reference.
    struct Case {
        // Two layers of escaping meet in these literals. "\\n" reaches the renderer as a backslash
        // and an n, which is left for the shell or the program to interpret, while "\n" is a real
        // line break that can end a command, an alias line or a line of a here-document.
        const char* script;
        // The variable's name is written in braces so that letters or digits following the
        // placeholder can't become part of the name. The double quotes around a bare reference
        // keep the shell from splitting the value into words or expanding it as a file pattern.
        const char* expected;
    };
    // A single-quoted string can't expand a variable, so it is closed, the reference goes in under
    // double quotes, and the string opens again: 'say {{text}} now' becomes 'say
    // '"${GLIMMET_TEXT}"' now', which the shell joins into one word. The $'…' form must reopen as
    // $'…', or its \n would stop being an escape. Within double quotes the reference gets no
    // quotes of its own, as they would end the string. In the here-document that loses its quoted
    // delimiter, $HOME turns into \$HOME and \n into \\n, so the shell hands on the characters as
    // written.
    const Case cases[] = {
        // Bare or wrapped exactly in quotes: one quoted word.
        {"echo {{text}} | wc -c", "echo \"${GLIMMET_TEXT}\" | wc -c"},
        {"echo '{{text}}' | wc -c", "echo \"${GLIMMET_TEXT}\" | wc -c"},
        {"echo \"{{text}}\" | wc -c", "echo \"${GLIMMET_TEXT}\" | wc -c"},
        {"echo {{text}}{{text}}", "echo \"${GLIMMET_TEXT}\"\"${GLIMMET_TEXT}\""},
        {"echo $(printf %s {{text}})", "echo $(printf %s \"${GLIMMET_TEXT}\")"},
        {"echo \"$(printf %s \"{{text}}\")\"", "echo \"$(printf %s \"${GLIMMET_TEXT}\")\""},
        // Inside longer strings.
        {"echo \"say {{text}} now\"", "echo \"say ${GLIMMET_TEXT} now\""},
        {"echo 'say {{text}} now'", "echo 'say '\"${GLIMMET_TEXT}\"' now'"},
        {"echo $'say {{text}}\\n'", "echo $'say '\"${GLIMMET_TEXT}\"$'\\n'"},
        {"echo \"a '{{text}}' b\"", "echo \"a '${GLIMMET_TEXT}' b\""},
        {"echo ${X:-{{text}}}", "echo ${X:-\"${GLIMMET_TEXT}\"}"},
        {"echo \"${X:-{{text}}}\"", "echo \"${X:-${GLIMMET_TEXT}}\""},
        {"echo `printf %s {{text}}`", "echo `printf %s \"${GLIMMET_TEXT}\"`"},
        {"echo hi # was {{text}}", "echo hi # was ${GLIMMET_TEXT}"},
        {"echo a#{{text}}", "echo a#\"${GLIMMET_TEXT}\""},
        // A translated string is a double-quoted one, never ANSI-C quoting.
        {"echo $\"{{text}}\"", "echo $\"${GLIMMET_TEXT}\""},
        // Values, positional arguments and data operands.
        {"x={{text}}; declare y={{text}}", "x=\"${GLIMMET_TEXT}\"; declare y=\"${GLIMMET_TEXT}\""},
        {"sh -c 'printf %s \"$1\"' sh {{text}}", "sh -c 'printf %s \"$1\"' sh \"${GLIMMET_TEXT}\""},
        {"python3 -c 'import sys' {{text}}", "python3 -c 'import sys' \"${GLIMMET_TEXT}\""},
        {"awk '{print}' {{text}}", "awk '{print}' \"${GLIMMET_TEXT}\""},
        {"[[ {{text}} == x* ]]", "[[ \"${GLIMMET_TEXT}\" == x* ]]"},
        {"for w in {{text}}; do echo \"$w\"; done", "for w in \"${GLIMMET_TEXT}\"; do echo \"$w\"; done"},
        {"echo {{text}} >out 2>&1", "echo \"${GLIMMET_TEXT}\" >out 2>&1"},
        // Here-documents: a quoted one is written unquoted with its lines escaped, so that the
        // reference can expand and nothing else does.
        {"cat <<EOF\n> {{text}}\nEOF\necho {{text}}",
         "cat <<EOF\n> ${GLIMMET_TEXT}\nEOF\necho \"${GLIMMET_TEXT}\""},
        {"cat <<-EOF\n\t\"{{text}}\"\n\tEOF", "cat <<-EOF\n\t\"${GLIMMET_TEXT}\"\n\tEOF"},
        {"cat <<'EOF'\n{{text}} $HOME `x` \\n\nEOF", "cat <<EOF\n${GLIMMET_TEXT} \\$HOME \\`x\\` \\\\n\nEOF"},
        {"cat <<< {{text}}", "cat <<< \"${GLIMMET_TEXT}\""},
        {"case {{text}} in a) echo {{text}};; esac",
         "case \"${GLIMMET_TEXT}\" in a) echo \"${GLIMMET_TEXT}\";; esac"},
        // Data read from standard input by programs that take it as data, or code that reads the
        // text from its own environment.
        {"printf %s {{text}} | python3 -m json.tool", "printf %s \"${GLIMMET_TEXT}\" | python3 -m json.tool"},
        {"python3 - <<'EOF'\nimport os\nprint(os.environ['GLIMMET_TEXT'])\nEOF",
         "python3 - <<EOF\nimport os\nprint(os.environ['GLIMMET_TEXT'])\nEOF"},
        {"ts=$(printf %s {{text}} | tr -cd 0-9); [ ${#ts} -ge 13 ] && ts=${ts%???}",
         "ts=$(printf %s \"${GLIMMET_TEXT}\" | tr -cd 0-9); [ ${#ts} -ge 13 ] && ts=${ts%???}"},
        // No placeholder: unchanged, and never refused; "***" is not one.
        {"date; echo ***", "date; echo ***"},
        {"eval \"$(date)\"; echo $((1 + 2))", "eval \"$(date)\"; echo $((1 + 2))"},
    };
    // Quoting is nested rather than a single on-off state. A command substitution inside double
    // quotes starts afresh, so the placeholder in "$(printf %s "{{text}}")" is again a word with
    // quotes of its own, whereas in "${X:-{{text}}}" the outer quotes still hold. The same care
    // applies to "#": it starts a comment only at the beginning of a word, so "a#{{text}}" still
    // needs a quoted reference.
    for (const Case& c : cases) {
        // The expected C string is wrapped in an optional string, so the comparison is by content,
        // and a refusal shows up as an ordinary mismatch instead of a read from an empty optional.
        EXPECT_EQ(ShellScriptTemplate::render(c.script), std::optional<std::string>(c.expected)) << c.script;
        // Acceptance is asked for separately, because a script could render correctly while check
        // still reported a problem. The two answers must not drift apart.
        EXPECT_EQ(ShellScriptTemplate::check(c.script), std::nullopt) << c.script;
    }
}

// Where the value is read again as code, a name or a number, the script is refused, whether the
// text gets there directly or through a variable, a substitution, a pipe, a loop, a here-document
// or a function's parameters.
TEST(ShellScriptTemplateTest, RefusesWhereTheTextIsReadAgain) {
    // Each row expects one particular Problem. Being refused isn't enough: a script turned down
    // for another reason, or with the blame on another command, fails its row.
    struct Case {
        // Quoting can't help in these scripts, because the value is interpreted again after it has
        // been expanded. In arithmetic, for example, bash evaluates what a variable holds as an
        // expression of its own, and an array subscript in that expression may contain a command
        // substitution. That is why n={{text}} followed by $((n * 2)) is refused although the
        // assignment by itself is harmless.
        const char* script;
        // Names the kind of place the text ends up in, not the route it took: $(( {{text}} + 1 ))
        // and a detour through a variable both give arithmetic. Neighbouring kinds are kept apart
        // on purpose. "declare -i n" followed by a read into n gives integerVariable and names n,
        // while the same steps with the "integer" builtin give arithmetic with no name.
        R refusal;
        // Empty for arithmetic, afterBackslash, variableName, commandName and unreadable; the
        // other kinds name what is to blame. The wording is partly normalised: code passed with
        // "perl -ne" is reported as "perl -e", and "tar -cI" as "tar -I". For git settings,
        // options such as --global are left out and the key keeps its spelling, as in
        // "Core.FSMonitor". A key that comes from a variable can't be named, so only "git config"
        // remains.
        const char* command;
    };
    // The reading has to follow the text through the whole script. In x=$(printf %s {{text}} | tr
    // a-z A-Z); eval "$x" it passes from printf through the pipe and tr into the substitution,
    // then into x, and reaches eval. Files carry it too: what is written to s.sh counts when
    // ./s.sh is sourced, so both spellings must be seen as one file. Order gives no way out, since
    // a variable declared integer after the read is refused as well. A here-document whose
    // delimiter can't be determined is refused as unreadable instead of being guessed at.
    const Case cases[] = {
        {"echo $(( {{text}} + 1 ))", R::arithmetic, ""},
        {"(( n = {{text}} ))", R::arithmetic, ""},
        {"echo $[ {{text}} ]", R::arithmetic, ""},
        {"n={{text}}; echo $((n * 2))", R::arithmetic, ""},
        {"n={{text}}; [[ $n -gt 9 ]]", R::arithmetic, ""},
        {"n={{text}}; [[ n -gt 9 ]]", R::arithmetic, ""},
        {"[[ 1 -eq 1 && {{text}} -lt 2 ]]", R::arithmetic, ""},
        {"let x={{text}}", R::arithmetic, ""},
        {"x={{text}}; let y=x+1", R::arithmetic, ""},
        {"declare -i x={{text}}", R::arithmetic, ""},
        {"declare -i n; n={{text}}", R::arithmetic, ""},
        {"typeset -i n; n=$(printf %s {{text}})", R::arithmetic, ""},
        {"s=abc; echo ${s:{{text}}}", R::arithmetic, ""},
        {"s=abc; x={{text}}; echo ${s:x}", R::arithmetic, ""},
        {"echo ${a[{{text}}]}", R::arithmetic, ""},
        {"a=(1 2); echo $a[{{text}}]", R::arithmetic, ""},
        {"n={{text}}; a=(1 2); echo $a[$n]", R::arithmetic, ""},
        {"a[{{text}}]=1", R::arithmetic, ""},
        {"x={{text}}; a[$x]=1", R::arithmetic, ""},
        {"x=([{{text}}]=1)", R::arithmetic, ""},
        {"printf '%d' {{text}}", R::arithmetic, ""},
        {"x={{text}}; printf 'n=%5.2f\\n' \"$x\"", R::arithmetic, ""},
        {"f() { return \"$1\"; }; f {{text}}", R::arithmetic, ""},
        {"x={{text}}; echo ${(l:$x:)y}", R::arithmetic, ""},
        {"echo \\{{text}}", R::afterBackslash, ""},
        {"echo \"a\\{{text}}\"", R::afterBackslash, ""},
        {"echo ${{text}}", R::variableName, ""},
        {"echo ${!{{text}}}", R::variableName, ""},
        {"x={{text}}; echo ${!x}", R::variableName, ""},
        {"declare {{text}}", R::variableName, ""},
        {"export {{text}}=1", R::variableName, ""},
        {"read {{text}} < /dev/null", R::variableName, ""},
        {"unset {{text}}", R::variableName, ""},
        {"printf -v {{text}} x", R::variableName, ""},
        {"printf -v{{text}} x", R::variableName, ""},
        {"[[ -v {{text}} ]]", R::variableName, ""},
        {"x={{text}}; declare -n r=$x", R::variableName, ""},
        {"{{text}}", R::commandName, ""},
        {"x={{text}}; $x", R::commandName, ""},
        {"sudo -u me {{text}} --help", R::commandName, ""},
        {"env A=1 {{text}}", R::commandName, ""},
        {"python3 {{text}}", R::commandName, ""},
        {"python3 -m {{text}}", R::commandName, ""},
        {"printf %s {{text}} | xargs sh", R::commandName, ""},
        {"env -S {{text}}", R::commandName, ""},
        {"eval \"echo {{text}}\"", R::rereadAsCode, "eval"},
        {"f() { eval {{text}}; }; f", R::rereadAsCode, "eval"},
        {"f() { eval \"$1\"; }; f {{text}}", R::rereadAsCode, "eval"},
        {"x=$(eval {{text}})", R::rereadAsCode, "eval"},
        {"v=$GLIMMET_TEXT; eval \"$v\"", R::rereadAsCode, "eval"},
        {"x=$(printf %s {{text}} | tr a-z A-Z); eval \"$x\"", R::rereadAsCode, "eval"},
        {"read -r x <<< {{text}}; eval \"$x\"", R::rereadAsCode, "eval"},
        {"printf %s {{text}} | while read -r l; do eval \"$l\"; done", R::rereadAsCode, "eval"},
        {"for w in {{text}}; do eval \"$w\"; done", R::rereadAsCode, "eval"},
        {": ${x:={{text}}}; eval \"$x\"", R::rereadAsCode, "eval"},
        {"sh -c 'eval \"$1\"' sh {{text}}", R::rereadAsCode, "eval"},
        {"bash -c \"echo {{text}}\"", R::rereadAsCode, "bash -c"},
        {"bash -O extglob -c 'echo {{text}}'", R::rereadAsCode, "bash -c"},
        {"bash +o pipefail -c 'echo {{text}}'", R::rereadAsCode, "bash -c"},
        {"bash -c -e 'echo {{text}}'", R::rereadAsCode, "bash -c"},
        {"bash -c -- 'echo {{text}}'", R::rereadAsCode, "bash -c"},
        {"nohup sh -ec 'echo {{text}}'", R::rereadAsCode, "sh -c"},
        {"env -S 'sh -c' {{text}}", R::rereadAsCode, "sh -c"},
        {"env -S'sh -c' 'echo {{text}}'", R::rereadAsCode, "sh -c"},
        {"find . -exec sh -c 'echo {{text}}' \\;", R::rereadAsCode, "sh -c"},
        {"printf %s {{text}} | xargs -I{} sh -c 'echo {}'", R::rereadAsCode, "sh -c"},
        {"printf %s {{text}} | xargs -I % bash -c 'echo %'", R::rereadAsCode, "bash -c"},
        {"echo {{text}} | sh", R::rereadAsCode, "sh"},
        {"sh <<< {{text}}", R::rereadAsCode, "sh"},
        {"zsh -c \"$(printf %s {{text}})\"", R::rereadAsCode, "zsh -c"},
        {"python3 -c \"print('{{text}}')\"", R::rereadAsCode, "python3 -c"},
        {"python3 - <<'EOF'\nprint('{{text}}')\nEOF", R::rereadAsCode, "python3"},
        {"printf %s {{text}} | python3", R::rereadAsCode, "python3"},
        {"perl -ne 'print \"{{text}}\"'", R::rereadAsCode, "perl -e"},
        {"node --eval \"console.log('{{text}}')\"", R::rereadAsCode, "node --eval"},
        {"sqlite3 :memory: \"select '{{text}}'\"", R::rereadAsCode, "sqlite3"},
        {"printf %s {{text}} | sqlite3 :memory:", R::rereadAsCode, "sqlite3"},
        {"awk \"BEGIN{print \\\"{{text}}\\\"}\"", R::rereadAsCode, "awk"},
        {"echo {{text}} | awk -f /dev/stdin", R::rereadAsCode, "awk"},
        {"sed \"s/x/{{text}}/\" file", R::rereadAsCode, "sed"},
        {"sed -n -e \"/{{text}}/p\" file", R::rereadAsCode, "sed -e"},
        {"ssh host echo {{text}}", R::rereadAsCode, "ssh"},
        {"trap {{text}} EXIT", R::rereadAsCode, "trap"},
        {"source {{text}}", R::rereadAsCode, "source"},
        {"source <(printf %s {{text}})", R::rereadAsCode, "source"},
        {". /dev/stdin <<< {{text}}", R::rereadAsCode, "."},
        {"printf %s {{text}} | parallel echo", R::rereadAsCode, "parallel"},
        {"vim -c {{text}}", R::rereadAsCode, "vim"},
        {"sudo -s echo {{text}}", R::rereadAsCode, "sudo -s"},
        {"$SHELL -c {{text}}", R::rereadAsCode, "$SHELL"},
        {"echo ${(e)x:-{{text}}}", R::rereadAsCode, "${(…)}"},
        {"x={{text}}; echo $~x", R::rereadAsCode, "$~…"},
        {"ls *(e:{{text}}:)", R::rereadAsCode, "(…)"},
        {"setopt globsubst; echo {{text}}", R::rereadAsCode, "setopt globsubst"},
        {"alias e=eval\ne {{text}}", R::rereadAsCode, "alias"},
        // A variable the text reaches that the shell evaluates: declared integer, expanded as a
        // prompt, run or sourced at a shell's start or prompt.
        {"declare -i n; read -r n <<< {{text}}", R::integerVariable, "n"},
        {"typeset -i n; read -r n <<< {{text}}", R::integerVariable, "n"},
        {"declare -ai a; mapfile -t a <<< {{text}}", R::integerVariable, "a"},
        {"integer n; read n <<< {{text}}", R::arithmetic, ""},
        {"read -r n <<< {{text}}; declare -i n; echo \"$n\"", R::integerVariable, "n"},
        {"declare -i n; for n in {{text}}; do :; done", R::integerVariable, "n"},
        {"declare -i n; printf -v n %s {{text}}", R::integerVariable, "n"},
        {"x={{text}}; echo \"${x@P}\"", R::promptExpansion, "${…@P}"},
        {"echo ${GLIMMET_TEXT@P}", R::promptExpansion, "${…@P}"},
        {"PROMPT_COMMAND={{text}} bash -i", R::startupVariable, "PROMPT_COMMAND"},
        {"export BASH_ENV={{text}}; bash -c :", R::startupVariable, "BASH_ENV"},
        {"env BASH_ENV={{text}} bash script.sh", R::startupVariable, "BASH_ENV"},
        {"read -r ENV <<< {{text}}; export ENV; sh -i", R::startupVariable, "ENV"},
        {"PS4={{text}}; set -x; :", R::startupVariable, "PS4"},
        // A variable another program runs as a command, loads as code or looks programs up in, set
        // for a command, exported, or assigned where it may already be in the environment.
        {"GIT_SSH_COMMAND={{text}} git fetch", R::programVariable, "GIT_SSH_COMMAND"},
        {"EDITOR={{text}} crontab -e", R::programVariable, "EDITOR"},
        {"PAGER={{text}} man ls", R::programVariable, "PAGER"},
        {"LESSOPEN=\"|{{text}} %s\" less notes.txt", R::programVariable, "LESSOPEN"},
        {"export GIT_PAGER={{text}}; git log", R::programVariable, "GIT_PAGER"},
        {"declare -x NODE_OPTIONS=\"--require {{text}}\"; node app.js", R::programVariable, "NODE_OPTIONS"},
        {"env LD_PRELOAD={{text}} ls", R::programVariable, "LD_PRELOAD"},
        {"env -i PYTHONPATH={{text}} python3 -m json.tool", R::programVariable, "PYTHONPATH"},
        {"sudo SUDO_EDITOR={{text}} sudoedit /etc/hosts", R::programVariable, "SUDO_EDITOR"},
        {"PATH={{text}} ls", R::programVariable, "PATH"},
        {"PATH=\"$PATH:{{text}}\"; ls", R::programVariable, "PATH"},
        {"path+=({{text}}); ls", R::programVariable, "path"},
        {"for path in {{text}}; do xdg-open \"$path\"; done", R::programVariable, "path"},
        {"GIT_CONFIG_COUNT=1 GIT_CONFIG_KEY_0=core.pager GIT_CONFIG_VALUE_0={{text}} git log",
         R::programVariable, "GIT_CONFIG_VALUE_0"},
        {"read -r VISUAL <<< {{text}}; export VISUAL; git commit", R::programVariable, "VISUAL"},
        {"f() { local -x GIT_ASKPASS=\"$1\"; git push; }; f {{text}}", R::programVariable, "GIT_ASKPASS"},
        {"sh -c 'PAGER=\"$1\" man ls' sh {{text}}", R::programVariable, "PAGER"},
        {"printf %s {{text}} | xargs -I{} env MANPAGER={} man ls", R::programVariable, "MANPAGER"},
        // The text as the value of an option a program runs.
        {"git -c core.sshCommand={{text}} fetch", R::commandOption, "git -c"},
        {"git -c core.fsmonitor={{text}} status", R::commandOption, "git -c"},
        {"git -c alias.x=!{{text}} x", R::commandOption, "git -c"},
        {"git -C repo -c \"alias.x=!f() { echo {{text}}; }; f\" x", R::commandOption, "git -c"},
        {"git --config-env=core.sshCommand=GLIMMET_TEXT fetch", R::commandOption, "git --config-env"},
        // A setting git stores and runs later, in each form of git config that writes a value.
        {"git config core.sshCommand {{text}}", R::commandSetting, "git config core.sshCommand"},
        {"git config --global core.editor {{text}}", R::commandSetting, "git config core.editor"},
        {"git config set --global core.pager {{text}}", R::commandSetting, "git config core.pager"},
        {"git config --add alias.x \"!{{text}}\"", R::commandSetting, "git config alias.x"},
        {"git config alias.f \"fetch {{text}}\"", R::commandSetting, "git config alias.f"},
        {"git config --replace-all pager.log {{text}}", R::commandSetting, "git config pager.log"},
        {"git -C repo config --local diff.pdf.textconv {{text}}", R::commandSetting,
         "git config diff.pdf.textconv"},
        {"git config --file .gitconfig filter.lfs.smudge {{text}}", R::commandSetting,
         "git config filter.lfs.smudge"},
        {"git config --type=path -- core.hooksPath {{text}}", R::commandSetting, "git config core.hooksPath"},
        {"git config credential.https://example.com.helper {{text}}", R::commandSetting,
         "git config credential.https://example.com.helper"},
        {"git config Core.FSMonitor {{text}}", R::commandSetting, "git config Core.FSMonitor"},
        {"git config includeIf.onbranch:main.path {{text}}", R::commandSetting,
         "git config includeIf.onbranch:main.path"},
        {"x={{text}}; sudo git config --system gpg.program \"$x\"", R::commandSetting,
         "git config gpg.program"},
        {"git config \"$key\" {{text}}", R::commandSetting, "git config"},
        {"git config {{text}} {{text}}", R::commandSetting, "git config"},
        {"printf %s {{text}} | xargs git config --global core.pager", R::commandSetting,
         "git config core.pager"},
        {"command git -c color.ui=auto config --global alias.x {{text}}", R::commandSetting,
         "git config alias.x"},
        {"tar --checkpoint=1 --checkpoint-action=exec={{text}} -cf /dev/null x", R::commandOption,
         "tar --checkpoint-action"},
        {"tar --to-command={{text}} -xf a.tar", R::commandOption, "tar --to-command"},
        {"tar --to-com {{text}} -xf a.tar", R::commandOption, "tar --to-com"},
        {"tar --use-compress-program {{text}} -cf x.tar x", R::commandOption, "tar --use-compress-program"},
        {"tar -I {{text}} -cf x.tar x", R::commandOption, "tar -I"},
        {"tar -cI{{text}} -f x.tar x", R::commandOption, "tar -I"},
        {"tar cfI x.tar {{text}} x", R::commandOption, "tar -I"},
        {"tar -F {{text}} -cf x.tar x", R::commandOption, "tar -F"},
        {"ssh -o ProxyCommand={{text}} host", R::commandOption, "ssh -o"},
        {"ssh -oProxyCommand={{text}} host true", R::commandOption, "ssh -o"},
        {"scp -o ProxyCommand={{text}} a host:b", R::commandOption, "scp -o"},
        {"scp -S {{text}} a host:b", R::commandOption, "scp -S"},
        {"rsync -e {{text}} a host:b", R::commandOption, "rsync -e"},
        {"rsync -ave {{text}} a host:b", R::commandOption, "rsync -e"},
        {"rsync --rsh={{text}} a host:b", R::commandOption, "rsync --rsh"},
        {"rsync --rsync-path {{text}} a host:b", R::commandOption, "rsync --rsync-path"},
        {"find . -exec {{text}} \\;", R::commandName, ""},
        {"find . -execdir sh -c {{text}} +", R::rereadAsCode, "sh -c"},
        // The text as a file that perl opens by name.
        {"perl -ne 'print' {{text}}", R::openedOperand, "perl -n"},
        {"perl -ne 'print' -- {{text}}", R::openedOperand, "perl -n"},
        {"perl -lpe 1 {{text}}", R::openedOperand, "perl -n"},
        {"perl -l0ne 'print' {{text}}", R::openedOperand, "perl -n"},
        {"perl -lne 'print \"{{text}}\"'", R::rereadAsCode, "perl -e"},
        {"perl -n script.pl {{text}}", R::openedOperand, "perl -n"},
        {"perl -e 'print while <>' {{text}}", R::openedOperand, "perl <>"},
        {"perl -e 'print <ARGV>' x {{text}}", R::openedOperand, "perl <>"},
        {"f={{text}}; perl -e \"$code\" \"$f\"", R::openedOperand, "perl <>"},
        // A program that hands a value to a shell or evaluates it, whichever way the text reaches
        // it: an option's value, an argument, its input or its environment.
        {"awk -v t={{text}} 'BEGIN{system(t)}'", R::rereadAsCode, "awk system()"},
        {"awk -v t={{text}} 'BEGIN{print \"x\" | t}'", R::rereadAsCode, "awk |"},
        {"awk -v t={{text}} 'BEGIN{t | getline x; print x}'", R::rereadAsCode, "awk | getline"},
        {"awk -v t={{text}} 'BEGIN{t |& getline x}'", R::rereadAsCode, "awk | getline"},
        {"awk 'BEGIN{system(ENVIRON[\"GLIMMET_TEXT\"])}'", R::rereadAsCode, "awk system()"},
        {"awk 'BEGIN{system(ARGV[1])}' {{text}}", R::rereadAsCode, "awk system()"},
        {"printf %s {{text}} | awk '{system($0)}'", R::rereadAsCode, "awk system()"},
        {"printf %s {{text}} | sed e", R::rereadAsCode, "sed e"},
        {"printf %s {{text}} | sed -n 'p;e'", R::rereadAsCode, "sed e"},
        {"printf %s {{text}} | sed 's/.*/&/e'", R::rereadAsCode, "sed s///e"},
        {"sed -e 's/^/x/ge' <<< {{text}}", R::rereadAsCode, "sed s///e"},
        {"python3 -c 'import os, sys; os.system(sys.argv[1])' {{text}}", R::rereadAsCode, "python3 system"},
        {"python3 -c 'import subprocess, sys; subprocess.run(sys.argv[1], shell=True)' {{text}}",
         R::rereadAsCode, "python3 subprocess"},
        {"python3 -c 'exec(input())' <<< {{text}}", R::rereadAsCode, "python3 exec"},
        {"perl -e 'system($ARGV[0])' {{text}}", R::rereadAsCode, "perl system"},
        {"perl -e 'open(F, $ARGV[0]); print <F>' {{text}}", R::rereadAsCode, "perl open"},
        {"perl -e 'print `$ARGV[0]`' {{text}}", R::rereadAsCode, "perl `…`"},
        {"perl -pe 's/.*/$&/ee' <<< {{text}}", R::rereadAsCode, "perl s///e"},
        {"ruby -e 'system(ARGV[0])' {{text}}", R::rereadAsCode, "ruby system"},
        {"node -e 'require(\"child_process\").execSync(process.argv[1])' {{text}}", R::rereadAsCode,
         "node child_process"},
        {"php -r 'system($argv[1]);' {{text}}", R::rereadAsCode, "php system"},
        {"lua -e 'os.execute(arg[1])' {{text}}", R::rereadAsCode, "lua execute"},
        {"printf '!%s\\nq\\n' {{text}} | ed -s", R::rereadAsCode, "ed"},
        {"printf %s {{text}} | ed -s notes.txt", R::rereadAsCode, "ed"},
        {"printf %s {{text}} | vim -es", R::rereadAsCode, "vim"},
        {"code='print(1)'; python3 -c \"$code\" {{text}}", R::rereadAsCode, "python3"},
        // Code a program reads from a here-document, the text in its environment.
        {"python3 - <<'EOF'\nimport os\nos.system(os.environ['GLIMMET_TEXT'])\nEOF", R::rereadAsCode,
         "python3 system"},
        {"bash <<'EOF'\neval \"$GLIMMET_TEXT\"\nEOF\necho {{text}}", R::rereadAsCode, "eval"},
        {"awk -f - <<'EOF'\nBEGIN { system(ENVIRON[\"GLIMMET_TEXT\"]) }\nEOF\n: {{text}}", R::rereadAsCode,
         "awk system()"},
        {"ed -s notes.txt <<'EOF'\n!eval \"$GLIMMET_TEXT\"\nq\nEOF\n: {{text}}", R::rereadAsCode, "ed !"},
        // A variable the text reaches, evaluated by an inner shell it is exported to.
        {"env X={{text}} sh -c 'eval \"$X\"'", R::rereadAsCode, "eval"},
        {"env -i X={{text}} bash -c 'eval \"$X\"'", R::rereadAsCode, "eval"},
        {"export X={{text}}; bash -c 'eval \"$X\"'", R::rereadAsCode, "eval"},
        {"X={{text}}; export X; zsh -c 'eval $X'", R::rereadAsCode, "eval"},
        {"X={{text}} bash -c '$X'", R::commandName, ""},
        // Variables a program reads its options or its repository from.
        {"TAR_OPTIONS={{text}} tar -cf /dev/null /dev/null", R::programVariable, "TAR_OPTIONS"},
        {"MAKEFLAGS={{text}} make -f /dev/null", R::programVariable, "MAKEFLAGS"},
        {"ZIPOPT={{text}} zip -q out.zip notes.txt", R::programVariable, "ZIPOPT"},
        {"LESS={{text}} less notes.txt", R::programVariable, "LESS"},
        {"export GIT_DIR={{text}}; git status", R::programVariable, "GIT_DIR"},
        // The shell's own tables of code.
        {"functions[z]={{text}}; z", R::rereadAsCode, "functions"},
        {"functions+=(z {{text}}); z", R::rereadAsCode, "functions"},
        {"commands[ls]={{text}}; ls", R::rereadAsCode, "commands"},
        {"aliases[ll]={{text}}; eval ll", R::rereadAsCode, "aliases"},
        {"BASH_CMDS[ls]={{text}}; ls", R::rereadAsCode, "BASH_CMDS"},
        {"hash -p {{text}} ls; ls", R::rereadAsCode, "hash"},
        {"enable -f {{text}} x", R::rereadAsCode, "enable"},
        // bash reads a value given to an array again as assignments, substitutions included.
        {"declare -a a={{text}}", R::rereadAsCode, "declare -a"},
        {"declare -A m={{text}}", R::rereadAsCode, "declare -a"},
        {"f() { local -a a={{text}}; }; f", R::rereadAsCode, "local -a"},
        {"a=(1); declare a={{text}}", R::rereadAsCode, "declare -a"},
        {"read -ra a <<< x; declare a={{text}}", R::rereadAsCode, "declare -a"},
        // Code read back from what the script wrote.
        {"exec 3<<< {{text}}; source /dev/fd/3", R::rereadAsCode, "source"},
        {"printf %s {{text}} > s.sh; . ./s.sh", R::rereadAsCode, "."},
        {"echo {{text}} > /tmp/s.sh; source /tmp/s.sh", R::rereadAsCode, "source"},
        {"cat > run.sh <<< {{text}}; sh run.sh", R::rereadAsCode, "sh"},
        {"printf %s {{text}} | tee s.py; python3 s.py", R::rereadAsCode, "python3"},
        // The shell by another name.
        {"printf %s {{text}} | /proc/self/exe", R::rereadAsCode, "sh"},
        // Where this reading cannot tell how the shell ends a quote or a here-document.
        {"cat <<'E\\\nOF'\n{{text}}\nEOF\neval \"$(cat)\"", R::unreadable, ""},
        {"cat <<E$X\n{{text}}\nE$X", R::unreadable, ""},
        {"echo \"{{text}}", R::unreadable, ""},
        {"x=$(printf %s {{text}}", R::unreadable, ""},
    };
    // Many rows hold a second program inside the first, so the reading also has to enter quoted
    // code. For sh -c 'eval "$1"' sh {{text}}, the word after the code is $0 and the text becomes
    // $1, which the inner eval then reads. The command reported is therefore "eval" and not "sh
    // -c"; the latter is kept for text placed in the code string itself.
    for (const Case& c : cases) {
        // Built once per row from both columns, so that the reason and the command are judged
        // together as one value.
        const auto expected = ShellScriptTemplate::Problem{c.refusal, c.command};
        // Wrapping the value lets it be compared directly with what check returns. An accepted
        // script then fails as an empty optional and prints the script concerned.
        EXPECT_EQ(ShellScriptTemplate::check(c.script), std::optional(expected)) << c.script;
        // A refused script yields no output at all, not a partly rewritten one, so a caller that
        // never asks check still gets nothing it could run.
        EXPECT_EQ(ShellScriptTemplate::render(c.script), std::nullopt) << c.script;
    }
}

// Look-alikes of the shapes above that keep the text a value: a variable declared integer the text
// never reaches, other transformations, options written in the template, the text as an operand or
// on standard input.
TEST(ShellScriptTemplateTest, LookAlikesThatKeepTheTextAValuePass) {
    // Many entries differ from a refused script in one detail, and that detail is what they
    // protect. After the subcommand, git's -c is no longer the option that sets a configuration
    // value, so "git commit -c HEAD" passes. Perl's <> opens operands in a way that lets a name
    // act as a command, while <<>> takes them literally as file names. Text piped into perl -n is
    // only data, whereas the same text as an operand is refused. Reading a setting such as
    // core.pager is accepted; only storing the text in it is not.
    const char* const scripts[] = {
        "declare -i n=0; echo {{text}}",
        "declare -i count=0; for w in {{text}}; do count+=1; done",
        "x={{text}}; echo \"${x@Q}\" \"${x@U}\"",
        "ENVIRONMENT={{text}}; echo \"$ENVIRONMENT\"",
        "PS4=+; set -x; echo {{text}}",
        "git -c user.email=me@example.com commit -m {{text}}",
        "git commit -c HEAD -m {{text}}",
        "git -C repo log --grep={{text}}",
        "LANG={{text}} date",
        "GIT_AUTHOR_NAME={{text}} git commit -m x",
        "PAGER=cat man {{text}}",
        "EDITOR=vim git commit -m {{text}}",
        "export GIT_PAGER=cat; git log --grep={{text}}",
        "PATHNAME={{text}}; MYPAGER={{text}}; echo \"$PATHNAME\" \"$MYPAGER\"",
        "GIT_CONFIG_NOSYSTEM=1 git log --author={{text}}",
        "git config user.name {{text}}",
        "git config --global user.email {{text}}",
        "git config set user.name {{text}}",
        "git config core.pager less; git log --grep={{text}}",
        "git config --get core.pager {{text}}",
        "git config get --value={{text}} core.pager",
        "git config --unset-all alias.x {{text}}",
        "git config --get-regexp alias {{text}}",
        "git config {{text}} true",
        "git config diff.pdf.binary {{text}}",
        "git config core.editorx {{text}}",
        "tar -cf out.tar -- {{text}}",
        "tar --to-command=cat -xf a.tar {{text}}",
        "tar -czf {{text}} folder",
        "rsync -av {{text}} backup/",
        "rsync -a --exclude={{text}} src/ dst/",
        "printf %s {{text}} | perl -ne 'print'",
        "perl -e 'print $ARGV[0]' {{text}}",
        "perl -e 'print <<>>' {{text}}",
        "perl script.pl {{text}}",
        // Code that hands nothing from a value to a shell or an evaluator: awk with written
        // commands, sed without e, scripting languages reading the text as data.
        "awk -v t={{text}} 'BEGIN{print t}'",
        "awk -v t={{text}} 'BEGIN{print t | \"sort\"}'",
        "awk 'BEGIN{\"date\" | getline d; print d, ARGV[1]}' {{text}}",
        "awk 'BEGIN{system(\"date\")}; {print}' {{text}}",
        "awk '/a|b/ {print $1 || $2}' {{text}}",
        "printf %s {{text}} | sed 's/a/b/g'",
        "printf %s {{text}} | sed -n '/x/{p;q}'",
        "sed 'y/abc/xyz/' <<< {{text}}",
        "printf %s {{text}} | sed '1i\\header'",
        "python3 -c 'import sys, unicodedata; print(unicodedata.name(sys.argv[1][0]))' {{text}}",
        "python3 -c 'import os; print(os.environ[\"GLIMMET_TEXT\"].upper())'",
        "perl -e 'open(my $f, \"<\", $ARGV[0]) or die; print <$f>' {{text}}",
        "perl -le 'do { print $_ } for @ARGV' {{text}}",
        "ruby -e 'puts ARGV[0].reverse' {{text}}",
        "node -e 'console.log(process.argv[1].length)' {{text}}",
        "lua -e 'print(string.upper(arg[1]))' {{text}}",
        // A variable the inner shell reads as a value; files the script only reads or runs as they are.
        "X={{text}} bash -c 'printf %s \"$X\"'",
        "env X={{text}} sh -c 'printf %s \"$X\"'",
        "declare x={{text}}; echo \"$x\"",
        "functions_count={{text}}; echo \"$functions_count\"",
        "LESSCHARSET={{text}} echo x",
        "source ~/.config/glimmet/helpers.sh; helper {{text}}",
        "bash ~/bin/tool.sh {{text}}",
        "printf %s {{text}} > out.txt; cat out.txt",
        "bash <<'EOF'\nprintf '%s\\n' \"$GLIMMET_TEXT\"\nEOF",
        "ed -s notes.txt <<'EOF'\n$a\nadded\n.\nw\nEOF\n: {{text}}",
    };
    // For awk, sed and the scripting languages, acceptance depends on what the inner code does
    // with the value. With awk -v t={{text}}, printing t passes, and so does piping it to the
    // written command "sort"; in the refusal table, system(t) and piping into t do not. Refusing
    // these programs wholesale would satisfy that table but fail here.
    for (const char* script : scripts) {
        // Only the verdict is tested, so an entry needs no expected output. The form of an
        // accepted rewrite is covered by the first table of this suite, which is where a case
        // about quoting belongs.
        EXPECT_EQ(ShellScriptTemplate::check(script), std::nullopt) << script;
    }
}

// Programs that run code are known by family, not by name: a version, a folder, another build of
// the same language, the running shell reached through /proc or a descriptor, or a copy or link the
// script made itself, all read the text as the family does.
TEST(ShellScriptTemplateTest, ProgramsThatRunCodeAreKnownByFamily) {
    // The refusal is rereadAsCode throughout this test, so a row holds only the script and the
    // command it should be blamed on.
    struct Case {
        // Version suffixes, folders and build letters such as the "t" in "python3.14t" must not
        // hide the language. Once the family is known, the script is read like one with the plain
        // name, including the code given to -c or -e. Some rows contain no placeholder and fetch
        // GLIMMET_TEXT from the environment by themselves, which has to count as the text too.
        const char* script;
        // The spelling reported differs by family, so take it from the rows and not from a general
        // rule. Python and the Tcl shells keep their version, as in "python3.99 system" and
        // "tclsh9.0", while "perl5.40", "ruby3.3" and "node22" are shortened to the bare name.
        // "gawk-9" becomes "gawk", and "busybox awk" is reported as "awk".
        const char* command;
    };
    // How far the reading gets decides which command is named. For ksh2020 and bash5.3 the inner
    // code is read as shell, so the blame falls on "eval". A shell that takes the piped text
    // itself as code is named directly, as with "oksh". The running shell appears as "sh" when
    // reached through /proc/self/exe or a descriptor, but /proc/$$/exe is reported as written.
    // After cp or ln the new name could be any program, so "./x" itself is blamed, even though its
    // argument contains an eval.
    const Case cases[] = {
        {"python3.99 -c 'import os; os.system(os.environ[\"GLIMMET_TEXT\"])'", "python3.99 system"},
        {"/opt/python/bin/python3.14t -c 'import os, sys; os.popen(sys.argv[1])' {{text}}",
         "python3.14t popen"},
        {"perl5.40 -e 'exec $ENV{GLIMMET_TEXT}'", "perl exec"},
        {"/opt/bin/gawk-9 'BEGIN{system(ENVIRON[\"GLIMMET_TEXT\"])}'", "gawk system()"},
        {"mawk 'BEGIN{system(ARGV[1])}' {{text}}", "mawk system()"},
        {"busybox awk 'BEGIN{system(ARGV[1])}' {{text}}", "awk system()"},
        {"ruby3.3 -e 'system(ARGV[0])' {{text}}", "ruby system"},
        {"node22 -e 'require(\"child_process\").exec(process.argv[1])' {{text}}", "node child_process"},
        {"ksh2020 -c 'eval \"$1\"' k {{text}}", "eval"},
        {"/usr/local/bin/bash5.3 -c 'eval \"$1\"' b {{text}}", "eval"},
        {"printf %s {{text}} | oksh", "oksh"},
        // A language with no form known to be safe: any code given to it.
        {"printf %s {{text}} | tclsh9.0", "tclsh9.0"},
        {"wish8.6 <<< {{text}}", "wish8.6"},
        {"printf %s {{text}} | m4", "m4"},
        // The shell itself, reached by another name.
        {"printf %s {{text}} | /proc/self/exe", "sh"},
        {"printf %s {{text}} | /proc/$$/exe", "/proc/$$/exe"},
        {"/proc/self/exe -c 'eval \"$1\"' s {{text}}", "eval"},
        {"printf %s {{text}} | /dev/fd/3", "sh"},
        // A program the script copied or linked: what runs is not known.
        {"cp /bin/sh ./x; ./x -c 'eval \"$1\"' x {{text}}", "./x"},
        {"ln -s /bin/sh ./tool; ./tool -c 'eval \"$1\"' t {{text}}", "./tool"},
    };
    // A new interpreter or alias usually needs one row here; the detailed forms of misuse belong
    // in the larger refusal table, which uses the plain names.
    for (const Case& c : cases) {
        // The constant refusal and the row's command are joined into the same kind of Problem as
        // in the refusal test. Only check is asked here; that a refusal also leaves render empty
        // is tested elsewhere in this suite.
        EXPECT_EQ(ShellScriptTemplate::check(c.script),
                  std::optional(ShellScriptTemplate::Problem{R::rereadAsCode, c.command}))
            << c.script;
    }
}

// Scripts cut off anywhere, or with a placeholder where no word can take it, end the reading (no
// loop on a spot it cannot leave) and never leave a placeholder in what runs.
TEST(ShellScriptTemplateTest, BrokenScriptsEndTheReadingAndLeaveNoPlaceholder) {
    // Several rows stack unfinished constructs, because that is where a reader can get stuck.
    // "$((\n${{text}}" opens arithmetic, then a parameter expansion whose name is the placeholder,
    // and neither is properly closed. Others, such as "${" or a single quote, stop right after an
    // opening mark and have no placeholder, so they test only that the reading reaches the end.
    // Whatever the nesting, each step must move forward or give up.
    const std::string scripts[] = {
        "$((\n${{text}}",
        "$(('x'\ny $'(a${{text}}",
        "<<{{text}}",
        "cat <<{{text}}\nx\n{{text}}",
        "echo ${(l:${{text}}:)x}",
        "a[${{text}}]=1",
        "${",
        "$((",
        "`",
        "$(",
        "'",
        "\"",
        "cat <<'",
        "case x in",
        "x=(",
        "${x:-",
    };
    // No verdict is listed for these scripts: accepting and refusing are both allowed, as long as
    // the conditions below hold. A reader that stops advancing would show up as a test that never
    // finishes, not as a failed expectation.
    for (const std::string& script : scripts) {
        // The result is kept because two conditions depend on it: what the rewritten script
        // contains, and whether there is one at all.
        const auto rendered = ShellScriptTemplate::render(script);
        // A refusal leaves nothing to search, and reading through an empty optional would be
        // undefined behaviour, so the content is examined only for accepted scripts.
        if (rendered) {
            // A placeholder left in the output would reach the shell as literal braces in place of
            // the text. The search covers the whole result, because a reader that loses its place
            // may replace the first occurrence and overlook a later one, as could happen with the
            // two in "cat <<{{text}}\nx\n{{text}}".
            EXPECT_EQ(rendered->find(ShellScriptTemplate::placeholder), std::string::npos) << script;
        }
        // Holds the two functions to one verdict even on broken input: render gives a script
        // exactly when check reports no problem. Without this, a caller could be told that a
        // script is fine and then receive nothing to run, or be shown a problem for a script that
        // still renders.
        EXPECT_EQ(rendered.has_value(), !ShellScriptTemplate::check(script).has_value()) << script;
    }
}

}  // namespace
}  // namespace glimmet
