#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/DictionaryLookup.h"

namespace glimmet {

// Definitions from a table; records every text it was asked about.
class FakeDictionaryLookup final : public DictionaryLookup {
  public:
    ServerState serverState() override {
        ++stateAsks;
        return state;
    }
    bool hasDefinition(const std::string& text) override {
        probed.push_back(text);
        return definitions.contains(text);
    }
    std::optional<std::string> definition(const std::string& text) override {
        looked.push_back(text);
        const auto found = definitions.find(text);
        return found == definitions.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // Entries with their dictionaries; a text without them answers from `definitions` as one entry.
    std::vector<Entry> entries(const std::string& text) override {
        const auto found = entryAnswers.find(text);
        return found != entryAnswers.end() ? found->second : DictionaryLookup::entries(text);
    }
    std::map<std::string, std::vector<Entry>> entryAnswers;
    ServerState state = ServerState::running;
    int stateAsks = 0;
    std::map<std::string, std::string> definitions;
    std::vector<std::string> probed;
    std::vector<std::string> looked;
};

}  // namespace glimmet
