/*
 * Builds, places and paints a rounded row of action buttons with one overflow button at its start
 * or end. New inputs go through setInputs to rebuild, which matches buttons to actions by id,
 * hands each its state and then calls layoutRow. That step sets the child geometries, records the
 * divider rectangles and stores the size that sizeHint reports; paintEvent later draws the
 * background and those same dividers. Button events travel the other way, through lambdas to the
 * bar's own callbacks, which may be left empty.
 */
#include "app/panels/CapsuleButtonBarView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

#include "app/panels/CapsulePaintSupport.h"

namespace glimmet {

CapsuleButtonBarView::CapsuleButtonBarView(QWidget* parent)
    : QWidget(parent), overflow_(std::make_unique<CapsuleOverflowButton>(this)) {
    // The corners outside the rounded shape are not painted, so they have to stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    overflow_->hide();
    overflow_->onTap = [this] {
        if (onOverflowTap) {
            onOverflowTap();
        }
    };
    // isBack is read when the event arrives, not when the lambda is made, because the one button
    // switches between its two roles.
    overflow_->onHoverChange = [this](bool hovering) {
        if (onOverflowHover) {
            onOverflowHover(overflow_->inputs().isBack, hovering);
        }
    };
    rebuild();
}

// The buttons are children of this widget and also owned by unique_ptr. Members are destroyed
// before the QWidget base and each child then leaves its parent's list, so none is deleted twice.
CapsuleButtonBarView::~CapsuleButtonBarView() = default;

void CapsuleButtonBarView::setInputs(const CapsuleBarInputs& inputs) {
    if (built_ && inputs == inputs_) {
        return;
    }
    // Stored before the rebuild, which reads inputs_ and keeps references into its plan while it
    // runs.
    inputs_ = inputs;
    rebuild();
}

void CapsuleButtonBarView::rebuild() {
    built_ = true;
    const ActionBarPlan& plan = inputs_.plan;
    // A request to show the overflow counts only when the plan has one; otherwise the row falls
    // back to the primary actions.
    const bool overflowOpen = inputs_.showingOverflow && plan.hasOverflow();
    const std::vector<ActionDescriptor>& visible = overflowOpen ? plan.overflowActions : plan.primaryActions;

    // Old buttons are parked by action id. Reuse moves a button out and leaves a null entry, so
    // whatever is still non-null after the loop below has no place in the new row and is destroyed
    // when the map goes out of scope.
    std::map<std::string, std::unique_ptr<CapsuleActionButton>> previous;
    for (auto& button : buttons_) {
        previous[button->inputs().action.id] = std::move(button);
    }
    buttons_.clear();
    for (const ActionDescriptor& action : visible) {
        std::unique_ptr<CapsuleActionButton> button;
        // The null check matters if an id occurs twice in the list: the first takes the old
        // button, the second gets a new one.
        if (auto it = previous.find(action.id); it != previous.end() && it->second) {
            button = std::move(it->second);
        } else {
            button = std::make_unique<CapsuleActionButton>(this);
            // The raw pointer stays good while the unique_ptr moves between the map and the
            // vector, since the widget itself does not move. Reading the action through it at call
            // time gives the current descriptor even after the button was reused.
            CapsuleActionButton* const raw = button.get();
            raw->onTap = [this, raw](ActionModifierState modifiers) {
                if (onActionTap) {
                    onActionTap(raw->inputs().action, modifiers);
                }
            };
            raw->onHoverChange = [this, raw](bool hovering) {
                if (onActionHover) {
                    onActionHover(raw->inputs().action, hovering);
                }
            };
        }
        const auto state = inputs_.actionStates.find(action.id);
        button->setInputs(
            {action, state == inputs_.actionStates.end() ? CapsuleActionFeedbackState::idle : state->second,
             inputs_.displayMode, inputs_.size, inputs_.skin, inputs_.darkAppearance});
        buttons_.push_back(std::move(button));
    }

    // A button that goes away under the pointer gets no leave event: its hint must not linger.
    for (auto& [id, button] : previous) {
        if (button && button->isHovered() && onActionHover) {
            onActionHover(button->inputs().action, false);
        }
    }

    const bool showsOverflow = plan.hasOverflow();
    overflowFirst_ = overflowOpen;
    // Has to come before layoutRow, which asks the overflow button for a size hint that depends on
    // these inputs.
    overflow_->setInputs(
        {overflowOpen, inputs_.displayMode, inputs_.size, inputs_.skin, inputs_.darkAppearance});
    overflow_->setVisible(showsOverflow);
    layoutRow();
    // Shown once placed: a child shown before it has a size is first sized to its hint alone.
    for (const auto& button : buttons_) {
        button->show();
    }
}

void CapsuleButtonBarView::layoutRow() {
    const CapsuleLook::Metrics& m = CapsuleLook::metrics(inputs_.size);
    const double dividerPadding = inputs_.displayMode == CapsuleDisplayMode::iconOnly ? 1.5 : 2;
    // A divider is a 1 pixel line with padding on both sides: 4 pixels in all with icons only, 5
    // otherwise.
    const double dividerWidth = 1 + 2 * dividerPadding;

    // The row in order: widgets, and null for a divider.
    std::vector<QWidget*> row;
    const ActionBarPlan& plan = inputs_.plan;
    if (overflowFirst_) {
        row.push_back(overflow_.get());
        if (!plan.overflowActions.empty()) {
            row.push_back(nullptr);
        }
    }
    for (std::size_t i = 0; i < buttons_.size(); ++i) {
        if (i > 0) {
            row.push_back(nullptr);
        }
        row.push_back(buttons_[i].get());
    }
    if (!overflowFirst_ && plan.hasOverflow()) {
        if (!plan.primaryActions.empty()) {
            row.push_back(nullptr);
        }
        row.push_back(overflow_.get());
    }

    double contentHeight = 0;
    for (const QWidget* item : row) {
        contentHeight =
            std::max(contentHeight, item != nullptr ? item->sizeHint().height() : m.dividerHeight);
    }
    // The tallest item sets the height and the others are centred on midY. With a tallest item of
    // 30 and a vertical padding of 4 the bar is 38 high, and a button 25 high goes to round(19 -
    // 12.5) = 7.
    const double height = std::ceil(contentHeight + 2 * m.capsuleVerticalPadding);
    const double midY = height / 2;
    double x = m.capsuleHorizontalPadding;
    dividers_.clear();
    for (QWidget* item : row) {
        if (item == nullptr) {
            dividers_.emplace_back(x + dividerPadding, midY - m.dividerHeight / 2, 1, m.dividerHeight);
            x += dividerWidth;
            continue;
        }
        const QSize hint = item->sizeHint();
        // Only the position given to the widget is rounded; x keeps its fraction, so rounding
        // errors do not add up along the row.
        item->setGeometry(static_cast<int>(std::round(x)),
                          static_cast<int>(std::round(midY - hint.height() / 2.0)), hint.width(),
                          hint.height());
        x += hint.width();
    }
    const QSize size(static_cast<int>(std::ceil(x + m.capsuleHorizontalPadding)), static_cast<int>(height));
    if (size != size_) {
        size_ = size;
        updateGeometry();
    }
    // Needed even at an unchanged size, because the dividers or the colours may differ.
    update();
}

void CapsuleButtonBarView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CapsuleLook look(inputs_.size, inputs_.skin, inputs_.darkAppearance);
    const QRectF body = rect();
    const double radius = body.height() / 2;
    QPainterPath shape;
    shape.addRoundedRect(body, radius, radius);
    painter.fillPath(shape, look.bodyFill(body));

    // A 1 pixel pen centred 0.75 inside covers 0.25 to 1.25 from the edge. The border below covers
    // 0 to 1 and is drawn later, over most of this line.
    const QRectF highlight = body.adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setPen(QPen(look.innerHighlight(highlight), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(highlight, highlight.height() / 2, highlight.height() / 2);

    const QRectF edge = body.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(look.border(edge), 1));
    painter.drawRoundedRect(edge, edge.height() / 2, edge.height() / 2);

    painter.setPen(Qt::NoPen);
    painter.setBrush(look.divider());
    for (const QRectF& divider : dividers_) {
        painter.drawRect(divider);
    }
}

}  // namespace glimmet
