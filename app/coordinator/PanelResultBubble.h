/*
 * Adapts the bubble window's controller to the presenter interface the coordinator calls. Content,
 * handlers and showing go to the controller itself, while the frame and owned-window questions go
 * to its panel. No state is kept here beyond the owned controller.
 */
#pragma once

#include <memory>

#include "app/coordinator/ResultBubblePresenter.h"
#include "app/panels/ResultBubblePanelController.h"

namespace glimmet {

// The coordinator's result bubble on the bubble window's controller.
class PanelResultBubble final : public ResultBubblePresenter {
  public:
    // Takes ownership; the controller must not be null, since the methods use it unchecked.
    explicit PanelResultBubble(std::unique_ptr<ResultBubblePanelController> controller)
        : controller_(std::move(controller)) {}

    // A bubble waiting its moment to open counts as showing: what streams in meanwhile is what it
    // opens with, not a stream into a closed bubble.
    bool isShowing() const override {
        // If LazyResultBubble wraps this one, a pending opening also keeps releaseWhileHidden()
        // from destroying it.
        return controller_->isVisible() || controller_->hasPendingPresentation();
    }
    SelectionRect frame() const override { return controller_->panel().frame(); }
    bool ownedWindowContains(double x, double y) const override {
        return controller_->panel().ownedWindowContains(x, y);
    }
    bool hasOwnedWindowOpen() const override { return controller_->panel().hasOwnedWindowOpen(); }
    void show(BubbleContent content, const BubbleAnchor& anchor,
              std::optional<std::int64_t> sourceWindowLayer, Handlers handlers) override {
        // The layer is narrowed to the int the controller takes, and a missing layer stays missing
        // rather than turning into layer 0.
        controller_->show(
            std::move(content), anchor,
            sourceWindowLayer ? std::optional<int>(static_cast<int>(*sourceWindowLayer)) : std::nullopt,
            std::move(handlers));
    }
    void updateHandlers(Handlers handlers) override { controller_->updateHandlers(std::move(handlers)); }
    void update(BubbleContent content) override { controller_->update(std::move(content)); }
    void dismiss(bool animated) override { controller_->dismiss(animated); }
    void setCanReplaceOriginal(bool canReplace) override { controller_->setCanReplaceOriginal(canReplace); }
    void invalidate() override { controller_->invalidate(); }
    void setVisibilityHandler(std::function<void(bool)> handler) override {
        // Replaces the handler set before; an empty function leaves none.
        controller_->onVisibilityChanged = std::move(handler);
    }

    // The reference lives only as long as this object.
    ResultBubblePanelController& controller() { return *controller_; }

  private:
    std::unique_ptr<ResultBubblePanelController> controller_;
};

}  // namespace glimmet
