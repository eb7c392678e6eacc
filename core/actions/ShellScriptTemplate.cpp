#include "core/actions/ShellScriptTemplate.h"

#include <algorithm>
#include <array>
#include <map>

#include "core/actions/ShellCommandJudge.h"
#include "core/actions/ShellCommandVariables.h"
#include "core/actions/ShellCommandWords.h"
#include "core/actions/ShellProgramValues.h"
#include "core/actions/ShellScriptReading.h"

namespace glimmet::ShellScriptTemplate {

namespace {

using ShellCommandWords::Names;
using ShellScriptReading::Command;
using ShellScriptReading::Reading;
using ShellScriptReading::Redirection;
using ShellScriptReading::Sources;
using ShellScriptReading::Word;

// A shell's -c string is a script of its own; deeper than this it is not followed.
constexpr int maxNesting = 4;

struct Outcome {
    std::string rendered;
    std::optional<Problem> problem;
};

// Which values may hold the text: variables set from it (through assignments, reads, loops,
// functions' parameters) and command substitutions that print it, taken to a fixed point, since a
// script may use a variable before the line that sets it (in a loop or a function).
class Analysis {
  public:
    Analysis(const Reading& reading, int depth, std::optional<std::string_view> text = std::nullopt,
             const Names& inherited = {})
        : reading_(reading), depth_(depth), text_(text) {
        substitutionTaint_.assign(reading.substitutions.size(), false);
        variables_.insert(inherited.begin(), inherited.end());
    }

    std::optional<Problem> run() {
        for (const Command& command : reading_.commands) {
            ShellCommandWords::collectIntegerNames(arguments(command), integers_);
            ShellCommandWords::collectArrayNames(arguments(command), arrays_);
            countNamings(command);
        }
        // Each round only adds; it ends when a round adds nothing.
        for (std::size_t round = 0; round <= reading_.commands.size() + reading_.substitutions.size() + 64;
             ++round) {
            if (!spread()) {
                break;
            }
        }
        return judge();
    }

  private:
    static std::vector<const Word*> arguments(const Command& command) {
        std::vector<const Word*> words;
        for (const Word& word : command.words) {
            words.push_back(&word);
        }
        return words;
    }

    // Each file the command names as an argument or sends output to, by its last part.
    void countNamings(const Command& command) {
        static constexpr std::array<std::string_view, 10> before{"!",    "{",  "if",    "then",  "else",
                                                                 "elif", "do", "while", "until", "time"};
        bool named = false;
        for (const Word& word : command.words) {
            const std::string value = word.literal();
            if (!named && (std::find(before.begin(), before.end(), value) != before.end() ||
                           (value.find('=') != std::string::npos && !value.starts_with('-')))) {
                continue;
            }
            if (named) {
                ++namings_[std::string(ShellCommandWords::baseName(value))];
            }
            named = true;
        }
        for (const Redirection& redirection : command.redirections) {
            if (redirection.kind == Redirection::Kind::output) {
                ++namings_[std::string(ShellCommandWords::baseName(redirection.target.literal()))];
            }
        }
    }

    bool taintedSources(const Sources& sources) const {
        return sources.text ||
               std::any_of(sources.names.begin(), sources.names.end(),
                           [this](const std::string& name) { return variables_.contains(name); }) ||
               std::any_of(sources.substitutions.begin(), sources.substitutions.end(),
                           [this](std::size_t id) {
                               return id < substitutionTaint_.size() && substitutionTaint_[id];
                           });
    }

    // Whether the command's standard input may hold the text: its own redirections when it has
    // any, else what it inherits (a pipe, the compound command or substitution around it).
    bool input(std::size_t index) const {
        const Command& command = reading_.commands[index];
        bool redirected = false;
        bool tainted = false;
        for (const Redirection& redirection : command.redirections) {
            if (redirection.kind == Redirection::Kind::output) {
                continue;
            }
            redirected = true;
            tainted =
                tainted || taintedSources(redirection.target.sources) || taintedSources(redirection.body);
        }
        if (redirected) {
            return tainted;
        }
        if (command.afterPipe || command.nested) {
            return true;
        }
        if (command.substitution) {
            const auto& enclosing = reading_.substitutions[*command.substitution].enclosingCommand;
            return enclosing && *enclosing != index && input(*enclosing);
        }
        return false;
    }

