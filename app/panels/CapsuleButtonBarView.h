#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/models/ActionCapsuleViewModel.h"
#include "app/panels/CapsuleActionButton.h"
#include "app/panels/CapsuleOverflowButton.h"

namespace glimmet {

struct CapsuleBarInputs {
    ActionBarPlan plan;
    bool showingOverflow = false;
    ActionCapsuleViewModel::StateTable actionStates;
    CapsuleDisplayMode displayMode = CapsuleDisplayMode::iconAndText;
    CapsuleSize size = CapsuleSize::standard;
    CapsuleSkin skin = CapsuleSkin::deepNavy;
    bool darkAppearance = false;

    bool operator==(const CapsuleBarInputs&) const = default;
};

// The rounded bar of buttons: the back button or the actions, dividers between them, the more
// button at the end. Rebuilds nothing when its inputs did not change; buttons of the same action
// are kept (with their hover flag) across plans.
class CapsuleButtonBarView final : public QWidget {
    Q_OBJECT

  public:
    explicit CapsuleButtonBarView(QWidget* parent = nullptr);
    ~CapsuleButtonBarView() override;

    void setInputs(const CapsuleBarInputs& inputs);
    const CapsuleBarInputs& inputs() const { return inputs_; }

    std::function<void(const ActionDescriptor&, ActionModifierState)> onActionTap;
    std::function<void(const ActionDescriptor&, bool)> onActionHover;
    std::function<void()> onOverflowTap;
    std::function<void(bool isBack, bool hovering)> onOverflowHover;

    QSize sizeHint() const override { return size_; }

    // For tests and the panel: the visible buttons in order, the overflow button when shown,
    // and the dividers' rectangles.
    const std::vector<std::unique_ptr<CapsuleActionButton>>& actionButtons() const { return buttons_; }
    const CapsuleOverflowButton* overflowButton() const {
        return overflow_->isHidden() ? nullptr : overflow_.get();
    }
    bool overflowFirst() const { return overflowFirst_; }
    const std::vector<QRectF>& dividers() const { return dividers_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void rebuild();
    void layoutRow();

    CapsuleBarInputs inputs_;
    bool built_ = false;
    std::vector<std::unique_ptr<CapsuleActionButton>> buttons_;
    std::unique_ptr<CapsuleOverflowButton> overflow_;
    bool overflowFirst_ = false;
    std::vector<QRectF> dividers_;
    QSize size_;
};

}  // namespace glimmet
