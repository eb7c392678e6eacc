// Self-update end to end: a copy of the updater program installed in a temporary bundle takes a
// package signed with the test's own key from a loopback feed, swaps it in, quits, and the
// helper starts the new copy; a new copy that cannot start brings the old one back, which
// reports the failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/update/UpdateBundleLocation.h"
#include "app/update/UpdateBundleSwap.h"
#include "core/update/UpdateArchitecture.h"
#include "core/update/UpdatePackageDigest.h"
#include "tests/desktop/ProcessSignals.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestArchive.h"
#include "tests/support/TestSigner.h"

// Declared at global scope, outside the namespaces, because it names the C library's own variable.
extern char** environ;  // NOLINT(readability-redundant-declaration)

namespace glimmet {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testsupport::ArchiveMember;
using testsupport::ScriptedAnswer;

// A file that does not exist yet reads as an empty string, which lets waitForReport poll before
// any process has written its first line.
std::string readFile(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

// Used for both sides of the update: "1.2.0" for the installed bundle and "1.3.0" inside the
// package. The version goes into the JSON unescaped, so it must hold no quotes or backslashes.
std::string descriptor(const std::string& version) {
    return R"({"CFBundleIdentifier":"app.harbisle.glimmet","CFBundleExecutable":"glimmet",)"
           R"("CFBundleShortVersionString":")" +
           version + R"("})";
}

ArchiveMember member(std::string path, ArchiveMember::Kind kind, std::string content, unsigned mode) {
    ArchiveMember m;
    m.path = std::move(path);
    m.kind = kind;
    m.content = std::move(content);
    m.mode = mode;
    return m;
}

