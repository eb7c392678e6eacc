// The on-device engine on the real apertium program and its English-Spanish pair (scripts/deps
// installs both), and on a stand-in that never answers, for the stop.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <fstream>

#include "app/platform/SerialQueue.h"
#include "app/platform/linux/ApertiumTranslation.h"
#include "app/platform/linux/PosixProgramLauncher.h"
#include "tests/app/platform/HandOverScheduler.h"

namespace glimmet {
namespace {

using testing_support::HandOverScheduler;
using Availability = OnDeviceTranslation::Availability;

// Results come back through callbacks, and the test itself drives the scheduler that hands them
// over. A test therefore starts a request and then calls wait(), which runs the tasks until the
// callback has filled its slot.
class ApertiumTranslationTest : public ::testing::Test {
  protected:
    // The locator decides which program an engine finds: the real one, none, or a script. The
    // scheduler is passed on as the fixture's own object, so wait() can drive the engine's
    // callbacks.
    std::shared_ptr<ApertiumTranslation> engine(std::function<std::optional<std::string>()> locate) {
        return std::make_shared<ApertiumTranslation>(std::move(locate), scheduler, queue);
    }
    static std::optional<std::string> realApertium() {
        return PosixProgramLauncher().findProgram("apertium");
    }

    // Runs tasks one at a time until the slot is filled or runNext() returns false, so a result
    // that never comes ends the loop and fails the expectation. The test then goes on with T{},
    // which is why T needs a default constructor.
    template <typename T>
    T wait(std::optional<T>& slot) {
        while (!slot && scheduler.runNext()) {
        }
        EXPECT_TRUE(slot.has_value());
        return slot.value_or(T{});
    }

    // The callback writes to a local through a reference, so the answer has to arrive inside
    // wait(), before this returns.
    Availability availability(OnDeviceTranslation& on, const std::string& source, const std::string& target) {
        std::optional<Availability> status;
        on.availability(source, target, [&status](Availability got) { status = got; });
        return wait(status);
    }

