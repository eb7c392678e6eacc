#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "app/coordinator/ResultBubblePresenter.h"

namespace glimmet {

// The result bubble built at its first showing, not at start: its window, fonts and layout cost
// memory the tray at rest does not need, and let go again after a quiet while. Until then it
// answers as a bubble that never showed.
class LazyResultBubble final : public ResultBubblePresenter {
  public:
    using Factory = std::function<std::unique_ptr<ResultBubblePresenter>()>;

    explicit LazyResultBubble(Factory make);

    bool isBuilt() const { return built_ != nullptr; }

    bool isShowing() const override;
    SelectionRect frame() const override;
    bool ownedWindowContains(double x, double y) const override;
    bool hasOwnedWindowOpen() const override;
    void show(BubbleContent content, const BubbleAnchor& anchor,
              std::optional<std::int64_t> sourceWindowLayer, Handlers handlers) override;
    void updateHandlers(Handlers handlers) override;
    void update(BubbleContent content) override;
    void dismiss(bool animated) override;
    void setCanReplaceOriginal(bool canReplace) override;
    void invalidate() override;
    void setVisibilityHandler(std::function<void(bool)> handler) override;
    // Drops the built bubble while it neither shows nor has a menu or dialog open.
    void releaseWhileHidden() override;

  private:
    ResultBubblePresenter& built();

    Factory make_;
    std::unique_ptr<ResultBubblePresenter> built_;
    std::function<void(bool)> visibilityHandler_;
    std::optional<bool> canReplaceOriginal_;
};

}  // namespace glimmet
