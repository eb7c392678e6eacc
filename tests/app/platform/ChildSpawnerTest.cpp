#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "app/platform/linux/ChildProcess.h"
#include "app/platform/linux/ChildSpawner.h"
#include "app/platform/linux/ThreadLatency.h"

// A child runs at the priority of the person's request, whichever thread asked for it.
namespace glimmet {
namespace {

int niceOfThisThread() {
    return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// The nice value the child reports of itself (the 19th field of its own stat).
int niceOfAChildStartedHere() {
    ChildProcess::Plan plan;
    plan.executablePath = "/bin/sh";
    plan.arguments = {"-c",
                      "read -r _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ _ nice _ < /proc/self/stat; echo $nice"};
    const auto outcome = ChildProcess::run(plan);
    EXPECT_EQ(outcome.launchErrno, 0);
    return std::stoi(outcome.standardOutput.empty() ? std::string("-100") : outcome.standardOutput);
}

TEST(ChildSpawnerTest, AThreadThatYieldsStartsItsChildrenAtTheProgramsPriority) {
    const int programNice = niceOfThisThread();
    ASSERT_LT(programNice, ThreadLatency::backgroundNice) << "the test runs at a background priority";
    ChildSpawner::startWithTheProgram();
    ChildSpawner::startWithTheProgram();  // once is enough
    EXPECT_EQ(niceOfAChildStartedHere(), programNice);
    int yieldingNice = 0;
    int childNice = 0;
    std::thread([&] {
        ASSERT_TRUE(ThreadLatency::yieldForCurrentThread());
        yieldingNice = niceOfThisThread();
        childNice = niceOfAChildStartedHere();
    }).join();
    EXPECT_EQ(yieldingNice, ThreadLatency::backgroundNice);
    EXPECT_EQ(childNice, programNice) << "the child took the asking thread's lower priority";
}

}  // namespace
}  // namespace glimmet
