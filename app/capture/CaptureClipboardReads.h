#pragma once

// The capture's reads of PRIMARY and CLIPBOARD: one read of each a run, shared by the steps that
// wait for it (what it finds goes into the run), and what is known of CLIPBOARD between captures:
// whether it held text at a change count, and the count at which its owner let a read run out.
// `SelectionCoordinator` reads CLIPBOARD beside each bus read and hands `withText` to the steps
// that wait for a clipboard; the claim watch starts PRIMARY's read.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/capture/ClipboardReader.h"
#include "app/capture/SelectionCaptureRun.h"
#include "app/platform/Clipboard.h"

namespace glimmet {

class CaptureClipboardReads {
  public:
    using Run = SelectionCaptureRun;
    enum class Which { primary, clipboard };

    // `primaryReader`: PRIMARY's reads on a queue of their own; none: both go through `reader`.
    CaptureClipboardReads(Clipboard& clipboard, Clipboard& primary, ClipboardReader& reader,
                          ClipboardReader* primaryReader);
    CaptureClipboardReads(const CaptureClipboardReads&) = delete;
    CaptureClipboardReads& operator=(const CaptureClipboardReads&) = delete;

    // Runs `then` once the run's read of `which` is in; starts that read when none runs.
    void withText(const std::shared_ptr<Run>& run, Which which, std::function<void()> then);
    // Starts a read of `which` for the run.
    void read(const std::shared_ptr<Run>& run, Which which);
    // CLIPBOARD, beside the bus read: its count and whether it holds text, where known, go into
    // the run's preflight; it is read when it changed since the mouse went down or that is not
    // known, and not asked again at the count where its owner let the last read run out.
    void readClipboardBeside(const std::shared_ptr<Run>& run);

  private:
    // Whether CLIPBOARD holds text, where known for its `count`.
    std::optional<bool> knownHasText(std::int64_t count) const;

    Clipboard& clipboard_;
    Clipboard& primary_;
    ClipboardReader& reader_;
    ClipboardReader* primaryReader_;
    std::optional<std::pair<std::int64_t, bool>> clipboardTextCache_;
    // The clipboard's change count at which its owner let a read run out.
    std::optional<std::int64_t> silentClipboardCount_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace glimmet
