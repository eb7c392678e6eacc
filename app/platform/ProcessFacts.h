#pragma once

#include <string>
#include <vector>

#include "app/platform/ProcessToolkits.h"

namespace glimmet {

// What a local process tells of itself without being asked: the names it runs under and the
// toolkits its mapped libraries name.
struct ProcessFacts {
    ProcessToolkits toolkits;
    // Lower-cased: its command name (/proc/<pid>/comm; a script's own name) and its executable's
    // file name ("vim.gtk3" for gvim), each once.
    std::vector<std::string> programNames;

    bool operator==(const ProcessFacts&) const = default;
};

}  // namespace glimmet
