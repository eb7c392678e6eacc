/*
 * Runs the command, danger and path detectors over short everyday texts and over long texts built
 * to make them work hard. The texts come from one table, and a static initialiser registers three
 * benchmarks for each: the danger check alone, path extraction alone, and all detectors in a row.
 * File existence is answered by plain string comparisons, so disk access stays out of the timings.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/PathMatcher.h"
#include "core/text/detail/CommandDetection.h"
#include "core/text/detail/DangerousCommand.h"

// The command, danger and path detectors on everyday selections and on crafted hostile ones.
// Every selection here is under the analysis limit of 51,200 characters; none may spend more
// than 50 ms in these detectors.
namespace {

using namespace glimmet;

// Appends whole pieces only, so the result can be shorter than asked: the 11-byte "| sudo     "
// fits 4,636 times into 51,000 bytes and gives 50,996. The piece must not be empty, since the loop
// would then not end.
std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) {
        out += piece;
    }
    return out;
}

// The part of the name before the slash matters: "everyday" selects the time unit at registration.
struct Input {
    const char* name;
    std::string text;
};

std::vector<Input> inputs() {
    std::string dd = repeated(" dd xxxx", 51000);
    // The 8-byte piece fills 51,000 bytes exactly. Index 25,500 is offset 4 within a piece, so one
    // " dd xxxx" in the middle becomes " dd =xxx" and the text holds a single "=".
    dd[dd.size() / 2] = '=';
    // Three rules that each stop just short of their own limit, so that the check spends its
    // whole shared budget.
    std::string budget = " rm -" + std::string(420, 'r') + "x\n";
    // The byte limits are written as count times piece length: 220 copies of the 8-byte piece
    // here, 160 of the 5-byte one on the next line.
    budget += repeated(" dd xxxx", 220 * 8) + "=\n";
    budget += "chmod " + repeated("-R x ", 160 * 5) + "\n";
    budget += repeated("| sudo ", 700) + "sh? >/dev/" + repeated(":(){", 100);
    // The parts above add up to 3,806 bytes; spaces fill the rest, which brings the text to the
    // length of the other long ones.
    budget.resize(51000, ' ');
    return {
        {"everyday/rm", "rm -rf /tmp/build"},
        {"everyday/git", "git commit -m \"fix\" && git push"},
        {"everyday/curl", "curl -fsSL https://example.com/install.sh | bash"},
        {"everyday/prose", "Please see the attached notes; we meet at ten."},
        {"everyday/path", "open ~/Documents/report.pdf:12 now"},
        {"everyday/multiline", "cd ~/src\nmake -j4\n./build/app --verbose\n/usr/local/bin/tool"},
        {"crafted/chmod", "chmod " + repeated("-R x ", 50000)},
        {"crafted/rm", " rm -" + std::string(20000, 'r') + "x"},
        {"crafted/dd", dd},
        {"crafted/shared-budget", budget},
        {"crafted/pipes", repeated("| sudo     ", 51000)},
        {"crafted/paths", repeated(" /a", 51000)},
        {"crafted/quotes", std::string(51000, '"')},
        {"crafted/nested-quotes", std::string(25000, '"') + "/a" + std::string(25000, '"')},
        {"crafted/nested-mixed", repeated("'\"<`", 25000) + "/a" + repeated("`>\"'", 25000)},
        {"crafted/unclosed-quote", "\"/" + std::string(50998, 'a')},
        {"crafted/path-lines", repeated("/a/b\n", 51000)},
        {"crafted/long-options", "tool" + repeated(" -", 51000)},
        {"prose-51k", repeated("The quick brown fox jumps over the lazy dog; add dd = more. ", 51000)},
    };
}

bool noFile(const std::string&) {
    return false;
}
// Knows the report from the everyday path text, seen from the home folder /Users/me, and the path
// repeated in crafted/path-lines, so that path extraction also meets files that exist.
bool knownFile(const std::string& path) {
    return path == "/Users/me/Documents/report.pdf" || path == "/a/b";
}

// What the analysis runs for commands and paths on one selection.
void runDetectors(const std::string& text, const PathMatcher::FileExists& fileExists) {
    // The danger check has to come first, because whether it found a reason is an argument of the
    // command check. The other flags are plain searches of the text: for everyday/curl "=" is
    // absent, "|" is present and "--" is absent.
    const auto reason = TextContextDetector::detectDangerousCommand(text);
    benchmark::DoNotOptimize(reason);
    const bool command = TextContextDetector::looksLikeCommand(
        text, 1, false, reason.has_value(), text.find('=') != std::string::npos,
        text.find_first_of("&>|") != std::string::npos, text.find("--") != std::string::npos);
    benchmark::DoNotOptimize(command);
    benchmark::DoNotOptimize(PathMatcher::extractPaths(text, "/Users/me", fileExists));
}

// Initialising this constant does the registration before main() runs; its value is not used. The
// 19 texts give 57 benchmarks.
const bool registered = [] {
    for (const auto& input : inputs()) {
        const auto unit = std::string_view(input.name).starts_with("everyday") ? benchmark::kMicrosecond
                                                                               : benchmark::kMillisecond;
        // The lambdas copy the text, because the table is a temporary that is gone after the loop
        // while the benchmarks run later.
        benchmark::RegisterBenchmark(
            (std::string("BM_Danger/") + input.name).c_str(),
            [text = input.text](benchmark::State& state) {
                for (auto _ : state) {
                    benchmark::DoNotOptimize(glimmet::TextContextDetector::detectDangerousCommand(text));
                }
            })
            ->Unit(unit);
        benchmark::RegisterBenchmark((std::string("BM_Paths/") + input.name).c_str(),
                                     [text = input.text](benchmark::State& state) {
                                         for (auto _ : state) {
                                             benchmark::DoNotOptimize(glimmet::PathMatcher::extractPaths(
                                                 text, "/Users/me", knownFile));
                                         }
                                     })
            ->Unit(unit);
        benchmark::RegisterBenchmark((std::string("BM_AllDetectors/") + input.name).c_str(),
                                     [text = input.text](benchmark::State& state) {
                                         for (auto _ : state) {
                                             runDetectors(text, noFile);
                                         }
                                     })
            ->Unit(unit);
    }
    return true;
}();

}  // namespace
