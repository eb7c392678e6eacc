#include "core/actions/ShellScriptReader.h"

namespace glimmet::ShellScriptReading {

using ShellScriptTemplate::placeholder;
using ShellScriptTemplate::Refusal;

void ShellScriptReader::singleQuoted(bool ansi, CommandState& state) {
    copy();  // the opening quote
    while (pos_ < src_.size() && !problem_) {
        if (at(placeholder)) {
            // Close the string, expand the variable in double quotes, open it again.
            notePlaceholder(state);
            putReference(std::string("'") + std::string(quotedReference) + (ansi ? "$'" : "'"),
                         state.wordSources);
            continue;
        }
        if (ansi && src_[pos_] == '\\') {
            copy(2);
            continue;
        }
        const bool end = src_[pos_] == '\'';
        copy();
        if (end) {
            return;
        }
    }
    unreadable_ = true;
}

void ShellScriptReader::doubleQuoted(bool inBackquotes, CommandState& state) {
    copy();
    while (pos_ < src_.size() && !problem_) {
        const char c = src_[pos_];
        if (at(placeholder)) {
            notePlaceholder(state);
            putReference(reference, state.wordSources);
        } else if (c == '\\') {
            if (placeholderAfter(1)) {
                refuse(Refusal::afterBackslash);
                return;
            }
            copy(2);
        } else if (c == '"') {
            copy();
            return;
        } else if (c == '`') {
            if (inBackquotes) {
                unreadable_ = true;
                return;
            }
            state.wordDynamic = true;
            state.wordSources.substitutions.push_back(backquoted(state));
        } else if (c == '$') {
            dollar(inBackquotes, true, state.wordSources, state);
        } else {
            copy();
        }
    }
    unreadable_ = true;
}

}  // namespace glimmet::ShellScriptReading
