/*
 * Registers one benchmark per input text for TextContextDetector::analyze, and two more for link
 * and domain extraction alone. Nothing here uses the BENCHMARK macro: the initialiser of
 * `registered` walks the table from inputs() and registers a lambda for each entry. The name of an
 * entry decides both how its benchmark is listed and the time unit it is reported in.
 */
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "core/text/TextContextDetector.h"
#include "core/text/links/LinkExtraction.h"

// The whole analysis of one selection: everyday selections, 50 KB of prose and of link-dense text,
// and crafted hostile texts (each under the 51,200-character scan limit, so every detector runs).
// A named namespace keeps the helpers apart from other benchmarks compiled in the same batch.
namespace analysis_bench {
namespace {

using namespace glimmet;

std::string repeated(std::string_view piece, std::size_t bytes) {
    std::string out;
    while (out.size() + piece.size() <= bytes) {
        out += piece;
    }
    return out;
}

constexpr std::size_t k50KB = 50 * 1024;
// A character takes at least one byte, so 51,000 bytes stay below the limit of 51,200 characters
// and leave room for a short prefix such as "tool".
constexpr std::size_t kFlood = 51000;

// English prose with some Chinese, no links and no paths.
std::string prose() {
    return repeated(
        "The committee met on Tuesday to review the proposal. Everyone agreed that the plan needed more "
        "work, but the overall direction was sound; the next meeting is set for March. "
        "\xE4\xBB\x8A\xE5\xA4\xA9\xE7\x9A\x84\xE4\xBC\x9A\xE8\xAE\xAE\xE5\xBE\x88\xE9\xA1\xBA\xE5\x88\xA9\xEF"
        "\xBC\x8C"
        "\xE5\xA4\xA7\xE5\xAE\xB6\xE9\x83\xBD\xE5\xBE\x88\xE6\xBB\xA1\xE6\x84\x8F\xE3\x80\x82 "
        "We will, as always, publish the minutes (with thanks to all 12 members) soon!\n",
        k50KB);
}

// Links, bare domains, e-mail addresses, IP addresses and paths mixed with words.
std::string linkDense() {
    return repeated(
        "See https://example.com/docs/a?x=1#top and www.example.org/news, mail team@example.net or "
        "ops+alerts@mail.example.co.uk. Hosts api.example.io, cdn.example.com:8443 and 10.0.0.12:8080/health "
        "or [fe80::1%en0]:8443/ then localhost:3000/api. Files in /usr/local/bin and ~/notes/todo.txt, "
        "ssh://admin@nas.example:22/x, vscode://file/src/main.cpp, 192.168.1.0/24 done.\n",
        k50KB);
}

// The part of the name before the first slash is the group, which a benchmark filter can select,
// as in "BM_Analyze/flood".
struct Input {
    const char* name;
    std::string text;
};

// Builds all texts anew on each call, the largest being about 2 MB. Texts joined from parts must
// stay under the scan limit as a whole: the nested quotes have 25,000 + 2 + 25,000 = 50,002
// characters, and the unclosed quote 2 + 50,998 = 51,000. The over-limit texts must exceed it in
// characters, not just in bytes: 204,800 bytes of a 3-byte Chinese character are 68,266
// characters.
std::vector<Input> inputs() {
    return {
        {"everyday/word", "serendipity"},
        {"everyday/sentence", "The quick brown fox jumps over the lazy dog, twice."},
        {"everyday/link", "https://example.com/docs/getting-started?lang=en#install"},
        {"everyday/path", "/usr/local/bin/python3"},
        {"everyday/command", "git commit -m \"fix\" && git push origin main"},
        {"everyday/chinese",
         "\xE4\xBB\x8A\xE5\xA4\xA9\xE5\xA4\xA9\xE6\xB0\x94\xE5\xBE\x88\xE5\xA5\xBD\xEF\xBC\x8C"
         "\xE6\x88\x91\xE4\xBB\xAC\xE5\x8E\xBB\xE5\x85\xAC\xE5\x9B\xAD\xE6\x95\xA3\xE6\xAD\xA5"
         "\xE5\x90\xA7\xE3\x80\x82"},
        {"everyday/arithmetic", "(12.5 + 7) * 3 / 2"},
        {"everyday/colour", "#1E90FF"},
        {"prose-50k", prose()},
        {"link-dense-50k", linkDense()},
        {"crafted/chmod", "chmod " + repeated("-R x ", 50000)},
        {"crafted/rm", " rm -" + std::string(20000, 'r') + "x"},
        {"crafted/pipes", repeated("| sudo     ", kFlood)},
        {"crafted/paths", repeated(" /a", kFlood)},
        {"crafted/quotes", std::string(kFlood, '"')},
        {"crafted/nested-quotes", std::string(25000, '"') + "/a" + std::string(25000, '"')},
        {"crafted/nested-brackets", std::string(25000, '(') + "example.com" + std::string(25000, ')')},
        {"crafted/unclosed-quote", "\"/" + std::string(50998, 'a')},
        {"crafted/path-lines", repeated("/a/b\n", kFlood)},
        {"crafted/long-options", "tool" + repeated(" -", kFlood)},
        {"flood/mailto", repeated("(mailto:x", kFlood)},
        {"flood/mailto-at-end", repeated("(mailto:x", kFlood - 2) + "@"},
        {"flood/mailto-at", repeated("mailto:x@", kFlood)},
        {"flood/facetime", repeated("(facetime:", kFlood)},
        {"flood/tel", repeated("tel:1(", kFlood)},
        {"flood/magnet", repeated("magnet:?", kFlood)},
        {"flood/at-dot", repeated("a@b.", kFlood)},
        {"flood/www", repeated("www.", kFlood)},
        {"flood/double-colon", repeated("::", kFlood)},
        {"flood/slashes", repeated("//a", kFlood)},
        {"flood/dotted-digits", repeated("1.1.", kFlood)},
        {"flood/http", repeated("http://", kFlood)},
        {"flood/fullwidth-colon", repeated("http\xEF\xBC\x9A//", kFlood)},
        {"flood/brackets", repeated("[fe80::", kFlood)},
        {"flood/localhost", repeated("localhost:", kFlood)},
        {"flood/cjk-dots", repeated("\xE4\xBE\x8B.", kFlood)},
        // Beyond the scan limit: refused once 51,201 characters are counted, whatever the length.
        {"over-limit/chinese-200k", repeated("\xE4\xBD\xA0", 200 * 1024)},
        {"over-limit/accents-2m", repeated("e\xCC\x81", 2 * 1024 * 1024)},
    };
}

// Stands in for the file system, so results do not depend on the machine. Only the path of
// "everyday/path" and its directory exist; "/a" and "/a/b" from the crafted texts do not.
bool knownFile(const std::string& path) {
    return path == "/usr/local/bin/python3" || path == "/usr/local/bin";
}

// The lambda runs during static initialisation, before main, which is early enough for the library
// to list and run what it registers. The bool has no other use than to make that happen. The
// helpers called here rely only on literals and constexpr values, so the initialisation order of
// other files does not matter to them.
const bool registered = [] {
    for (const auto& input : inputs()) {
        // Everyday selections are short and reported in microseconds; the long texts use
        // milliseconds. A new short input needs the "everyday" prefix to get the finer unit.
        const auto unit = std::string_view(input.name).starts_with("everyday") ? benchmark::kMicrosecond
                                                                               : benchmark::kMillisecond;
        // The benchmark runs long after this loop has ended and its table is gone, so the lambda
        // keeps its own copy of the text.
        benchmark::RegisterBenchmark(
            (std::string("BM_Analyze/") + input.name).c_str(),
            [text = input.text](benchmark::State& state) {
                // Wrapped once outside the loop, so that building the callable is not timed.
                const PathMatcher::FileExists fileExists = knownFile;
                for (auto _ : state) {
                    benchmark::DoNotOptimize(TextContextDetector::analyze(text, "/home/me", fileExists));
                }
            })
            ->Unit(unit);
    }
    // The links and domains alone, for comparison with link finders that do only that.
    for (const char* name : {"prose-50k", "link-dense-50k"}) {
        // Any name other than "prose-50k" gets the link-dense text, so a further name needs its
        // own case here. The texts equal those of the same names in inputs(), which lets the two
        // sets of figures be compared directly.
        std::string text = std::string_view(name) == "prose-50k" ? prose() : linkDense();
        benchmark::RegisterBenchmark(
            (std::string("BM_LinksAndDomains/") + name).c_str(),
            [text = std::move(text)](benchmark::State& state) {
                for (auto _ : state) {
                    benchmark::DoNotOptimize(URLMatcher::extractURLsAndDomains(text, 25, 10));
                }
            })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
}  // namespace analysis_bench
