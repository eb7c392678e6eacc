// Reads of X selections for the desktop tests, the way the program makes them: on a thread of their
// own while this thread's event loop turns, since this process may own what is read and has to
// answer. Needs a QGuiApplication and an X server.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/capture/ClipboardReader.h"
#include "app/capture/ClipboardSnapshotter.h"
#include "tests/desktop/DesktopDriving.h"

namespace glimmet::rig {

template <typename Result>
Result readOffThread(Clipboard& pasteboard, const std::function<Result(ClipboardReading&)>& job,
                     ClipboardReadLimits limits = ClipboardReader::limits) {
    const auto reading = pasteboard.beginReading(limits);
    Result result{};
    std::atomic<bool> done{false};
    std::thread reader([&] {
        result = job(*reading);
        done = true;
    });
    spinUntil([&] { return done.load(); }, waitLimitMs + static_cast<int>(limits.time.count()));
    reader.join();
    return result;
}

inline std::optional<std::string> plainText(Clipboard& pasteboard) {
    return readOffThread<std::optional<std::string>>(
        pasteboard, [](ClipboardReading& reading) { return ClipboardSnapshotter::readPlainText(reading); });
}

inline std::optional<std::vector<std::vector<std::string>>> itemTypes(Clipboard& pasteboard) {
    return readOffThread<std::optional<std::vector<std::vector<std::string>>>>(
        pasteboard, [](ClipboardReading& reading) { return reading.itemTypes(); });
}

// A snapshot as the snapshotter takes it, waited for while the event loop turns.
inline Snapshot snapshotOf(ClipboardSnapshotter& snapshotter, Clipboard& pasteboard) {
    std::optional<Snapshot> taken;
    snapshotter.captureSnapshot(pasteboard, [&taken](Snapshot snapshot) { taken = std::move(snapshot); });
    spinUntil([&] { return taken.has_value(); });
    if (!taken) {
        Snapshot missing;
        missing.isComplete = false;
        return missing;
    }
    return *taken;
}

}  // namespace glimmet::rig
