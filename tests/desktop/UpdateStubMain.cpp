// Stands in for a new version of the program in the self-update test: it notes that it started
// and ends at once, failing when its bundle carries a "fail" marker (a copy that cannot start).
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

int main() {
    const char* report = std::getenv("GLIMMET_TEST_REPORT");
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    const bool fail =
        !error && std::filesystem::exists(executable.parent_path().parent_path() / "fail", error);
    if (report != nullptr) {
        std::ofstream(report, std::ios::app) << (fail ? "new failed " : "new started ") << ::getpid() << "\n";
    }
    return fail ? 3 : 0;
}