    // Members are destroyed in reverse order, so the fixture gives up its share of the queue
    // before the scheduler goes.
    HandOverScheduler scheduler;
    std::shared_ptr<SerialQueue> queue = std::make_shared<ThreadSerialQueue>("test.apertium");
};

TEST_F(ApertiumTranslationTest, TranslatesEnglishToSpanishThroughTheInstalledPair) {
    ASSERT_TRUE(realApertium()) << "scripts/deps installs apertium";
    const auto apertium = engine(&realApertium);
    EXPECT_EQ(apertium->unavailableReason(), std::nullopt);
    EXPECT_FALSE(apertium->hostsSessions());
    EXPECT_EQ(availability(*apertium, "en", "es"), Availability::installed);
    EXPECT_EQ(availability(*apertium, "en", "ca"), Availability::supported);  // packaged, not installed
    EXPECT_EQ(availability(*apertium, "en", "zh-Hans"), Availability::unsupported);
    EXPECT_EQ(apertium->languagePackPackage("en", "ca"), "apertium-eng-cat");

    // Asked a second time as an assertion, so that the test stops here if the pair is missing
    // rather than going on to use a session.
    ASSERT_EQ(availability(*apertium, "en", "es"), Availability::installed);
    const auto session = apertium->makeDirectSession("en", "es");
    ASSERT_NE(session, nullptr);
    // Text reaches the child as data on its standard input: quotes, a dollar and a semicolon too.
    std::optional<OnDeviceTranslation::Outcome> outcome;
    session->translate("The house is red; it costs $5 and \"quotes\".",
                       [&outcome](OnDeviceTranslation::Outcome got) { outcome = got; });
    const OnDeviceTranslation::Outcome got = wait(outcome);
    const auto* response = std::get_if<OnDeviceTranslation::Response>(&got);
    ASSERT_NE(response, nullptr);
    // Only fragments are compared, so the pair may word the rest of the sentence its own way. A
    // shell that expanded the text would turn $5 into nothing, and the second check would fail.
    EXPECT_NE(response->targetText.find("casa"), std::string::npos) << response->targetText;
    EXPECT_NE(response->targetText.find("$5"), std::string::npos) << response->targetText;
    // The response carries the codes of the request, en and es, not the eng and spa of the mode.
    EXPECT_EQ(response->sourceLanguage, "en");
    EXPECT_EQ(response->targetLanguage, "es");
    // A pair with no mode gets a null session at once, not one that fails on its first text.
    EXPECT_EQ(apertium->makeDirectSession("en", "zh-Hans"), nullptr);

    std::optional<std::vector<OnDeviceTranslation::LanguagePack>> packs;
    apertium->languagePacks("es",
                            [&packs](std::vector<OnDeviceTranslation::LanguagePack> got) { packs = got; });
    const auto intoSpanish = wait(packs);
    ASSERT_FALSE(intoSpanish.empty());
    EXPECT_EQ(intoSpanish.front(), (OnDeviceTranslation::LanguagePack{"en", "es", "apertium-eng-spa", true}));
}

TEST_F(ApertiumTranslationTest, WithoutTheProgramItSaysWhatToInstall) {
    const auto missing = engine([] { return std::nullopt; });
    const auto reason = missing->unavailableReason();
    ASSERT_TRUE(reason.has_value());
    EXPECT_NE(reason->english.find("Install the package apertium"), std::string::npos);
    EXPECT_NE(reason->chinese.find("apertium"), std::string::npos);
    // A missing program does not make the pair unsupported; it counts as one that could still be
    // installed, and until then there is no session for it.
    EXPECT_EQ(availability(*missing, "en", "es"), Availability::supported);
    EXPECT_EQ(missing->makeDirectSession("en", "es"), nullptr);
}

TEST_F(ApertiumTranslationTest, CancelStopsATranslationThatHangs) {
    // Declared first and so destroyed last: the script and its files outlast the engine and the
    // session that use them.
    QTemporaryDir folder;
    const std::string standIn = folder.filePath(QStringLiteral("apertium")).toStdString();
    const std::string pidFile = folder.filePath(QStringLiteral("pid")).toStdString();
    const std::string termFile = folder.filePath(QStringLiteral("term")).toStdString();
    // Lists one mode; translates by never answering. It notes its process and, should the
    // engine's time limit end it instead of the cancel, the SIGTERM that limit sends first.
    std::ofstream(standIn) << "#!/bin/sh\nif [ \"$1\" = -l ]; then echo eng-spa; exit 0; fi\n"
                           << "trap 'echo term > " << termFile << "; exit 1' TERM\n"
                           << "echo $$ > " << pidFile << "\nwhile :; do sleep 1; done\n";
    ::chmod(standIn.c_str(), 0755);
    // The script is complete by now, because the unnamed stream closes at the end of its
    // statement; Linux refuses to execute a file that is still open for writing. The locator holds
    // its own copy of the path.
    const auto hanging = engine([standIn] { return standIn; });
    ASSERT_EQ(availability(*hanging, "en", "es"), Availability::installed);
    const auto session = hanging->makeDirectSession("en", "es");
    ASSERT_NE(session, nullptr);
    std::optional<OnDeviceTranslation::Outcome> outcome;
    session->translate("hello", [&outcome](OnDeviceTranslation::Outcome got) { outcome = got; });
    // The script writes its pid only once it runs, so the loop polls; a file that is absent or
    // still empty leaves pid at 0. The trap is set before the pid is written, so from here on a
    // SIGTERM would be noted.
    pid_t pid = 0;
    while (pid == 0) {
        std::ifstream(pidFile) >> pid;
    }
    // Signal 0 delivers nothing and only checks that the process exists.
    ASSERT_EQ(::kill(pid, 0), 0) << "the translation is running";
    session->cancel();
    // A cancelled translation still reports through its callback, as a failure, so the caller is
    // not left waiting.
    const OnDeviceTranslation::Outcome got = wait(outcome);
    const auto* failure = std::get_if<OnDeviceTranslation::Failure>(&got);
    ASSERT_NE(failure, nullptr);
    EXPECT_EQ(failure->kind, OnDeviceTranslation::ErrorKind::cancelled);
    // Ended and reaped by the cancel itself, not left to run into the time limit.
    EXPECT_EQ(::kill(pid, 0), -1);
    // An ended child that nobody has waited for still accepts signal 0, so ESRCH shows that it was
    // reaped as well as stopped.
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(std::filesystem::exists(termFile)) << "ended by the time limit, not by the cancel";
}

}  // namespace
}  // namespace glimmet
