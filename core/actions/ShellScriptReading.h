#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ShellScriptRefusal.h"

// One reading of a user's shell script (zsh or bash), as far as the selected text is concerned:
// where each "{{text}}" stands, what every word, arithmetic and evaluated expansion takes its value
// from, and the simple commands with their redirections, pipes and nesting. The placeholders are
// replaced by a quoted reference to the variable that carries the text, so the script itself
// never holds the text.
namespace glimmet::ShellScriptReading {

// What a value is made of: the text itself, variables, and command substitutions.
struct Sources {
    // A placeholder, $GLIMMET_TEXT, a positional parameter or $_.
    bool text = false;
    std::vector<std::string> names;
    std::vector<std::size_t> substitutions;

    void add(const Sources& other);
    bool empty() const { return !text && names.empty() && substitutions.empty(); }
};

struct Word {
    std::string_view raw;  // as written, quotes included
    Sources sources;
    // A part of the word is computed: an expansion, ANSI-C quoting, a glob or a brace.
    bool dynamic = false;
    // Offset in `raw` where a placeholder's reference was put in place; none when the word holds
    // none.
    std::optional<std::size_t> firstPlaceholder;

    // The word without quotes and backslashes: enough to name a command or an option.
    std::string literal() const;
};

struct Redirection {
    enum class Kind { input, hereDocument, hereString, output };
    Kind kind = Kind::output;
    Word target;   // the file, the here-string; empty for a here-document
    Sources body;  // what a here-document's lines expand
    // A here-document's lines as written, for a program that reads its code from them.
    std::string bodyText;
};

struct Command {
    std::vector<Word> words;  // redirection targets left out
    std::vector<Redirection> redirections;
    // The command substitution it runs in; none at the script's own level.
    std::optional<std::size_t> substitution;
    // Inside a compound command, a function or a subshell of its own level.
    bool nested = false;
    // A stage of a pipeline after the first: its input is the stage before.
    bool afterPipe = false;
};

// A command or process substitution: the commands in it, and the command whose word holds it.
struct Substitution {
    std::vector<std::size_t> commands;
    std::optional<std::size_t> enclosingCommand;
};

// Somewhere the shell evaluates a value: arithmetic, a name read from a value (${!x}), a value
// evaluated or globbed again (zsh's ${(e)x}, $~x), or expanded as a prompt (bash's ${x@P}).
struct Evaluation {
    enum class Kind { arithmetic, name, code, prompt };
    Kind kind = Kind::arithmetic;
    Sources sources;    // bare names inside arithmetic count as variables
    std::string label;  // what evaluates, for the message
};

// ${NAME:=word} and its kin: the name takes the word.
struct ParameterAssignment {
    std::string name;
    Sources sources;
};

struct Reading {
    std::string rendered;
    // Where the script cannot take the text whatever the rest says.
    std::optional<ShellScriptTemplate::Problem> problem;
    // It holds a placeholder or names $GLIMMET_TEXT.
    bool usesText = false;
    std::vector<Command> commands;
    std::vector<Substitution> substitutions;
    std::vector<Evaluation> evaluations;
    std::vector<ParameterAssignment> parameterAssignments;
};

Reading read(std::string_view script);

}  // namespace glimmet::ShellScriptReading
