#pragma once

// The capture's delivery: owns the enrichment in flight, and analyses a run's text (on the capture
// queue where it is long), hands the selection on once its trigger fired, logs the capture and
// joins what the enrichment finds. `SelectionCoordinator` calls it once a run has its text and
// wires where the selection goes; the selection shown ahead of the bus logs its timings through it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/capture/CaptureEnvironment.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/capture/SelectionEnrichment.h"
#include "app/platform/DictionaryLookup.h"
#include "app/platform/Scheduler.h"
#include "app/platform/SerialQueue.h"
#include "app/platform/SpellChecker.h"
#include "app/platform/WorkspacePort.h"
#include "core/config/MemoryLogRing.h"
#include "core/support/CancellationToken.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

class CaptureDelivery {
  public:
    using Run = SelectionCaptureRun;
    struct Services {
        Scheduler& scheduler;
        SerialQueue& captureQueue;
        SerialQueue& enrichmentQueue;
        CaptureEnvironment& environment;
        DictionaryLookup& dictionary;
        SpellChecker& spellChecker;
        WorkspacePort& workspace;
        MemoryLogRing& logRing;
        std::string homeDirectory;
    };
    // What the delivery asks of the capture around it.
    struct Steps {
        std::function<bool(const Run&)> isStale;
        // Runs the step now, or once the run's trigger fires.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> whenFired;
        // Runs the step once the run's read of CLIPBOARD is in, starting it where none runs.
        std::function<void(const std::shared_ptr<Run>&, std::function<void()>)> withClipboard;
        // The selection joined to the one shown ahead of the bus (true), or to be shown in its place.
        std::function<bool(const std::shared_ptr<Run>&, SelectionContext&)> joinShownAhead;
        // Hands a selection on.
        std::function<void(const Run&, const SelectionContext&)> present;
        // A selection delivered earlier, with what came since.
        std::function<void(const SelectionContext&)> enriched;
        std::function<void(const std::shared_ptr<Run>&)> finish;
        // The capture that is current.
        std::function<std::uint64_t()> generation;
    };

    // Characters (grapheme clusters) above which the analysis leaves the main thread.
    static constexpr std::size_t mainThreadAnalysisLimit = 2048;

    CaptureDelivery(Services services, Steps steps);
    CaptureDelivery(const CaptureDelivery&) = delete;
    CaptureDelivery& operator=(const CaptureDelivery&) = delete;

    // Analyses the text, on the capture queue where it is long, then delivers it.
    void analyzeAndDeliver(const std::shared_ptr<Run>& run);
    // From the gesture's input to the delivery, for a measure outside to line up.
    void logGestureTimings(const Run& run, std::uint64_t deliveredNs);
    // A new capture began or the capture was dropped: what the enrichment finds is not wanted.
    void cancelEnrichment();

  private:
    // Starts the enrichment, then hands the selection on once its trigger has fired.
    void deliver(const std::shared_ptr<Run>& run);
    void deliverFired(const std::shared_ptr<Run>& run);
    // An editable selection delivered while CLIPBOARD's read runs gets Paste once it holds text.
    void offerLatePaste(const std::shared_ptr<Run>& run, const SelectionContext& context);
    // Looks for spelling suggestions, a definition and an enabled Cut off the main thread; what it
    // finds joins the selection as delivered, or waits for its delivery.
    void startEnrichment(const std::shared_ptr<Run>& run);
    void takeEnrichment(const std::shared_ptr<Run>& run, SelectionEnrichment::Found found);
    void log(MemoryLogRing::LogLevel level, std::string message);
    std::uint64_t nowNs() const;

    Services services_;
    Steps steps_;
    std::optional<CancellationToken> activeEnrichment_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
