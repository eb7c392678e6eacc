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

    std::map<std::string, std::vector<Instance>> running;
};

}  // namespace glimmet
