#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "app/executors/BubbleContent.h"
#include "app/panels/BubblePlacement.h"
#include "app/panels/ResultBubbleActions.h"
#include "core/actions/TextTransformKind.h"
#include "core/model/SettingsEnums.h"
#include "core/text/SelectionRect.h"

namespace glimmet {

// What the coordinator asks of the result bubble's window. Frames use the bottom-left origin.
class ResultBubblePresenter {
  public:
    // One presentation's handlers; an empty one is not offered.
    using Handlers = ResultBubbleActions;

    virtual ~ResultBubblePresenter() = default;

    // The window is visible and not dismissing.
    virtual bool isShowing() const = 0;
    virtual SelectionRect frame() const = 0;
    // A menu or dialog the bubble opened covers the point (or did a moment ago), and one is open.
    virtual bool ownedWindowContains(double x, double y) const = 0;
    virtual bool hasOwnedWindowOpen() const = 0;
    // The content is taken, not copied: an answer may be megabytes long. The bubble keeps clear
    // of the anchor's selection and capsule; where it has to take the capsule's place it says so
    // through the handlers' onCapsuleInTheWay.
    virtual void show(BubbleContent content, const BubbleAnchor& anchor,
                      std::optional<std::int64_t> sourceWindowLayer, Handlers handlers) = 0;
    virtual void updateHandlers(Handlers handlers) = 0;
    virtual void update(BubbleContent content) = 0;
    virtual void dismiss(bool animated) = 0;
    virtual void setCanReplaceOriginal(bool canReplace) = 0;
    // Dismisses once more and releases what the bubble holds for the run.
    virtual void invalidate() = 0;
    // Told after every show and at the start of every dismissal.
    virtual void setVisibilityHandler(std::function<void(bool)> handler) = 0;
    // Lets the window and what it drew go while nothing of it shows; the next showing builds them
    // again.
    virtual void releaseWhileHidden() {}
};

}  // namespace glimmet