    ShellCommandWords::Taint taint(std::size_t index) const {
        ShellCommandWords::Taint taint;
        taint.word = [this](const Word& word) { return taintedSources(word.sources); };
        taint.variable = [this](std::string_view name) { return variables_.contains(name); };
        taint.input = input(index);
        taint.text = text_;
        for (const Redirection& redirection : reading_.commands[index].redirections) {
            if (redirection.kind != Redirection::Kind::output) {
                taint.inputCode = redirection.kind == Redirection::Kind::hereDocument
                                      ? std::optional<std::string_view>(redirection.bodyText)
                                      : std::nullopt;
            }
        }
        taint.namings = [this](std::string_view path) -> std::size_t {
            const auto found = namings_.find(std::string(ShellCommandWords::baseName(path)));
            return found == namings_.end() ? 0 : found->second;
        };
        taint.array = [this](std::string_view name) { return arrays_.contains(name); };
        taint.nestedCode = [this](std::string_view code) -> std::optional<Problem> {
            if (depth_ >= maxNesting) {
                return Problem{Refusal::unreadable, {}};
            }
            const Reading nested = ShellScriptReading::read(code);
            if (nested.problem) {
                return nested.problem;
            }
            // The inner shell has the text in its environment and, here, in its parameters, and
            // every variable the text reached that may have been exported to it.
            Reading withText = nested;
            withText.usesText = true;
            return Analysis(withText, depth_ + 1, text_, variables_).run();
        };
        return taint;
    }

    bool spread() {
        bool changed = false;
        for (std::size_t i = 0; i < reading_.commands.size(); ++i) {
            const Command& command = reading_.commands[i];
            const auto words = arguments(command);
            const ShellCommandWords::Taint commandTaint = taint(i);
            const std::size_t before = variables_.size();
            ShellCommandWords::collectTaintedVariables(words, commandTaint, variables_);
            changed = changed || variables_.size() != before;
            // A substitution prints what its commands take in.
            if (command.substitution && !substitutionTaint_[*command.substitution]) {
                const bool tainted =
                    commandTaint.input || std::any_of(words.begin(), words.end(),
                                                      [&](const Word* w) { return commandTaint.word(*w); });
                if (tainted) {
                    substitutionTaint_[*command.substitution] = true;
                    changed = true;
                }
            }
        }
        for (const auto& assignment : reading_.parameterAssignments) {
            if (!variables_.contains(assignment.name) && taintedSources(assignment.sources)) {
                variables_.insert(assignment.name);
                changed = true;
            }
        }
        return changed;
    }

    std::optional<Problem> judge() const {
        for (const auto& evaluation : reading_.evaluations) {
            if (!taintedSources(evaluation.sources)) {
                continue;
            }
            using Kind = ShellScriptReading::Evaluation::Kind;
            switch (evaluation.kind) {
                case Kind::arithmetic:
                    return Problem{Refusal::arithmetic, {}};
                case Kind::name:
                    return Problem{Refusal::variableName, {}};
                case Kind::code:
                    return Problem{Refusal::rereadAsCode, evaluation.label};
                case Kind::prompt:
                    return Problem{Refusal::promptExpansion, evaluation.label};
            }
        }
        for (std::size_t i = 0; i < reading_.commands.size(); ++i) {
            const Command& command = reading_.commands[i];
            const auto words = arguments(command);
            if (auto problem = ShellCommandWords::judge(words, taint(i), integers_)) {
                return problem;
            }
            if (auto problem = shellWide(words)) {
                return problem;
            }
        }
        // A value that may hold the text, in a variable the shell evaluates: declared integer
        // anywhere (every assignment is arithmetic), or one it runs or sources; or in one that the
        // programs it starts run or load (once exported, or already in the environment).
        for (const std::string& name : integers_) {
            if (variables_.contains(name)) {
                return Problem{Refusal::integerVariable, name};
            }
        }
        for (const std::string_view name : ShellCommandWords::startupVariables) {
            if (variables_.contains(name)) {
                return Problem{Refusal::startupVariable, std::string(name)};
            }
        }
        for (const std::string& name : variables_) {
            if (ShellProgramValues::isProgramVariable(name)) {
                return Problem{Refusal::programVariable, name};
            }
            if (ShellProgramValues::isShellCodeTable(name)) {
                return Problem{Refusal::rereadAsCode, name};
            }
        }
        return std::nullopt;
    }

