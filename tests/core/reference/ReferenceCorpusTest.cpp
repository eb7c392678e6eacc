/*
 * Turns each selection into a JSON record of its analysis and default plan, then either compares
 * the record with the selection's file in expected/ or writes it there. The home directory, the
 * existing files and the configuration are fixed, so the machine running the test supplies none of
 * them. The second test goes the other way, from the files back to the selections, and finds files
 * that no selection claims.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/actions/ActionRegistry.h"
#include "core/config/AppConfig.h"
#include "core/support/JsonFields.h"
#include "core/text/SelectionContext.h"
#include "core/text/TextContextDetector.h"
#include "tests/core/reference/ReferenceCorpus.h"

// The analysis and the default plan of every selection of corpus.json, against the reference files
// in expected/. When a change of output is meant, scripts/regenerate-reference rewrites them (the
// program writes instead of comparing when GLIMMET_REGENERATE_REFERENCE=1).
namespace glimmet {
namespace {

using Json = nlohmann::json;
using reference::expectedPath;
using reference::fakeFileExists;
using reference::kHome;
using reference::kReferenceDir;
using reference::loadCorpus;
using reference::readFile;
using reference::Selection;
namespace fs = std::filesystem;

// Strings longer than this are written as their length and hash, so huge selections stay small.
constexpr std::size_t kLongString = 160;

// 64-bit FNV-1a: xor a byte in, then multiply, with unsigned overflow wrapping as the hash needs.
// The cast keeps bytes from 0x80 up from being sign-extended where char is signed, which would
// change the upper bits and give another hash.
std::string fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    }
    std::ostringstream out;
    out << std::hex << hash;
    return out.str();
}

void shortenLongStrings(Json& value) {
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.size() > kLongString) {
            // The right side is built completely before the assignment replaces the string that
            // text refers to. A string of 160 bytes stays, one of 161 becomes "161 bytes, fnv1a
            // ...".
            value = std::to_string(text.size()) + " bytes, fnv1a " + fnv1a(text);
        }
    } else if (value.is_structured()) {
        for (auto& child : value) {
            shortenLongStrings(child);
        }
    }
}

// The facts a plan decides; icons, tooltips and modifier hints come from per-kind tables with tests
// of their own.
Json encodeDescriptors(const std::vector<ActionDescriptor>& actions) {
    // Optional fields are written only when they say something, so a missing key stands for the
    // plain case: short title equal to the title, no payload, not primary, no confirmation.
    Json out = Json::array();
    for (const ActionDescriptor& a : actions) {
        Json entry{{"id", a.id}, {"title", a.title}};
        if (a.shortTitle != a.title) {
            entry["shortTitle"] = a.shortTitle;
        }
        if (a.payload) {
            entry["payload"] = *a.payload;
        }
        if (a.isPrimary) {
            entry["isPrimary"] = true;
        }
        if (a.requiresConfirmation) {
            entry["requiresConfirmation"] = true;
        }
        out.push_back(std::move(entry));
    }
    return out;
}

Json referenceRecord(const Selection& selection) {
    SelectionContext context;
    context.text = selection.text;
    context.analysis = TextContextDetector::analyze(selection.text, kHome, fakeFileExists);
    const ActionBarPlan plan = ActionRegistry::buildPlan(context, AppConfig::defaultConfig(), false);
    Json record{{"analysis", encodeJson(context.analysis)},
                {"plan",
                 {{"primary", encodeDescriptors(plan.primaryActions)},
                  {"overflow", encodeDescriptors(plan.overflowActions)}}}};
    // Runs over the finished record, so a long selection is shortened wherever it turns up, in the
    // analysis as well as in payloads and titles.
    shortenLongStrings(record);
    return record;
}

bool regenerating() {
    const char* flag = std::getenv("GLIMMET_REGENERATE_REFERENCE");
    return flag != nullptr && std::string_view(flag) == "1";
}

TEST(ReferenceCorpusTest, AnalysisAndDefaultPlanMatchTheReference) {
    const std::vector<Selection> selections = loadCorpus();
    // Stops before the deletion below: an empty corpus would otherwise pass without comparing
    // anything, or wipe expected/ when regenerating.
    ASSERT_FALSE(selections.empty());
    if (regenerating()) {
        // Starting from an empty directory drops the files of selections that were renamed or
        // removed.
        fs::remove_all(kReferenceDir / "expected");
        fs::create_directories(kReferenceDir / "expected");
    }
    for (const Selection& selection : selections) {
        const Json actual = referenceRecord(selection);
        if (regenerating()) {
            std::ofstream(expectedPath(selection), std::ios::binary) << json::dumpPretty(actual) << '\n';
            continue;
        }
        // readFile gives an empty string for a file that cannot be opened, so a missing reference
        // is reported here by name instead of as a parse error.
        const std::string expectedText = readFile(expectedPath(selection));
        ASSERT_FALSE(expectedText.empty())
            << "no reference for " << selection.name << "; run scripts/regenerate-reference";
        // Compared as parsed JSON, so indentation and key order in the file do not matter.
        EXPECT_EQ(actual, Json::parse(expectedText))
            << selection.name << " differs; when the change is meant, run scripts/regenerate-reference";
    }
}

TEST(ReferenceCorpusTest, EveryReferenceFileBelongsToOneSelection) {
    std::set<std::string> names;
    for (const Selection& selection : loadCorpus()) {
        // Two selections of one name would share a file, and regenerating would keep only the
        // later record.
        EXPECT_TRUE(names.insert(selection.name + ".json").second) << "duplicate name " << selection.name;
    }
    for (const auto& file : fs::directory_iterator(kReferenceDir / "expected")) {
        EXPECT_TRUE(names.contains(file.path().filename().string())) << "stale " << file.path();
    }
}

}  // namespace
}  // namespace glimmet
