#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/executors/ActionExecutor.h"
#include "app/executors/URLHandOff.h"
#include "app/platform/Clipboard.h"
#include "app/platform/DictionaryLookup.h"
#include "app/platform/HapticPerformer.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/URLOpener.h"

namespace glimmet {

// Looks the selected word or short phrase up in the local dictionary and shows the definition in
// the bubble, or with Shift copies it; without a definition it hands the term to whichever
// program handles "dict://" links.
class DictionaryExecutor final : public ActionExecutor {
  public:
    struct Ports {
        DictionaryLookup& dictionary;
        SerialQueue& lookupQueue;  // the lookup blocks for up to the dictionary's time-out
        Scheduler& scheduler;
        URLOpener& opener;
        Clipboard& general;
        HapticPerformer& haptic;
    };

    struct Definition {
        std::string term;  // the text that matched
        std::string text;  // the dictionary's answer, trimmed
        // The answer's entries with their dictionaries, for the bubble.
        std::vector<DictionaryLookup::Entry> entries;
        bool operator==(const Definition&) const = default;
    };

    static constexpr std::size_t maximumTermLength = 80;
    static constexpr std::string_view engineTag = "dictd";

    explicit DictionaryExecutor(Ports ports);

    std::vector<ActionKind> supportedKinds() const override { return {ActionKind::dictionary}; }
    void execute(const ActionExecutionRequest& request, Completion completion) override;

    // The definition of a short single-line text, else of the text without punctuation at its
    // ends. Blocking (it asks the dictionary).
    static std::optional<Definition> lookup(DictionaryLookup& dictionary, std::string_view text);
    static std::optional<std::string> lookupDefinition(DictionaryLookup& dictionary, std::string_view text);

    // A one-paragraph definition as a few short lines: bold headword, parts of speech on lines of
    // their own, numbered senses and bullets. `term` does not change the result.
    static std::string formatStructuredDefinition(std::string_view definition, std::string_view term);

    // The bubble's text of a definition: each entry in the form of its dictionary (GCIDE and
    // WordNet as a person reads a dictionary, others as formatStructuredDefinition gives them),
    // entries apart by a divider.
    static std::string formatEntries(const std::vector<DictionaryLookup::Entry>& entries,
                                     std::string_view term);
    // What the bubble shows of a definition (Markdown); a copy is its plain text.
    static std::string formattedDefinition(const Definition& found);

    // "dict://" and the query with everything but letters, marks, numbers and "-._~"
    // percent-encoded; none when nothing is left to send.
    static std::optional<std::string> dictionaryURL(std::string_view query);

  private:
    ResultOrHandOff finish(const ActionExecutionRequest& request, const std::string& query,
                           const std::optional<Definition>& found);

    Ports ports_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
