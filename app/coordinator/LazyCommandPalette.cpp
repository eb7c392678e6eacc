/*
 * Stands in for a palette that a factory makes on the first show or prewarm, and again after a
 * release. Calls that arrive with no palette built are stored, dropped or answered with false,
 * while the rest go straight through. Stored settings are replayed on a new palette before the
 * call that caused the build reaches it.
 */
#include "app/coordinator/LazyCommandPalette.h"

#include <utility>

namespace glimmet {

LazyCommandPalette::LazyCommandPalette(Factory make) : make_(std::move(make)) {}

// The factory must return a palette, since the result is dereferenced unchecked.
QuickPalettePresenting& LazyCommandPalette::built() {
    if (!built_) {
        built_ = make_();
        // The visibility handler and the availability are copied, not moved out, so that a palette
        // built after a release gets them too.
        if (visibilityHandler_) {
            built_->setOnVisibilityChanged(visibilityHandler_);
        }
        if (availability_) {
            built_->setActionAvailability(*availability_);
        }
        if (activationTime_) {
            // The activation time and the frame handler count once: the exchange empties them, so
            // a later palette does not receive stale ones.
            built_->setActivationTime(*std::exchange(activationTime_, std::nullopt));
        }
        if (frameHandler_) {
            built_->whenNextFrameDrawn(std::exchange(frameHandler_, nullptr));
        }
    }
    return *built_;
}

void LazyCommandPalette::show(const std::optional<SelectionContext>& context, const AppConfig& config,
                              bool isChineseUI,
                              const std::optional<::glimmet::RunningApplication>& previousApp,
                              ExecuteHandler onExecute, std::function<void()> onDismiss) {
    built().show(context, config, isChineseUI, previousApp, std::move(onExecute), std::move(onDismiss));
}

void LazyCommandPalette::setActivationTime(std::uint32_t userTime) {
    if (built_) {
        built_->setActivationTime(userTime);
    } else {
        activationTime_ = userTime;
    }
}

void LazyCommandPalette::setActionAvailability(const ActionAvailability& availability) {
    availability_ = availability;
    if (built_) {
        built_->setActionAvailability(availability);
    }
}

// With no palette built the selection is dropped, as show() brings its own context.
void LazyCommandPalette::fillInSelection(const std::optional<SelectionContext>& context) {
    if (built_) {
        built_->fillInSelection(context);
    }
}

void LazyCommandPalette::dismiss(bool restorePreviousApp) {
    if (built_) {
        built_->dismiss(restorePreviousApp);
    }
}

bool LazyCommandPalette::isVisible() const {
    return built_ && built_->isVisible();
}

bool LazyCommandPalette::contains(PalettePoint point) const {
    return built_ && built_->contains(point);
}

void LazyCommandPalette::setOnVisibilityChanged(std::function<void(bool)> handler) {
    // Copied before the move below, so that the next build can still use it.
    visibilityHandler_ = handler;
    if (built_) {
        built_->setOnVisibilityChanged(std::move(handler));
    }
}

void LazyCommandPalette::prewarm(const AppConfig& config, bool isChineseUI) {
    built().prewarm(config, isChineseUI);
}

void LazyCommandPalette::whenNextFrameDrawn(std::function<void()> handler) {
    if (built_) {
        built_->whenNextFrameDrawn(std::move(handler));
    } else {
        // A second handler set before the build replaces the first.
        frameHandler_ = std::move(handler);
    }
}

void LazyCommandPalette::releaseWhileHidden() {
    // A visible palette is kept, so a release that comes while it is open has no effect and must
    // be asked for again.
    if (built_ && !built_->isVisible()) {
        built_.reset();
    }
}

}  // namespace glimmet
