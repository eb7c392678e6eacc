/*
 * Finds program names in the constexpr tables by linear scan; returned pointers refer to static
 * rows, so callers never free them but must check for null.
 */
#include "core/actions/ShellProgramTables.h"

#include <algorithm>

namespace glimmet::ShellCommandWords::programs {

namespace {

template <std::size_t N>
bool isListed(std::string_view name, const std::array<std::string_view, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

}  // namespace

const Interpreter* interpreterNamed(std::string_view name) {
    for (const Interpreter& candidate : interpreters) {
        // The first matching row wins: "python3.12" matches the prefix row "python", while "perl5"
        // fails against "perl", which needs an exact name.
        if (candidate.prefix ? name.starts_with(candidate.name) : name == candidate.name) {
            return &candidate;
        }
    }
    return nullptr;
}

bool knownProgram(std::string_view name) {
    // sqlite3 and deno have no row in the tables searched here, so they are named directly.
    return isListed(name, shells) || isListed(name, editors) || isListed(name, rereaders) ||
           isListed(name, optionCommandReaders) || interpreterNamed(name) != nullptr || name == "sqlite3" ||
           name == "deno";
}

const Wrapper* wrapperNamed(std::string_view name) {
    for (const Wrapper& wrapper : wrappers) {
        if (wrapper.name == name) {
            return &wrapper;
        }
    }
    return nullptr;
}

}  // namespace glimmet::ShellCommandWords::programs
