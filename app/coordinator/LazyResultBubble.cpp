/*
 * Stands in for a result bubble that a factory builds on the first show. Only show() builds one;
 * queries answer false or an empty rectangle and other calls are dropped while none exists. The
 * replace flag and the visibility handler are also stored here, so a setting made before the first
 * show, or before a release, reaches the next bubble built.
 */
#include "app/coordinator/LazyResultBubble.h"

namespace glimmet {

LazyResultBubble::LazyResultBubble(Factory make) : make_(std::move(make)) {}

ResultBubblePresenter& LazyResultBubble::built() {
    if (!built_) {
        built_ = make_();
        if (canReplaceOriginal_) {
            // The optional tells "never set" from "set to false": a new bubble keeps its own
            // default until a caller has chosen.
            built_->setCanReplaceOriginal(*canReplaceOriginal_);
        }
        if (visibilityHandler_) {
            built_->setVisibilityHandler(visibilityHandler_);
        }
    }
    return *built_;
}

bool LazyResultBubble::isShowing() const {
    return built_ && built_->isShowing();
}

SelectionRect LazyResultBubble::frame() const {
    return built_ ? built_->frame() : SelectionRect{};
}

bool LazyResultBubble::ownedWindowContains(double x, double y) const {
    return built_ && built_->ownedWindowContains(x, y);
}

bool LazyResultBubble::hasOwnedWindowOpen() const {
    return built_ && built_->hasOwnedWindowOpen();
}

void LazyResultBubble::show(BubbleContent content, const BubbleAnchor& anchor,
                            std::optional<std::int64_t> sourceWindowLayer, Handlers handlers) {
    built().show(std::move(content), anchor, sourceWindowLayer, std::move(handlers));
}

void LazyResultBubble::updateHandlers(Handlers handlers) {
    if (built_) {
        built_->updateHandlers(std::move(handlers));
    }
}

void LazyResultBubble::update(BubbleContent content) {
    // Only a shown bubble has something to update.
    if (built_) {
        built_->update(std::move(content));
    }
}

void LazyResultBubble::dismiss(bool animated) {
    if (built_) {
        built_->dismiss(animated);
    }
}

void LazyResultBubble::setCanReplaceOriginal(bool canReplace) {
    canReplaceOriginal_ = canReplace;
    if (built_) {
        built_->setCanReplaceOriginal(canReplace);
    }
}

void LazyResultBubble::invalidate() {
    if (built_) {
        built_->invalidate();
    }
}

void LazyResultBubble::setVisibilityHandler(std::function<void(bool)> handler) {
    // Stored by copy first, because the move below empties the parameter.
    visibilityHandler_ = handler;
    if (built_) {
        built_->setVisibilityHandler(std::move(handler));
    }
}

void LazyResultBubble::releaseWhileHidden() {
    // An open menu or dialog keeps a hidden bubble alive, as destroying the bubble would pull its
    // owner away.
    if (built_ && !built_->isShowing() && !built_->hasOwnedWindowOpen()) {
        built_.reset();
    }
}

}  // namespace glimmet
