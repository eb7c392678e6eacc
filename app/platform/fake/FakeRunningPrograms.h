/*
 * Answers from two tables the test fills, instances by executable path and sessions by process id.
 * The tables are not linked: listing an instance gives its process no session, and unknown keys
 * yield an empty result.
 */
#pragma once

#include <map>

#include "app/platform/RunningPrograms.h"

namespace glimmet {

class FakeRunningPrograms final : public RunningPrograms {
  public:
    std::vector<Instance> instancesOf(const std::string& executablePath) override {
        const auto found = running.find(executablePath);
        return found == running.end() ? std::vector<Instance>{} : found->second;
    }

    std::optional<std::int32_t> sessionOf(std::int32_t pid) override {
        const auto found = sessions.find(pid);
        return found == sessions.end() ? std::nullopt : std::optional<std::int32_t>(found->second);
    }

    std::map<std::string, std::vector<Instance>> running;
    std::map<std::int32_t, std::int32_t> sessions;  // pid -> session id
};

}  // namespace glimmet
