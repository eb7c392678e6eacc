#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/TextContextDetector.h"
#include "core/text/links/LinkExtraction.h"

// The analysis figures that must not slip, on the public calls only, so that the same file builds
// against an earlier commit of core (scripts/bench-baseline runs both builds in alternation).
// `--callgrind NAME` runs one case a fixed number of times without timing, for instruction counts.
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

// Links that do not repeat, as a log, a list of bookmarks or a page of references holds them: every
// match is a value of its own, so nothing is passed over as a repeat and each is ordered and keyed.
std::string distinctLinks() {
    std::string out;
    // A fixed sequence, so that every build and every peer reads the same text.
    std::uint32_t state = 2463534242U;
    const auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    };
    static constexpr const char* kWords[] = {"docs", "api", "news", "blog", "cdn", "img", "team", "ops"};
    static constexpr const char* kTopLevel[] = {"com", "org", "net", "io", "dev", "co.uk", "de"};
    const auto word = [&] { return std::string(kWords[next() % std::size(kWords)]); };
    const auto host = [&] {
        return word() + std::to_string(next() % 1000) + ".example" + std::to_string(next() % 100) + "." +
               kTopLevel[next() % std::size(kTopLevel)];
    };
    for (std::size_t line = 0; out.size() < k50KB - 300; ++line) {
        std::string text;
        switch (line % 5) {
            case 0:
                text = "See https://" + host() + "/" + word() + "/" + std::to_string(next() % 100000) +
                       "?id=" + std::to_string(next()) + " for the details.\n";
                break;
            case 1:
                text = "Mirror at www." + host() + "/" + word() + " or http://" + host() + ":" +
                       std::to_string(8000 + next() % 1000) + "/" + word() + ".\n";
                break;
            case 2:
                text = "Write to " + word() + "." + word() + "@" + host() + " or see " + host() + ".\n";
                break;
            case 3:
                text = "Served from " + std::to_string(10 + next() % 200) + "." +
                       std::to_string(next() % 256) + "." + std::to_string(next() % 256) + "." +
                       std::to_string(next() % 256) + ":" + std::to_string(1024 + next() % 60000) + "/" +
                       word() + " today.\n";
                break;
            default:
                text = "- [" + word() + "](https://" + host() + "/" + word() + "#" + word() +
                       std::to_string(line) + ") and ssh://" + word() + "@" + host() + "/srv\n";
                break;
        }
        out += text;
    }
    return out;
}

bool knownFile(const std::string& path) {
    return path == "/usr/local/bin";
}

struct Case {
    std::string name;
    std::function<void()> run;
    std::string input;
};

std::vector<Case> cases() {
    std::vector<Case> all;
    const auto analysis = [&all](std::string name, std::string text) {
        all.push_back({"Analyze/" + name,
                       [text] {
                           const PathMatcher::FileExists fileExists = knownFile;
                           benchmark::DoNotOptimize(
                               TextContextDetector::analyze(text, "/home/me", fileExists));
                       },
                       text});
    };
    analysis("sentence", "The quick brown fox jumps over the lazy dog, twice.");
    // Everyday selections under 200 characters.
    analysis("everyday/word", "serendipity");
    analysis("everyday/link", "https://example.com/docs/getting-started?lang=en#install");
    analysis("everyday/path", "/usr/local/bin/python3");
    analysis("everyday/command", "git commit -m \"fix\" && git push origin main");
    analysis("everyday/arithmetic", "(12.5 + 7) * 3 / 2");
    analysis("everyday/colour", "#1E90FF");
    analysis("prose-50k", prose());
    analysis("link-dense-50k", linkDense());
    // Beyond the scan limit: refused once the limit is passed.
    analysis("refused/chinese-200k", repeated("\xE4\xBD\xA0", 200 * 1024));
    analysis("refused/accented-200k", repeated("e\xCC\x81", 200 * 1024));
    // Text of each script as it is written (words, spaces, punctuation, marks), past the limit.
    analysis("refused/english-200k", repeated("The committee met on Tuesday to review it. ", 200 * 1024));
    analysis("refused/french-200k", repeated("L'\xC3\xA9t\xC3\xA9 na\xC3\xAF"
                                             "f \xC3\xA0 c\xC3\xB4t\xC3\xA9. ",
                                             200 * 1024));
    analysis(
        "refused/russian-200k",
        repeated("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80! ", 200 * 1024));
    analysis("refused/korean-200k",
             repeated("\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94 ", 200 * 1024));
    analysis("refused/japanese-200k",
             repeated("\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF\xE3\x80\x81\xE3\x82\xAC"
                      "\xE3\x83\x83\xE3\x83\x84\xE3\x80\x82",
                      200 * 1024));
    analysis(
        "refused/thai-200k",
        repeated("\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5 ", 200 * 1024));
    analysis(
        "refused/arabic-200k",
        repeated("\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7 \xD8\xA8\xD9\x90\xD9\x83\xD9\x8F\xD9\x85\xD9\x92 ",
                 200 * 1024));
    analysis("refused/emoji-200k", repeated("\xF0\x9F\x98\x80\xF0\x9F\x91\x8D ", 200 * 1024));
    analysis("distinct-links-50k", distinctLinks());
    for (const char* name : {"prose-50k", "link-dense-50k", "distinct-links-50k"}) {
        const std::string_view which = name;
        std::string text = which == "prose-50k"        ? prose()
                           : which == "link-dense-50k" ? linkDense()
                                                       : distinctLinks();
        all.push_back({std::string("Links/") + name,
                       [text] { benchmark::DoNotOptimize(URLMatcher::extractURLsAndDomains(text, 25, 10)); },
                       text});
        // Every link, as a link finder that returns them all does.
        all.push_back({std::string("Links/all/") + name,
                       [text] {
                           benchmark::DoNotOptimize(
                               URLMatcher::extractURLs(text, std::numeric_limits<std::int64_t>::max()));
                       },
                       text});
    }
    return all;
}

// Apart, so that callgrind can count only the runs (--toggle-collect).
[[gnu::noinline]] void measuredRuns(const Case& c) {
    for (int i = 0; i < 20; ++i) {
        c.run();
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<Case> all = cases();
    // `--input NAME`: the case's text, for another program to run on the same input.
    if (argc == 3 && std::string_view(argv[1]) == "--input") {
        for (const Case& c : all) {
            if (c.name == argv[2]) {
                std::fwrite(c.input.data(), 1, c.input.size(), stdout);
                return EXIT_SUCCESS;
            }
        }
        return EXIT_FAILURE;
    }
    // `--links`: every link of the text on standard input, one a line.
    if (argc == 2 && std::string_view(argv[1]) == "--links") {
        std::string text;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
            text.append(buffer, n);
        }
        for (const std::string& link :
             URLMatcher::extractURLs(text, std::numeric_limits<std::int64_t>::max())) {
            std::printf("%s\n", link.c_str());
        }
        return EXIT_SUCCESS;
    }
    if (argc == 3 && std::string_view(argv[1]) == "--callgrind") {
        for (const Case& c : all) {
            if (c.name == argv[2]) {
                c.run();  // tables built at the first call are not counted
                measuredRuns(c);
                return EXIT_SUCCESS;
            }
        }
        std::fprintf(stderr, "no case %s\n", argv[2]);
        return EXIT_FAILURE;
    }
    for (const Case& c : all) {
        benchmark::RegisterBenchmark(c.name.c_str(), [&c](benchmark::State& state) {
            for (auto _ : state) {
                c.run();
            }
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return EXIT_FAILURE;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return EXIT_SUCCESS;
}
