/*
 * Checks that the executor table built by the desktop gives each action kind the right class of
 * executor. The test sets up a platform on a temporary settings folder, takes the table from the
 * desktop built on it, and compares both directions: every kind outside the streamed set must have
 * its expected executor, and every kind the table reports as uncovered must be a streamed one.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <set>

#include "app/executors/ClipboardExecutor.h"
#include "app/executors/CustomActionExecutor.h"
#include "app/executors/DictionaryExecutor.h"
#include "app/executors/InlineUtilityExecutor.h"
#include "app/executors/OpenLinkExecutor.h"
#include "app/executors/RemindersExecutor.h"
#include "app/executors/RevealFileExecutor.h"
#include "app/executors/SearchExecutor.h"
#include "app/executors/SpellingExecutor.h"
#include "app/executors/TerminalExecutor.h"
#include "app/main/LinuxDesktop.h"
#include "tests/app/QtApplicationEnvironment.h"

namespace glimmet {
namespace {

// Each instantiation is a plain function, so it can be stored in the map below as a check. A null
// executor gives false, and a class derived from Executor also passes.
template <typename Executor>
bool is(const ActionExecutor* executor) {
    return dynamic_cast<const Executor*>(executor) != nullptr;
}

// Every button the capsule can show runs through the program's table, by the executor written
// for it; the streamed kinds (translation, AI, polish) are the coordinator's own roads.
TEST(LinuxDesktopExecutors, TheProgramsTableClaimsEveryKindButTheStreamedOnes) {
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real folder
    // path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "glimmet-desktop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    {
        // The inner block ends the lives of the table, desktop and platform before their folder is
        // removed.
        const LinuxPlatform platform(pattern, LinuxCapabilities::Session{"x11", std::nullopt, ":0"});
        const LinuxDesktop desktop(platform, nullptr);
        const std::shared_ptr<const ExecutorTable> table = desktop.executors();
        ASSERT_NE(table, nullptr);

        using Check = std::function<bool(const ActionExecutor*)>;
        const std::map<ActionKind, Check> expected = {
            {ActionKind::copy, is<ClipboardExecutor>},
            {ActionKind::cut, is<ClipboardExecutor>},
            {ActionKind::paste, is<ClipboardExecutor>},
            {ActionKind::custom, is<CustomActionExecutor>},
            {ActionKind::ruvoRule, is<CustomActionExecutor>},
            {ActionKind::pallidoSearch, is<CustomActionExecutor>},
            {ActionKind::dictionary, is<DictionaryExecutor>},
            {ActionKind::math, is<InlineUtilityExecutor>},
            {ActionKind::colorPreview, is<InlineUtilityExecutor>},
            {ActionKind::qrCode, is<InlineUtilityExecutor>},
            {ActionKind::textTransform, is<InlineUtilityExecutor>},
            {ActionKind::openLink, is<OpenLinkExecutor>},
            {ActionKind::reminders, is<RemindersExecutor>},
            {ActionKind::revealInFileManager, is<RevealFileExecutor>},
            {ActionKind::search, is<SearchExecutor>},
            {ActionKind::spelling, is<SpellingExecutor>},
            {ActionKind::terminal, is<TerminalExecutor>},
        };
        const std::set<ActionKind> streamed = {ActionKind::translate, ActionKind::askAI, ActionKind::polish};
        // Walking all the kinds, not the map, makes a newly added kind fail until it is listed as
        // expected or streamed.
        for (const ActionKind kind : allCases<ActionKind>()) {
            if (streamed.count(kind) > 0) {
                continue;
            }
            SCOPED_TRACE(std::string(rawValue(kind)));
            const ActionExecutor* executor = table->executorFor(kind);
            ASSERT_NE(executor, nullptr);
            // Must stop the test here, since at() on the next line throws for a kind the map
            // lacks.
            ASSERT_EQ(expected.count(kind), 1u);
            EXPECT_TRUE(expected.at(kind)(executor));
        }
        // A streamed kind that does have an executor passes; only an uncovered kind outside the
        // set fails.
        for (const ActionKind kind : table->uncoveredKinds()) {
            EXPECT_EQ(streamed.count(kind), 1u) << rawValue(kind);
        }
    }
    std::filesystem::remove_all(pattern);
}

}  // namespace
}  // namespace glimmet
