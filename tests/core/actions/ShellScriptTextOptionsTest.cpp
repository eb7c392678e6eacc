#include <gtest/gtest.h>

#include "core/actions/ShellScriptTemplate.h"

namespace glimmet {
namespace {

using R = ShellScriptTemplate::Refusal;

// Where a script leaves the text to a program's options, the text itself may be an option that runs
// a command or loads code; read with the text in place, such a text is refused, naming the option.
// The scripts here are all ones `render` takes.
TEST(ShellScriptTextOptionsTest, TextsThatAreOptionsRunningACommandAreRefused) {
    struct Case {
        const char* script;
        const char* text;
        const char* option;
    };
    const Case cases[] = {
        {"rsync -av {{text}} backup/", "-esh -c 'touch /tmp/x'", "rsync -e"},
        {"rsync -av {{text}} backup/", "-vze/tmp/x", "rsync -e"},
        {"rsync {{text}} src/ host:dst/", "--rsh=sh -c id", "rsync --rsh"},
        {"rsync -a {{text}} src/ host:dst/", "--rsync-path=touch /tmp/x", "rsync --rsync-path"},
        // The option alone: the template's next word becomes the command.
        {"rsync {{text}} host:backup/ .", "-e", "rsync -e"},
        {"rsync -av '{{text}}' backup/", "-essh", "rsync -e"},
        {"rsync -av \"{{text}}\" backup/", "-essh", "rsync -e"},
        {"tar -x {{text}} -f a.tar", "--to-command=sh -c id", "tar --to-command"},
        {"tar -x {{text}} -f a.tar", "--to-c=sh", "tar --to-c"},
        {"tar -c {{text}} -f a.tar folder", "-Ish -c id", "tar -I"},
        {"tar -c {{text}} -f a.tar folder", "--checkpoint-action=exec=id", "tar --checkpoint-action"},
        {"tar -x {{text}} -f host:/dev/st0", "--rmt-command=/tmp/x", "tar --rmt-command"},
        // The text at the start of a longer word is still the option.
        {"tar -x -f a.tar {{text}}.txt", "--to-command=sh -c id;", "tar --to-command"},
        {"scp {{text}} notes.txt host:", "-oProxyCommand=sh -c id", "scp -o"},
        {"sftp {{text}} host", "-S/tmp/x", "sftp -S"},
        {"sort {{text}} notes.txt", "--compress-program=/tmp/x", "sort --compress-program"},
        {"sort {{text}} notes.txt", "--co=/tmp/x", "sort --compress-program"},
        {"zip -T out.zip {{text}}", "-TTsh -c id", "zip -TT"},
        {"zip -T out.zip {{text}}", "--unzip-c=sh -c id", "zip --unzip-command"},
        // git before its subcommand: where its programs are, settings, another repository's settings.
        {"git {{text}} status", "--exec-path=/tmp/x", "git --exec-path"},
        {"git {{text}} status", "--config-env=core.pager=HOME", "git --config-env"},
        {"git {{text}} core.pager=x status", "-c", "git -c"},
        {"git {{text}} log", "--git-dir=/tmp/x/.git", "git --git-dir"},
        // git's subcommands: the program at the other end, hooks, settings, commands it runs.
        {"git clone {{text}} ~/src/copy", "--upload-pack=touch /tmp/x; git-upload-pack",
         "git clone --upload-pack"},
        {"git clone {{text}} ~/src/copy", "-utouch /tmp/x", "git clone -u"},
        {"git clone {{text}} https://example.com/r.git", "--template=/tmp/hooks", "git clone --template"},
        {"git clone {{text}} https://example.com/r.git", "--config=core.fsmonitor=x", "git clone --config"},
        {"git ls-remote {{text}}", "--upload-p=sh", "git ls-remote --upload-pack"},
        {"git fetch {{text}}", "--upload-pack=x", "git fetch --upload-pack"},
        {"git push origin {{text}}", "--receive-pack=x", "git push --receive-pack"},
        {"git rebase {{text}}", "-xsh -c id", "git rebase -x"},
        {"git grep {{text}} src/", "-Osh -c id", "git grep -O"},
        {"git difftool {{text}} HEAD", "--extcmd=sh", "git difftool --extcmd"},
        // Through the commands that run other commands.
        {"sudo rsync -a {{text}} /srv/", "-essh", "rsync -e"},
        {"xargs rsync -a {{text}} backup/ < list", "-essh", "rsync -e"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ShellScriptTemplate::render(c.script).has_value()) << c.script;
        EXPECT_EQ(ShellScriptTemplate::checkText(c.script, c.text),
                  std::optional(ShellScriptTemplate::Problem{R::textOption, c.option}))
            << c.script << " with " << c.text;
    }
}

// The same options with the placeholder as their value are refused in the template itself; a folder
// the template gives git to run in, and a value the option does not take, are not.
TEST(ShellScriptTextOptionsTest, TheTemplateGivingTheTextToTheseOptions) {
    struct Case {
        const char* script;
        const char* option;  // empty: taken
    };
    const Case cases[] = {
        {"git --exec-path={{text}} status", "git --exec-path"},
        {"git clone --upload-pack={{text}} ~/src/r copy", "git clone --upload-pack"},
        {"git clone -u {{text}} ~/src/r copy", "git clone -u"},
        {"git rebase --exec {{text}} main", "git rebase --exec"},
        {"git push --receive-pack={{text}} origin", "git push --receive-pack"},
        {"sort --compress-program={{text}} notes.txt", "sort --compress-program"},
        {"zip -T -TT {{text}} out.zip notes.txt", "zip -TT"},
        {"tar --rmt-command={{text}} -xf host:/dev/st0", "tar --rmt-command"},
        {"git -C {{text}} status", ""},
        {"git --git-dir={{text}} log", ""},
        {"git grep -O {{text}}", ""},
        {"git clone -b {{text}} https://example.com/r.git", ""},
        {"sort -t {{text}} -k 2 notes.txt", ""},
    };
    for (const Case& c : cases) {
        const std::string option = c.option;
        EXPECT_EQ(ShellScriptTemplate::check(c.script),
                  option.empty() ? std::nullopt
                                 : std::optional(ShellScriptTemplate::Problem{R::commandOption, option}))
            << c.script;
    }
}

// A text that begins with "-" where a program reads its options is one of them, whatever it does:
// one that deletes or overwrites files (find's -delete, sort's -o) as much as one that seemed to do
// nothing. It is refused, naming the program, unless the template ends the options first; find's
// expression has no end of options, and xargs splits what it reads into words of their own.
TEST(ShellScriptTextOptionsTest, TextsBeginningWithADashWhereOptionsAreReadAreRefused) {
    struct Case {
        const char* script;
        const char* text;
        const char* program;
    };
    const Case cases[] = {
        // Options that delete or write.
        {"find {{text}}", "-delete", "find"},
        {"find . -name x -o {{text}}", "-delete", "find"},
        {"find -- {{text}}", "-delete", "find"},
        {"find . -type f {{text}}", "-fprint/home/u/.bashrc", "find"},
        {"sort {{text}}", "-o/home/u/notes.txt", "sort"},
        {"sort {{text}} notes.txt", "--output=/home/u/notes.txt", "sort"},
        {"shuf {{text}}", "-o/home/u/notes.txt", "shuf"},
        {"shuf -e a b {{text}}", "--output=/home/u/notes.txt", "shuf"},
        {"git -C ~/src/repo log {{text}}", "--output=/home/u/notes.txt", "git"},
        // Options that run nothing are options all the same.
        {"rsync -av {{text}} backup/", "-avz", "rsync"},
        {"grep {{text}} notes.txt", "-v", "grep"},
        {"tar -x {{text}} -f a.tar", "--verbose", "tar"},
        {"scp {{text}} host:", "-v", "scp"},
        {"sort {{text}} notes.txt", "-r", "sort"},
        {"zip -T out.zip {{text}}", "-r", "zip"},
        {"git {{text}} status", "--no-pager", "git"},
        {"git log {{text}}", "--oneline", "git"},
        {"git grep {{text}} src/", "-O", "git"},
        // Through a variable, a function's or an inner shell's parameters, a script's arguments.
        {"x={{text}}; grep \"$x\" notes.txt", "-v", "grep"},
        {"f() { sort \"$1\"; }; f {{text}}", "-o/tmp/x", "sort"},
        {"sh -c 'sort \"$1\"' sh {{text}}", "-o/tmp/x", "sort"},
        {"python3 tool.py {{text}}", "--output=/tmp/x", "python3"},
        {"perl -e 'print @ARGV' {{text}}", "-x", "perl"},
        // xargs: the text's words, or the text in place of the replacement string.
        {"printf %s {{text}} | xargs rm", "old.txt -rf ~", "rm"},
        {"printf %s {{text}} | xargs -I{} rm {}", "-rf", "rm"},
        {"sudo sort {{text}}", "-o/etc/passwd", "sort"},
        // An unquoted expansion splits the text into words: one of them is enough.
        {"x={{text}}; sort $x", "notes.txt -o /etc/passwd", "sort"},
        {"sort $(printf %s {{text}})", "notes.txt -o /etc/passwd", "sort"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ShellScriptTemplate::render(c.script).has_value()) << c.script;
        EXPECT_EQ(ShellScriptTemplate::checkText(c.script, c.text),
                  std::optional(ShellScriptTemplate::Problem{R::leadingDash, c.program}))
            << c.script << " with " << c.text;
    }
}

// The same options with the placeholder as the file they write are refused in the template itself,
// naming the option; a file the template names, and the text as what is written, are not.
TEST(ShellScriptTextOptionsTest, TheTemplateNamingTheWrittenFileByTheText) {
    struct Case {
        const char* script;
        const char* option;  // empty: taken
    };
    const Case cases[] = {
        {"sort -o {{text}} notes.txt", "sort -o"},
        {"sort -o{{text}} notes.txt", "sort -o"},
        {"sort --output={{text}} notes.txt", "sort --output"},
        {"sort --out {{text}} notes.txt", "sort --output"},
        {"shuf -o {{text}} -e a b", "shuf -o"},
        {"find . -fprint {{text}}", "find -fprint"},
        {"find . -fprint0 {{text}}", "find -fprint0"},
        {"find . -fprintf {{text}} '%p'", "find -fprintf"},
        {"find . -fls {{text}}", "find -fls"},
        {"git -C repo log --output={{text}}", "git --output"},
        {"git diff --output {{text}}", "git --output"},
        {"git format-patch -o {{text}} HEAD~1", "git -o"},
        {"git format-patch --output-directory={{text}} HEAD~1", "git -o"},
        {"git grep -o {{text}}", ""},
        {"printf %s x | tee -a {{text}}", "tee"},
        {"printf %s x | tee {{text}}", "tee"},
        {"f={{text}}; sort -o \"$f\" notes.txt", "sort -o"},
        {"sort -o sorted.txt {{text}}", ""},
        {"find . -name {{text}} -fprint found.txt", ""},
        {"printf %s {{text}} | tee -a ~/notes.txt", ""},
        {"git log --output=log.txt --grep={{text}}", ""},
    };
    for (const Case& c : cases) {
        const std::string option = c.option;
        EXPECT_EQ(ShellScriptTemplate::check(c.script),
                  option.empty() ? std::nullopt
                                 : std::optional(ShellScriptTemplate::Problem{R::writtenFile, option}))
            << c.script;
    }
}

// Ordinary texts, texts starting with "-" where the program no longer reads options (after "--", as
// an option's value, after the code or the format) or reads none, still run.
TEST(ShellScriptTextOptionsTest, OtherTextsAndPlacesRun) {
    struct Case {
        const char* script;
        const char* text;
    };
    const Case cases[] = {
        {"rsync -av {{text}} backup/", "notes.txt"},
        {"rsync -av -- {{text}} backup/", "-essh"},
        {"echo {{text}}", "--rsh=sh"},
        {"tar -x -f a.tar -- {{text}}", "--to-command=sh"},
        {"tar -czf {{text}} folder", "-Ix.tar"},
        {"git -C {{text}} status", "/home/u/src/repo"},
        {"git -C {{text}} status", "--exec-path=/tmp/x"},
        {"git log --grep={{text}}", "--upload-pack=x"},
        {"git clone {{text}} ~/src/copy", "https://example.com/r.git"},
        {"git grep -e {{text}} -- src/", "-Osh"},
        {"find . -name {{text}}", "-delete"},
        {"find . -name x -o -name {{text}} -print", "-delete"},
        {"sort -- {{text}}", "-o/home/u/notes.txt"},
        {"git log -- {{text}}", "--output=/home/u/notes.txt"},
        {"grep -e {{text}} notes.txt", "-v"},
        {"printf %s {{text}} | xargs rm --", "old.txt -rf ~"},
        {"x={{text}}; sort \"$x\"", "notes.txt -o /etc/passwd"},
        {"printf %s {{text}}", "-v"},
        {"[[ {{text}} == -* ]] && echo dash", "-n"},
        {"sh -c 'printf %s \"$1\"' sh {{text}}", "-c"},
        {"python3 -c 'import sys; print(sys.argv[1])' {{text}}", "-c"},
        {"awk '{print}' {{text}}", "-f"},
        {"perl -e 'print @ARGV' -- {{text}}", "-x"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ShellScriptTemplate::render(c.script).has_value()) << c.script;
        EXPECT_EQ(ShellScriptTemplate::checkText(c.script, c.text), std::nullopt)
            << c.script << " with " << c.text;
    }
}

}  // namespace
}  // namespace glimmet
