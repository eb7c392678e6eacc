/*
 * Answers from a list of running applications and a table of files, both set by the test, and
 * counts the listings.
 */
#pragma once

#include <map>

#include "app/platform/ApplicationDirectory.h"

namespace glimmet {

class FakeApplicationDirectory final : public ApplicationDirectory {
  public:
    std::vector<RunningApp> runningApplications() override {
        ++listings;
        return running;
    }
    std::optional<std::string> identityOfApplicationFile(const std::filesystem::path& file) override {
        const auto found = files.find(file.string());
        // A file entered with nullopt answers the same as one not entered.
        return found == files.end() ? std::nullopt : found->second;
    }

    std::vector<RunningApp> running;
    std::map<std::string, std::optional<std::string>> files;
    int listings = 0;
};

}  // namespace glimmet
