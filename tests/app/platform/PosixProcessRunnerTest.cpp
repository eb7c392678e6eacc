/*
 * Runs real shell children through the process runner and checks what it reports about output,
 * exit, time-outs, input, inherited descriptors and its own end. The runner posts each result to
 * the scheduler, and the test takes it from there with runNext(), one call for each run, before it
 * looks at what the callback stored. Destroying the runner waits for its threads, so after that
 * the scheduler's count shows whether anything extra was posted.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "app/platform/linux/PosixProcessRunner.h"
#include "tests/app/platform/HandOverScheduler.h"

namespace glimmet {
namespace {

using testing_support::HandOverScheduler;

using namespace std::chrono_literals;

// True when the process ends within `limit` (waited for on its pidfd, any process).
bool endsWithin(pid_t pid, std::chrono::milliseconds limit) {
    const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) {
        return true;  // already gone
    }
    pollfd entry{fd, POLLIN, 0};
    // A pidfd becomes readable when its process ends, so 1 means that it ended and 0 that the
    // limit passed first.
    const bool ended = ::poll(&entry, 1, static_cast<int>(limit.count())) == 1;
    ::close(fd);
    return ended;
}

class PosixProcessRunnerTest : public ::testing::Test {
  protected:
    struct Timed {
        ProcessRunResult result;
        std::chrono::steady_clock::duration took;
    };

    // The time covers the whole way from run() to the delivered result, not just the life of the
    // child.
    Timed runTimed(ProcessRunRequest request) {
        std::optional<ProcessRunResult> out;
        const auto start = std::chrono::steady_clock::now();
        runner->run(std::move(request), [&out](ProcessRunResult r) { out = std::move(r); });
        EXPECT_TRUE(scheduler.runNext());
        return Timed{out.value_or(ProcessRunResult{}), std::chrono::steady_clock::now() - start};
    }

    ProcessRunResult sh(const std::string& script, std::optional<std::string> input = std::nullopt,
                        std::chrono::milliseconds timeout = 10s) {
        return runTimed(shRequest(script, std::move(input), timeout)).result;
    }

    // The environment holds PATH and nothing else, so scripts find their tools but see no other
    // variable of the test program.
    static ProcessRunRequest shRequest(const std::string& script,
                                       std::optional<std::string> input = std::nullopt,
                                       std::chrono::milliseconds timeout = 10s) {
        return ProcessRunRequest{
            "/bin/sh", {"-c", script}, {{"PATH", "/usr/bin:/bin"}}, std::move(input), timeout};
    }

    HandOverScheduler scheduler;
    // Declared after the scheduler it posts to, so it is destroyed first. A pointer, because some
    // tests end the runner early with reset().
    std::unique_ptr<PosixProcessRunner> runner = std::make_unique<PosixProcessRunner>(scheduler);
};

TEST_F(PosixProcessRunnerTest, CollectsStreamsAndStatus) {
    const ProcessRunResult result = sh("printf 'out\\n'; printf 'err' >&2; exit 3");
    EXPECT_EQ(result, (ProcessRunResult{3, "out\n", "err", false, std::nullopt}));
    // A death by signal is reported as the bare signal number, 9 for KILL, not as the 137 a shell
    // would show.
    EXPECT_EQ(sh("kill -KILL $$").exitCode, 9);
}

TEST_F(PosixProcessRunnerTest, KeepsTheFirstMebibyteOfAStream) {
    // Three times what is kept. The pipeline's status is that of tr, which could not end with 0 if
    // the rest were left in a full pipe or the pipe were closed on it.
    const ProcessRunResult result = sh("head -c 3145728 /dev/zero | tr '\\0' a");
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.standardOutput, std::string(ProcessRunner::maxCapturedBytes, 'a'));
}

TEST_F(PosixProcessRunnerTest, ACutSequenceEndsInReplacementCharacter) {
    // Octal 344 270 is E4 B8, the first two of the three bytes of 中. The two together become a
    // single U+FFFD, which is EF BF BD.
    EXPECT_EQ(sh("printf 'ok\\344\\270'").standardOutput, "ok\xEF\xBF\xBD");
    // The cap falls inside the last character.
    const ProcessRunResult capped = sh("head -c 1048575 /dev/zero | tr '\\0' a; printf '\\344\\270\\255'");
    // 1048575 letters leave room for one byte of the character. That byte is replaced by the three
    // of U+FFFD, so the text is 1048578 bytes long, two more than the cap.
    EXPECT_EQ(capped.standardOutput.size(), ProcessRunner::maxCapturedBytes - 1 + 3);
    EXPECT_EQ(capped.standardOutput.substr(capped.standardOutput.size() - 3), "\xEF\xBF\xBD");
}

TEST_F(PosixProcessRunnerTest, AMissingExecutableFailsAtOnce) {
    const Timed run = runTimed(ProcessRunRequest{"/nonexistent/tool", {}, {}, std::nullopt, 10s});
    // A time-out gives -1 as well; timedOut and launchError tell the two apart.
    EXPECT_EQ(run.result.exitCode, -1);
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.standardOutput, "");
    EXPECT_EQ(run.result.launchError, std::optional<std::string>("No such file or directory"));
    EXPECT_LT(run.took, 2s);
}

TEST_F(PosixProcessRunnerTest, ATimeOutIsDeliveredAtOnceAndEndsTheWholeGroup) {
    // The child and its background job both ignore SIGTERM.
    const Timed run =
        runTimed(shRequest("trap '' TERM; echo $$; sleep 30 & echo $!; wait", std::nullopt, 300ms));
    EXPECT_TRUE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, -1);
    // The limit is 300 ms, which leaves 250 ms for the delivery: it must not wait for children
    // that ignore the polite signal.
    EXPECT_LT(run.took, 250ms + 300ms);
    std::istringstream pids(run.result.standardOutput);
    pid_t child = 0;
    pid_t job = 0;
    ASSERT_TRUE(pids >> child >> job);
    // Both would go on for 30 s and ignore SIGTERM, so an end this soon takes a signal that cannot
    // be ignored.
    EXPECT_TRUE(endsWithin(child, 2s));
    EXPECT_TRUE(endsWithin(job, 2s));
}

TEST_F(PosixProcessRunnerTest, ABackgroundJobHoldingThePipesDoesNotTurnSuccessIntoATimeOut) {
    const Timed run = runTimed(shRequest("echo done; sleep 4 & exit 0", std::nullopt, 10s));
    EXPECT_FALSE(run.result.timedOut);
    EXPECT_EQ(run.result.exitCode, 0);
    EXPECT_EQ(run.result.standardOutput, "done\n");
    // The shell exits at once, but its job keeps the output pipe open for 4 s. The bounds pin the
    // wait after the exit to about 2 s, after which the result goes out without the end of the
    // pipe.
    EXPECT_GE(run.took, 1900ms);
    EXPECT_LT(run.took, 3500ms);
}

TEST_F(PosixProcessRunnerTest, StandardInputIsAPipeOnlyWhenGiven) {
    // The last cat copies the input back, and it ends only if its input does. An input without any
    // bytes must therefore still be a pipe, and one that gets closed.
    const std::string probe = "if [ -p /dev/stdin ]; then echo pipe; else echo other; fi; cat";
    EXPECT_EQ(sh(probe, "").standardOutput, "pipe\n");
    EXPECT_EQ(sh(probe).standardOutput, "other\n");
    EXPECT_EQ(sh(probe, "abc").standardOutput, "pipe\nabc");
    // Input and output larger than the pipes, fed and drained together.
    const std::string big(2 * 1000 * 1000, 'x');
    // cat stops reading once its own output pipe is full, so writing all 2000000 bytes before
    // reading any would block both sides.
    EXPECT_EQ(sh("cat", big).standardOutput.size(), ProcessRunner::maxCapturedBytes);
}

TEST_F(PosixProcessRunnerTest, AChildThatLeavesItsInputUnreadCompletesNormally) {
    // The input is far larger than a pipe holds, so the child is gone while the runner still has
    // bytes to write. The failing write must neither end this program nor spoil the result.
    const ProcessRunResult result = sh("exit 0", std::string(4 * 1000 * 1000, 'x'));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(result.timedOut);
}

TEST_F(PosixProcessRunnerTest, TheChildSeesOnlyItsThreeStreamsAndItsEnvironment) {
    // A descriptor of the program without close-on-exec, and other runs' pipes meanwhile.
    const int leaky = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(leaky, 0);
    std::vector<ProcessRunResult> results(6);
    // Each callback keeps a reference to its slot; the vector has its full size from the start, so
    // no slot moves.
    for (ProcessRunResult& slot : results) {
        // Lists the descriptors of the shell, not those of ls, which would include the one it
        // opens to read the folder.
        runner->run(shRequest("ls /proc/$$/fd; echo --; env", std::string("in")),
                    [&slot](ProcessRunResult r) { slot = std::move(r); });
    }
    for (std::size_t i = 0; i < results.size(); ++i) {
        ASSERT_TRUE(scheduler.runNext());
    }
    ::close(leaky);
    for (const ProcessRunResult& result : results) {
        EXPECT_EQ(result.standardOutput.substr(0, result.standardOutput.find("--\n")), "0\n1\n2\n");
        EXPECT_NE(result.standardOutput.find("PATH=/usr/bin:/bin\n"), std::string::npos);
        EXPECT_EQ(result.standardOutput.find("HOME="), std::string::npos);
    }
}

TEST_F(PosixProcessRunnerTest, ExitAtTheTimeOutIsDeliveredOnce) {
    int deliveries = 0;
    for (int i = 0; i < 8; ++i) {
        // Sleep and limit are both 200 ms, so either may win. Which one did is not checked, only
        // that no run delivers twice or not at all.
        runner->run(shRequest("sleep 0.2", std::nullopt, 200ms),
                    [&deliveries](ProcessRunResult) { ++deliveries; });
    }
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(scheduler.runNext());
    }
    runner.reset();  // waits for every run's thread
    EXPECT_EQ(scheduler.postedCount(), 0u);
    EXPECT_EQ(deliveries, 8);
}

TEST_F(PosixProcessRunnerTest, ManyRunsInParallel) {
    constexpr int runs = 24;
    std::vector<std::string> outputs(runs);
    for (int i = 0; i < runs; ++i) {
        // Each child prints its own number, so a result handed to the wrong callback would show.
        runner->run(shRequest("printf " + std::to_string(i)),
                    [&outputs, i](ProcessRunResult r) { outputs[i] = r.standardOutput; });
    }
    for (int i = 0; i < runs; ++i) {
        ASSERT_TRUE(scheduler.runNext());
    }
    for (int i = 0; i < runs; ++i) {
        EXPECT_EQ(outputs[i], std::to_string(i));
    }
}

TEST_F(PosixProcessRunnerTest, EndingTheRunnerEndsItsChildrenWithoutDelivering) {
    bool delivered = false;
    runner->run(shRequest("echo $$; sleep 30"), [&delivered](ProcessRunResult) { delivered = true; });
    // Let the child start before the runner goes away.
    runner->run(shRequest("true"), [](ProcessRunResult) {});
    // This can only be the delivery of the second run, as the first one sleeps for 30 s.
    ASSERT_TRUE(scheduler.runNext());
    runner.reset();
    EXPECT_EQ(scheduler.postedCount(), 0u);
    EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace glimmet