    // What changes how every later line is read: an alias (zsh expands them in scripts) and zsh's
    // globsubst (a value becomes a pattern whose qualifiers run code).
    static std::optional<Problem> shellWide(const std::vector<const Word*>& words) {
        std::size_t i = 0;
        while (i < words.size() && (words[i]->literal() == "builtin" || words[i]->literal() == "command")) {
            ++i;
        }
        if (i >= words.size()) {
            return std::nullopt;
        }
        const std::string name = words[i]->literal();
        if (name == "alias") {
            for (std::size_t k = i + 1; k < words.size(); ++k) {
                if (words[k]->literal().find('=') != std::string::npos) {
                    return Problem{Refusal::rereadAsCode, "alias"};
                }
            }
        }
        if (name == "setopt" || name == "set" || name == "emulate" || name == "unsetopt") {
            for (std::size_t k = i + 1; k < words.size(); ++k) {
                std::string option;
                for (const char c : words[k]->literal()) {
                    if (c != '_') {
                        option += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
                    }
                }
                const bool enables = name != "unsetopt" && !option.starts_with("no");
                if ((enables && option.find("globsubst") != std::string::npos) ||
                    (name == "unsetopt" && option == "noglobsubst") ||
                    (name == "emulate" && (option == "sh" || option == "ksh"))) {
                    return Problem{Refusal::rereadAsCode, name + " " + words[k]->literal()};
                }
            }
        }
        return std::nullopt;
    }

    const Reading& reading_;
    const int depth_;
    // The selected text, when the script is read with it just before a run.
    const std::optional<std::string_view> text_;
    Names variables_{std::string(textVariable)};
    Names integers_;
    Names arrays_;
    std::map<std::string, std::size_t, std::less<>> namings_;
    std::vector<bool> substitutionTaint_;
};

Outcome evaluate(std::string_view script) {
    Reading reading = ShellScriptReading::read(script);
    // Named anywhere, even where this reading could not follow the script.
    reading.usesText = reading.usesText || script.find(placeholder) != std::string_view::npos ||
                       script.find(textVariable) != std::string_view::npos;
    // A placeholder this reading left as it stands (a here-document's end word) is one it could
    // not place.
    if (!reading.problem && reading.rendered.find(placeholder) != std::string::npos) {
        reading.problem = Problem{Refusal::unreadable, {}};
    }
    Outcome outcome;
    if (reading.problem && (reading.usesText || reading.problem->refusal != Refusal::unreadable)) {
        outcome.problem = reading.problem;
        return outcome;
    }
    if (reading.usesText) {
        outcome.problem = Analysis(reading, 0).run();
    }
    outcome.rendered = std::move(reading.rendered);
    return outcome;
}

}  // namespace

std::optional<std::string> render(std::string_view script) {
    Outcome outcome = evaluate(script);
    if (outcome.problem) {
        return std::nullopt;
    }
    return std::move(outcome.rendered);
}

std::optional<Problem> check(std::string_view script) {
    return evaluate(script).problem;
}

std::optional<Problem> checkText(std::string_view script, std::string_view text) {
    const Reading reading = ShellScriptReading::read(script);
    if (reading.problem || !reading.usesText) {
        return reading.usesText ? reading.problem : std::nullopt;
    }
    return Analysis(reading, 0, text).run();
}

}  // namespace glimmet::ShellScriptTemplate