class UpdateInstallDesktopTest : public ::testing::Test {
  protected:
    UpdateInstallDesktopTest() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string.
        std::string pattern = (fs::temp_directory_path() / "glimmet-selfupdate-XXXXXX").string();
        base_ = ::mkdtemp(pattern.data());
        // The spaces in the path make the swap and the relaunch cope with a bundle path that needs
        // quoting.
        root_ = base_ / "apps with space" / "Glimmet";
        fs::create_directories(root_ / "bin");
        std::ofstream(root_ / "bundle.json") << descriptor("1.2.0");
        fs::copy_file(GLIMMET_UPDATE_HOST, root_ / "bin" / "glimmet");
        report_ = base_ / "report.txt";
    }
    ~UpdateInstallDesktopTest() override {
        // The error_code overload keeps a failed cleanup from throwing out of the destructor.
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }

    // Builds the 1.3.0 package and queues the two answers the updater needs. The server hands out
    // answers in queue order whatever the request asks for, so the manifest has to come before the
    // package.
    void servePackage(bool failingCopy) {
        std::vector<ArchiveMember> members{
            member("Glimmet", ArchiveMember::Kind::folder, "", 0755),
            member("Glimmet/bundle.json", ArchiveMember::Kind::file, descriptor("1.3.0"), 0644),
            member("Glimmet/bin", ArchiveMember::Kind::folder, "", 0755),
            member("Glimmet/bin/glimmet", ArchiveMember::Kind::file, readFile(GLIMMET_UPDATE_STUB), 0755)};
        // The stub looks for this file two folders above its own executable, at the bundle's root,
        // and then exits with 3 instead of 0.
        if (failingCopy) {
            members.push_back(member("Glimmet/fail", ArchiveMember::Kind::file, "", 0644));
        }
        const std::string package = testsupport::makeTarArchive(members);
        std::ofstream(base_ / "package", std::ios::binary) << package;
        // The digest is taken from the file and the signature from the bytes in memory; both cover
        // the same content, so the two checks agree.
        const std::string digest = UpdatePackageDigest::streamingSHA256(base_ / "package");
        const std::string manifest =
            R"({"schema_version":1,"product":"glimmet","version":"1.3.0","platforms":{")" + platformKey() +
            R"(":{"status":"available","url":")" + server_.baseURL() +
            R"(/Glimmet-1.3.0.tar.gz","sha256":")" + digest + R"(","signature":")" + signer_.sign(package) +
            R"("}}})";
        server_.enqueue(ScriptedAnswer::json(200, manifest));
        server_.enqueue(ScriptedAnswer::response(200, {}, package));
    }

    static std::string platformKey();

    // Starts the installed copy with the test's environment; returns its process id.
    pid_t startInstalledCopy() {
        // This is the child's whole environment; nothing is inherited from the test run. Cache and
        // home lie under base_, so they go away with the fixture.
        std::vector<std::string> environment{"GLIMMET_UPDATE_URL=" + server_.baseURL() + "/feed.json",
                                             "XDG_CACHE_HOME=" + (base_ / "cache").string(),
                                             "HOME=" + base_.string(),
                                             "GLIMMET_TEST_REPORT=" + report_.string(),
                                             "GLIMMET_TEST_UPDATE_KEY=" + signer_.publicKeyBase64(),
                                             "QT_QPA_PLATFORM=offscreen",
                                             "PATH=/usr/bin:/bin",
                                             "LC_ALL=C.UTF-8"};
        // These pointers lead into the strings of `environment`, which must not change or go out
        // of scope before the spawn.
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        const std::string program = (root_ / "bin" / "glimmet").string();
        std::vector<char*> argv{const_cast<char*>(program.c_str()), nullptr};
        // Starts at 0, which waitForExit answers with -3 instead of waiting.
        pid_t pid = 0;
        EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), envp.data()), 0);
        return pid;
    }

    // Gives the exit status, or a negative value no exit status can have: -1 ended by a signal, -2
    // killed here after the time limit, -3 never started.
    static int waitForExit(pid_t pid) {
        if (pid <= 0) {
            return -3;  // never started; waitpid(0) would wait for any child
        }
        // 300 rounds of 100 ms make about 30 seconds. The host program gives up by itself after 20
        // with status 2, so a stalled update normally shows as 2 with a "timed out" line and not
        // as -2.
        for (int i = 0; i < 300; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(100ms);
        }
        // The blocking waitpid after the kill collects the child, so no zombie stays behind.
        rig::signalProcess(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        return -2;
    }

    // Waits (bounded) until the report holds a line that starts with `prefix`.
    bool waitForReport(const std::string& prefix) const {
        // About 20 seconds. The report is polled because the relaunched copy is not a child this
        // test started, so waitpid cannot follow it.
        for (int i = 0; i < 200; ++i) {
            std::istringstream lines(readFile(report_));
            for (std::string line; std::getline(lines, line);) {
                // Searching backwards from position 0 can match at the start of the line only, so
                // "log: error: " does not count as "error: ".
                if (line.rfind(prefix, 0) == 0) {
                    return true;
                }
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    std::string installedVersion() const {
        // "-" stands for a bundle that states no version, so the comparison fails with a readable
        // value.
        return UpdateBundleLocation::statedVersionOf(root_).version.value_or("-");
    }

    fs::path base_;
    fs::path root_;
    fs::path report_;
    testsupport::ScriptedHttpServer server_;
    testsupport::TestSigner signer_;
};

// The manifest must list the package under a key the updater looks up on this machine, so the
// first preferred key of the running architecture is used.
std::string UpdateInstallDesktopTest::platformKey() {
    return std::string(UpdateArchitectures::preferredPlatformKeys(UpdateArchitectures::current).front());
}

TEST_F(UpdateInstallDesktopTest, OldProcessEndsAndTheNewCopyRuns) {
    servePackage(false);
    const pid_t old = startInstalledCopy();
    // Status 0 means the old program quit for the install; its own failure paths exit with 1 or 2.
    EXPECT_EQ(waitForExit(old), 0) << readFile(report_);
    ASSERT_TRUE(waitForReport("new started")) << readFile(report_);
    EXPECT_EQ(installedVersion(), "1.3.0");
    // After a good update the replaced 1.2.0 bundle is still there at the previous-copy path.
    EXPECT_EQ(UpdateBundleLocation::statedVersionOf(UpdateBundleSwap::previousCopyPath(root_)).version,
              "1.2.0");
    const std::string report = readFile(report_);
    EXPECT_NE(report.find("old exiting 0"), std::string::npos) << report;
    // Both texts are known to be present here, so comparing their positions compares the order in
    // which the processes wrote them.
    EXPECT_LT(report.find("old exiting 0"), report.find("new started"))
        << "the new copy starts after the old ends";
}

// Three programs write to the report in turn: the old copy, the stub that fails, and the old copy
// again once it is restored. The last one finds the failed install at its start and reports it.
TEST_F(UpdateInstallDesktopTest, NewCopyThatCannotStartBringsTheOldOneBackWithTheError) {
    servePackage(true);
    const pid_t old = startInstalledCopy();
    EXPECT_EQ(waitForExit(old), 0) << readFile(report_);
    // The restored copy writes this line after its log line and after the stub's "new failed", so
    // one read of the report then holds all three.
    ASSERT_TRUE(waitForReport("error: ")) << readFile(report_);
    const std::string report = readFile(report_);
    EXPECT_NE(report.find("new failed"), std::string::npos) << report;
    // The 3 is the stub's exit status when it finds the "fail" marker.
    EXPECT_NE(
        report.find(
            "error: The new version could not start (exit status 3); the previous version was restored."),
        std::string::npos)
        << report;
    EXPECT_NE(report.find("log: Update install failed: "), std::string::npos) << report;
    EXPECT_EQ(installedVersion(), "1.2.0");
    // The restore moves the previous copy back into place, so nothing may be left at its path.
    EXPECT_FALSE(fs::exists(UpdateBundleSwap::previousCopyPath(root_)));
}

}  // namespace
}  // namespace glimmet
