#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/capture/CaptureEnvironment.h"
#include "app/platform/DictionaryLookup.h"
#include "app/platform/SpellChecker.h"
#include "core/actions/AppCompatMatrix.h"
#include "core/config/AppConfig.h"
#include "core/support/CancellationToken.h"
#include "core/text/SelectionContext.h"
#include "core/text/TextAnalysis.h"

// What a selection gains after its capture, off the main thread: an enabled Cut in its program's
// menu (the text is editable after all), spelling suggestions for a single word, and whether the
// dictionary defines it.
namespace glimmet::SelectionEnrichment {

// What one enrichment found.
struct Found {
    bool cutEnabled = false;
    bool hasDefinition = false;
    std::vector<std::string> suggestions;
};

// What is asked about one selection.
struct Questions {
    // The program whose Cut menu item is looked at.
    std::optional<std::int32_t> probePID;
    // A single word the spell checker may know better; asked at once in an editable text, else
    // only where Cut turns out enabled.
    std::optional<std::string> candidateWord;
    std::optional<std::string> editableWord;
    std::optional<std::string> dictionaryText;

    bool asksNothing() const { return !probePID && !editableWord && !dictionaryText; }
};

// The questions a selection asks, from its analysis, the settings and where it was read.
Questions questionsFor(const TextAnalysis& analysis, const AppConfig& config, bool isEditable,
                       const AppCompatMatrix::AppCompatProfile& profile, bool fromClipboard,
                       std::optional<std::int32_t> pid, const std::optional<std::string>& bundleID);

// Asks them, on the enrichment queue (never this program's own menu); none once `token` is
// cancelled.
std::optional<Found> find(const Questions& questions, std::int32_t selfPID, CaptureEnvironment& environment,
                          DictionaryLookup& dictionary, SpellChecker& spelling,
                          const CancellationToken& token);

// Joins what was found to a selection; false when it changes nothing the capsule shows.
bool apply(SelectionContext& context, Found found);

}  // namespace glimmet::SelectionEnrichment
