#pragma once

#include <optional>
#include <string>
#include <vector>

namespace glimmet {

// A dictionary that can define a text. Blocking: call it off the main thread.
class DictionaryLookup {
  public:
    enum class ServerState {
        running,       // the dictionary answers
        stopped,       // its server is installed but does not answer
        notInstalled,  // no server on this system
    };

    virtual ~DictionaryLookup() = default;
    // Whether the dictionary's server runs, and if not, whether it is installed. Quick, like
    // hasDefinition().
    virtual ServerState serverState() = 0;
    // True when a non-empty definition of the whole text exists; false when none or unreachable.
    // Quick: it gives up sooner than definition().
    virtual bool hasDefinition(const std::string& text) = 0;
    // The definition text of the whole text as the dictionary words it (several entries apart by
    // a blank line); none when not found, unreachable or too slow.
    virtual std::optional<std::string> definition(const std::string& text) = 0;

    // One entry of a definition and where it came from, so that it can be shown in the form of its
    // dictionary.
    struct Entry {
        std::string database;     // the server's name for it ("gcide", "wn"); empty when unknown
        std::string description;  // its title ("WordNet (r) 3.0 (2006)")
        std::string headword;     // the word as the dictionary spells it
        std::string text;         // the entry, without a first line that only repeats the headword
        bool operator==(const Entry&) const = default;
    };
    // The definition's entries; empty when none. A dictionary that keeps no such parts gives its
    // whole definition as one entry.
    virtual std::vector<Entry> entries(const std::string& text) {
        std::optional<std::string> whole = definition(text);
        return whole ? std::vector<Entry>{{{}, {}, text, std::move(*whole)}} : std::vector<Entry>{};
    }
};

}  // namespace glimmet
