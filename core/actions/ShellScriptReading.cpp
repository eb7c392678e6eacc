#include "core/actions/ShellScriptReading.h"

namespace glimmet::ShellScriptReading {

void Sources::add(const Sources& other) {
    text = text || other.text;
    names.insert(names.end(), other.names.begin(), other.names.end());
    substitutions.insert(substitutions.end(), other.substitutions.begin(), other.substitutions.end());
}

std::string Word::literal() const {
    std::string out;
    for (const char c : raw) {
        if (c != '\'' && c != '"' && c != '\\') {
            out += c;
        }
    }
    return out;
}

}  // namespace glimmet::ShellScriptReading
