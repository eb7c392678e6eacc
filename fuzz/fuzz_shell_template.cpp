// Any bytes as a user's shell template: the reading must end, never leave a placeholder in what
// runs, and refuse exactly the scripts it does not render.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/actions/ShellScriptTemplate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace shell = glimmet::ShellScriptTemplate;
    const std::string_view script(reinterpret_cast<const char*>(data), size);
    const auto rendered = shell::render(script);
    const auto problem = shell::check(script);
    if (rendered.has_value() == problem.has_value()) {
        std::abort();
    }
    if (rendered && rendered->find(shell::placeholder) != std::string::npos) {
        std::abort();
    }
    return 0;
}
