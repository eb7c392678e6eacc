// The coordinator's own lines in the diagnostic log (DiagnosticLog), and the capsule's and the
// palette's openings logged once drawn.
#include "app/coordinator/AppCoordinator.h"

namespace glimmet {
namespace {

using LogLevel = MemoryLogRing::LogLevel;
using LogCategory = MemoryLogRing::LogCategory;

}  // namespace

void AppCoordinator::log(LogLevel level, LogCategory category, std::string message) {
    diagnosticLog_.append(level, category, std::move(message));
}

PresentationTrace::Clocks AppCoordinator::traceClocks() const {
    return {[scheduler = services_.scheduler] { return scheduler->now(); }, services_.threadCpuTime};
}

void AppCoordinator::logTraceWhenDrawn(PresentationTrace& trace, bool palette) {
    const auto drawn = [self = weakSelf(), &trace, palette] {
        AppCoordinator* coordinator = self();
        if (coordinator == nullptr) {
            return;
        }
        // A panel closed before its first frame has no opening to report.
        const bool showing = palette
                                 ? coordinator->isCommandPaletteVisible()
                                 : coordinator->floatingPanel_ && coordinator->floatingPanel_->isVisible();
        if (!showing) {
            trace.cancel();
        } else if (auto line = trace.finish("painted")) {
            coordinator->log(LogLevel::debug, LogCategory::engine, std::move(*line));
            if (!palette) {
                if (auto stages = coordinator->capsuleStages_.finish("paint")) {
                    coordinator->log(LogLevel::debug, LogCategory::engine, std::move(*stages));
                }
            }
        }
    };
    if (palette && paletteRoad_.palette()) {
        paletteRoad_.palette()->whenNextFrameDrawn(drawn);
    } else if (!palette && floatingPanel_) {
        floatingPanel_->whenNextFrameDrawn(drawn);
    }
}

}  // namespace glimmet
