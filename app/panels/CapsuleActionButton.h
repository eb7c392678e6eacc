#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/models/CapsuleActionFeedbackState.h"
#include "app/panels/CapsuleLook.h"
#include "core/actions/ActionDescriptor.h"
#include "core/actions/ActionModifierState.h"

class QVariantAnimation;

namespace glimmet {

// What a button shows; two buttons with equal inputs look the same.
struct CapsuleButtonInputs {
    ActionDescriptor action;
    CapsuleActionFeedbackState state = CapsuleActionFeedbackState::idle;
    CapsuleDisplayMode displayMode = CapsuleDisplayMode::iconAndText;
    CapsuleSize size = CapsuleSize::standard;
    CapsuleSkin skin = CapsuleSkin::deepNavy;
    bool darkAppearance = false;

    bool operator==(const CapsuleButtonInputs&) const = default;
};

// One action of the capsule: icon and title on a capsule-shaped fill that tells the state.
class CapsuleActionButton final : public QAbstractButton {
    Q_OBJECT

  public:
    enum class Icon { none, symbol, confirming, success, failure, loading, swatch, aiMark };

    // The layout of a button's label, decided from its inputs alone.
    struct Content {
        Icon icon = Icon::none;
        std::string symbolName;
        double iconSize = 0;
        std::string title;  // empty: no title
        bool semiboldTitle = false;
        bool compactIcon = false;
        double spacing = 0;
        double horizontalPadding = 0;
        double verticalPadding = 0;
        double minWidth = 0;
        double minHeight = 0;
    };

    static constexpr const char* confirmingTitle = "确认执行？";

    static Content content(const CapsuleButtonInputs& inputs);
    // The hover help: title, tooltip or both, and the modifier hint in parentheses.
    static std::string helpText(const ActionDescriptor& action);
    // "#RRGGBB" or "#RRGGBBAA" (the "#" optional, space around ignored); AA is at least 0.15.
    static std::optional<QColor> swatchColor(const std::optional<std::string>& payload);

    explicit CapsuleActionButton(QWidget* parent = nullptr);
    ~CapsuleActionButton() override;

    const CapsuleButtonInputs& inputs() const { return inputs_; }
    // Repaints (and asks for a new layout) only when something visible changed.
    void setInputs(const CapsuleButtonInputs& inputs);
    bool isHovered() const { return hovered_; }

    std::function<void(ActionModifierState)> onTap;
    std::function<void(bool)> onHoverChange;

    QSize sizeHint() const override;
    QSizeF preferredSize() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

  private:
    void setHovered(bool hovered);
    void updateSpinner();
    QSizeF measuredSize() const;
    QColor targetBackground() const;
    QColor shownBackground() const;

    CapsuleButtonInputs inputs_;
    Content content_;
    // The size the content asks for, measured once per content: a layout asks for it several times
    // before the first frame, and measuring the title shapes its text each time.
    mutable std::optional<QSizeF> preferred_;
    bool hovered_ = false;
    Qt::KeyboardModifiers tapModifiers_;
    std::unique_ptr<QVariantAnimation> spinner_;
    double spinnerPhase_ = 0;
    // A change of state blends the fill from the old colour over 0.14 s.
    std::unique_ptr<QVariantAnimation> stateBlend_;
    QColor blendFrom_;
    double blend_ = 1;
};

}  // namespace glimmet
