// The dictionary action's lookup against a dictd on this machine (target: median at most 20 ms),
// and the spelling action's suggestion lookup through enchant (at most 5 ms). The dictd is
// started here on a loopback port with the tests' small dictfmt dictionary.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/executors/DictionaryExecutor.h"
#include "app/executors/SpellingExecutor.h"
#include "app/platform/linux/DictdLookup.h"
#include "app/platform/linux/EnchantSpellChecker.h"

extern char** environ;

namespace {

// Starts a program found through PATH and returns its pid, or -1 when it could not be started.
// Standard input comes from the given file if there is one, and error output is discarded. The
// caller has to wait for the child.
pid_t benchSpawn(std::vector<std::string> arguments, const std::string& input = {}) {
    std::vector<char*> argv;
    // Taken by reference: argv points into the strings of the by-value parameter, so these must
    // stay unchanged until the spawn. A copy in the loop would leave dangling pointers.
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!input.empty()) {
        posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// A dictd serving the fixture on a free loopback port for the life of the benchmark program.
class BenchDictd {
  public:
    // Prepares everything in order: folder, dictionary files, free port, configuration, server. A
    // step that fails returns early and leaves `ready` false, which the benchmark checks before
    // using the port.
    BenchDictd() {
        // An array and not a string literal, since mkdtemp writes the chosen name over the X
        // characters.
        char pattern[] = "/tmp/glimmet-dictd-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return;
        }
        // Set only once the folder exists, so the destructor has nothing to delete after a failed
        // mkdtemp.
        folder_ = pattern;
        ::chmod(pattern, 0755);  // dictd reads its files as the dictd user
        const std::string base = folder_ + "/words";
        const pid_t format = benchSpawn({"dictfmt", "-j", "--utf8", "--quiet", "-s", "words", base},
                                        GLIMMET_DICTIONARY_FIXTURE);
        int status = 0;
        // Waits for dictfmt to finish, as the files it writes are needed below; an exit by signal
        // or with a non-zero status stops the set-up.
        if (format < 0 || ::waitpid(format, &status, 0) != format || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0) {
            return;
        }
        ::chmod((base + ".dict").c_str(), 0644);
        ::chmod((base + ".index").c_str(), 0644);
        // Finds a free port: binding to port 0 lets the kernel choose one, getsockname reads it
        // back, and closing the socket frees it for dictd.
        const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(probe);
        port = ntohs(address.sin_port);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before dictd starts and reads it.
        std::ofstream(folder_ + "/dictd.conf")
            << "global { listen_to 127.0.0.1\n pid_file " << folder_
            << "/dictd.pid }\naccess { allow 127.0.0.1 }\ndatabase words { data " << base << ".dict\n index "
            << base << ".index }\n";
        // With nodetach the server stays the direct child, so server_ is the process that the
        // destructor can signal and wait for.
        server_ = benchSpawn(
            {"dictd", "-c", folder_ + "/dictd.conf", "-d", "nodetach", "-p", std::to_string(port)});
        // Asks for a word of the fixture until it is answered. 250 tries with 20 ms between them
        // give the server about 5 s, besides the time of the look-ups; a failed spawn skips the
        // loop.
        for (int i = 0; i < 250 && server_ > 0; ++i) {
            if (glimmet::DictdLookup(port).hasDefinition("run")) {
                ready = true;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    // Stops and reaps the server before its folder is removed. The folder goes even when the
    // set-up ended halfway, and errors in removing it are ignored.
    ~BenchDictd() {
        if (server_ > 0) {
            ::kill(server_, SIGTERM);
            ::waitpid(server_, nullptr, 0);
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    // A copy would signal the same process and delete the same folder a second time.
    BenchDictd(const BenchDictd&) = delete;
    BenchDictd& operator=(const BenchDictd&) = delete;

    // In host byte order, and meaningful only while `ready` is true.
    std::uint16_t port = 0;
    bool ready = false;

  private:
    std::string folder_;
    pid_t server_ = -1;
};

// Started on first use and shared by all repetitions; the static's destructor stops the server at
// normal program exit.
BenchDictd& benchDictd() {
    static BenchDictd server;
    return server;
}

// Found at once, and found only after the trailing punctuation is dropped (two round trips).
void BM_DictionaryLookup(benchmark::State& state) {
    BenchDictd& server = benchDictd();
    if (!server.ready) {
        state.SkipWithError("dictd or dictfmt is missing (scripts/deps installs them)");
        return;
    }
    glimmet::DictdLookup dictionary(server.port);
    const std::string term = state.range(0) == 0 ? "run" : "qwzx.";
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::DictionaryExecutor::lookup(dictionary, term));
    }
}
BENCHMARK(BM_DictionaryLookup)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_SpellingSuggestions(benchmark::State& state) {
    // Static, so the dictionary is loaded once and not again for each repetition, and only if this
    // benchmark runs.
    static glimmet::EnchantSpellChecker checker({"en_US"});
    if (!checker.hasDictionary()) {
        state.SkipWithError("hunspell-en-us is missing (scripts/deps installs it)");
        return;
    }
    // Argument 0 is a misspelling, argument 1 the correct spelling of the same word.
    const std::string word = state.range(0) == 0 ? "recieve" : "receive";
    for (auto _ : state) {
        benchmark::DoNotOptimize(glimmet::SpellingExecutor::suggestions(checker, word));
    }
}
BENCHMARK(BM_SpellingSuggestions)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
