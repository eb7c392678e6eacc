#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/actions/ShellScriptLexer.h"
#include "core/actions/ShellScriptReading.h"

namespace glimmet::ShellScriptReading {

// The variables a name stands for: the text's own variable and the parameters that may carry it
// count as the text.
void addName(Sources& sources, std::string_view name);

// Bare names inside arithmetic are variables: their values are evaluated in turn.
void addBareNames(Sources& sources, std::string_view expression);

// A recursive reading of the shell's quoting and its simple commands: what each word, arithmetic
// and evaluated expansion takes its value from.
// Defined across: the commands and their words (ShellScriptReader.cpp), quoting
// (ShellScriptQuoting.cpp), expansions and substitutions (ShellScriptExpansions.cpp), arithmetic
// (ShellScriptArithmetic.cpp) and the lines of here-documents (ShellScriptHereDocuments.cpp), since
// the grammar is one recursion: each part calls the others on the one cursor and adds to the one
// reading.
class ShellScriptReader : ShellScriptLexer {
  public:
    explicit ShellScriptReader(std::string_view script) : ShellScriptLexer(script) {}

    Reading run();

  private:
    struct PendingHereDocument {
        HereDocumentEnd end;
        // Its command and its place among the command's redirections.
        std::optional<std::size_t> command;
        std::size_t redirection = 0;
    };

    // The words of the simple command being read, and how a word ends.
    struct CommandState {
        Command command;
        std::optional<std::size_t> wordStart;
        Sources wordSources;
        bool wordDynamic = false;
        std::optional<std::size_t> wordPlaceholder;
        std::optional<Redirection::Kind> redirectionTarget;
        std::vector<std::size_t> substitutions;
        std::vector<std::size_t> hereDocuments;  // indices into `pending`
        bool afterPipe = false;
    };

    // Commands and words.
    void putReference(std::string_view form, Sources& sources);
    void openWord(CommandState& state);
    void notePlaceholder(CommandState& state);
    void closeWord(CommandState& state);
    void followCompounds(const std::vector<Word>& words);
    void closeCommand(CommandState& state, std::vector<PendingHereDocument>& pending,
                      bool beforePipe = false);
    void followCase(CommandState& state, std::vector<PendingHereDocument>& pending, int& caseDepth,
                    bool& casePattern);
    void command(char closer, bool inBackquotes, bool compound);
    void closeWordBeforeOperator(CommandState& state);

    // Quoting.
    void singleQuoted(bool ansi, CommandState& state);
    void doubleQuoted(bool inBackquotes, CommandState& state);

    // Expansions and substitutions.
    void dollar(bool inBackquotes, bool quoted, Sources& sources, CommandState& state);
    std::size_t substitution(bool inBackquotes, CommandState& state);
    std::size_t backquoted(CommandState& state);
    std::size_t readSubstitution(char close, bool inBackquotes, CommandState& state);
    void parameter(bool unquoted, bool inBackquotes, Sources& sources, CommandState& state);
    void arrayValues(bool inBackquotes, Sources& values);

    // Arithmetic.
    void subscript(Sources& sources, CommandState& state);
    void arithmetic(std::size_t openers, Sources& sources, std::string label, CommandState& state);
    void arithmeticBrackets(Sources& sources, CommandState& state);

    // Here-documents.
    void hereDocumentBody(const PendingHereDocument& document, bool inBackquotes);
    void unquotedHereDocumentLine(bool inBackquotes, Sources& body, CommandState& scratch);

    Reading reading_;
    std::optional<std::size_t> substitution_;
    int compoundDepth_ = 0;
    int subshellDepth_ = 0;
};

}  // namespace glimmet::ShellScriptReading
