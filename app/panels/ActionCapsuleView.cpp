/*
 * Draws a button bar with its arrow, tooltip slot and shadow from a model, and sends taps and
 * hovers to the interaction rules. Model signals set a dirty flag; one sync then feeds the
 * children, computes the stack geometry, resizes the widget and places the children. That sync
 * runs from a zero timer, or earlier when a measurement or paint needs it. Presentation is a
 * separate progress from 0 to 1 that slides bar and arrow. Painting uses a cached shadow with a
 * compositor and a clipped plain ground without one.
 */
#include "app/panels/ActionCapsuleView.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

#include "app/panels/FloatingPanelWindow.h"

namespace glimmet {
namespace {

QPainterPath capsuleShadowShape(const CapsuleStackGeometry& g, CapsuleArrowDirection direction) {
    QPainterPath shape;
    shape.addRoundedRect(g.bar, g.bar.height() / 2, g.bar.height() / 2);
    shape.addPath(CapsuleArrowView::fillPath(g.arrow, direction));
    // Merges bar and arrow into one outline without crossing edges, so that the strokes of the
    // shadow layers follow the joined shape.
    return shape.simplified();
}

// X11 blurs nothing behind a window, so a see-through skin is laid on an opaque ground of its own
// colour over the neutral it would show: its labels read on any background.
QColor capsuleGround(const CapsuleLook& look) {
    const QColor base = look.darkToned() ? QColor(24, 30, 36) : QColor(255, 255, 255);
    const QColor top = look.colors.bodyFill.start;
    const double alpha = top.alphaF();
    // Source-over blending done by hand, giving an opaque result. Black at half opacity over the
    // white base gives 0 * 0.5 + 1 * 0.5 = 0.5 in each channel, a mid grey.
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + base.redF() * (1 - alpha)),
                            static_cast<float>(top.greenF() * alpha + base.greenF() * (1 - alpha)),
                            static_cast<float>(top.blueF() * alpha + base.blueF() * (1 - alpha)));
}

}  // namespace

ActionCapsuleView::ActionCapsuleView(ActionCapsuleViewModel& model, CapsuleInteraction& interaction,
                                     QWidget* parent)
    : QWidget(parent),
      model_(model),
      interaction_(interaction),
      bar_(std::make_unique<CapsuleButtonBarView>(this)),
      tooltip_(std::make_unique<CapsuleTooltipView>(model.tooltipState(), this)),
      arrow_(std::make_unique<CapsuleArrowView>(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    arrow_->raise();
    bar_->onActionTap = [this](const ActionDescriptor& action, ActionModifierState modifiers) {
        interaction_.tapAction(action, modifiers);
    };
    bar_->onActionHover = [this](const ActionDescriptor& action, bool hovering) {
        interaction_.actionHoverChanged(action, hovering);
    };
    bar_->onOverflowTap = [this] { interaction_.tapOverflow(); };
    bar_->onOverflowHover = [this](bool isBack, bool hovering) {
        interaction_.overflowHoverChanged(isBack, hovering);
    };

    // Changes are gathered and applied once, before the next paint or measurement.
    const auto markDirty = [this] {
        dirty_ = true;
        // Several changes in one turn queue several timers; the first sync clears the flag and the
        // later ones return at once.
        QTimer::singleShot(0, this, [this] { syncFromModel(); });
    };
    connect(&model_, &ActionCapsuleViewModel::planChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::skinChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::sizeChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::displayModeChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::arrowDirectionChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::arrowOffsetXChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::actionStatesChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::showingOverflowChanged, this, markDirty);
    connect(&model_, &ActionCapsuleViewModel::isPresentedChanged, this, [this] {
        dirty_ = true;
        animatePresentation();
    });
    // Without a compositor the window is cut to bodyShape, which includes the tooltip's plate, so
    // the cut has to follow the tooltip as it comes and goes.
    connect(tooltip_.get(), &CapsuleTooltipView::shownChanged, this, [this] {
        if (!compositing_) {
            emit bodyShapeChanged();
        }
    });
    // A view built on a model that is already presented starts at the end state, with no
    // animation. The sync below does its work because dirty_ starts out true.
    progress_ = model_.isPresented() ? 1 : 0;
    syncFromModel();
}

// Defined here, where QVariantAnimation is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
ActionCapsuleView::~ActionCapsuleView() = default;

void ActionCapsuleView::setDarkAppearance(bool dark) {
    if (dark != dark_) {
        dark_ = dark;
        dirty_ = true;
        syncFromModel();
    }
}

void ActionCapsuleView::setCompositing(bool compositing) {
    if (compositing != compositing_) {
        compositing_ = compositing;
        tooltip_->setCompositing(compositing);
        // The slide offset depends on compositing_, so a capsule caught halfway through its slide
        // must be placed again.
        placeChildren();
        update();
        emit bodyShapeChanged();
    }
}

QPainterPath ActionCapsuleView::bodyShape() const {
    if (placeholder_) {
        return {};
    }
    const double dy = slideOffset();
    QPainterPath body = capsuleShadowShape(geometry_, model_.arrowDirection()).translated(0, dy);
    if (const auto plate = tooltip_->plate()) {
        QPainterPath tip;
        // The plate is in the tooltip's own coordinates; adding the child's position brings it
        // into the view's. It takes no slide offset, because placeChildren does not slide the
        // tooltip.
        tip.addRoundedRect(plate->translated(tooltip_->pos()), plate->height() / 2, plate->height() / 2);
        body = body.united(tip);
    }
    return body;
}

double ActionCapsuleView::slideOffset() const {
    // While hidden the capsule sits a little towards the selection; a window cut to its body does
    // not slide.
    if (!compositing_) {
        return 0;
    }
    const double towards =
        model_.arrowDirection() == CapsuleArrowDirection::up ? -hiddenOffset : hiddenOffset;
    // At progress 0.25 with the arrow up this is 0.75 * -4 = -3, three pixels above the resting
    // place; at progress 1 it is 0.
    return (1 - progress_) * towards;
}

void ActionCapsuleView::syncFromModel() {
    if (!dirty_) {
        return;
    }
    dirty_ = false;
    placeholder_ = model_.plan().isEmpty() && !model_.isPresented();
    // A hidden, empty capsule keeps its last buttons: the next selection most often shows them again.
    if (!placeholder_) {
        bar_->setInputs({model_.plan(), model_.showingOverflow(), model_.actionStates(), model_.displayMode(),
                         model_.size(), model_.skin(), dark_});
    }
    tooltip_->setDisplayMode(model_.displayMode());
    arrow_->setLook(model_.arrowDirection(), model_.skin(), dark_);
    // Must follow setInputs: the geometry is built from the bar's size hint, which depends on the
    // inputs just given. The widest plate of the plan goes in as well, so the tooltip's width is
    // known before one is shown.
    geometry_ =
        CapsuleStackGeometry::compute(bar_->sizeHint(), model_.arrowDirection(), model_.arrowOffsetX(),
                                      CapsuleLook::metrics(model_.size()).arrowWidth,
                                      CapsuleTooltipView::widestPlate(model_.plan(), model_.displayMode()));
    bar_->setVisible(!placeholder_);
    arrow_->setVisible(!placeholder_);
    tooltip_->setVisible(!placeholder_);
    const QSize wanted = sizeHint();
    if (size() != wanted) {
        resize(wanted);
        updateGeometry();
    }
    placeChildren();
    update();
    emit bodyShapeChanged();
}

QSizeF ActionCapsuleView::fittingSize() {
    syncFromModel();
    return placeholder_ ? QSizeF(1, 1) : geometry_.size;
}

QSize ActionCapsuleView::sizeHint() const {
    if (placeholder_) {
        return {1, 1};
    }
    return {static_cast<int>(std::ceil(geometry_.size.width())),
            static_cast<int>(std::ceil(geometry_.size.height()))};
}

void ActionCapsuleView::placeChildren() {
    const double dy = slideOffset();
    // Bar and arrow move with the slide. The aligned rectangle can come out a pixel larger than
    // the bar, so the next line restores the bar's own size and keeps just the position.
    bar_->setGeometry(QRectF(geometry_.bar).translated(0, dy).toAlignedRect());
    bar_->resize(bar_->sizeHint());
    arrow_->setArrowFrame(geometry_.arrow.translated(0, dy));
    tooltip_->setGeometry(geometry_.tooltip.toAlignedRect());
}

void ActionCapsuleView::animatePresentation() {
    const double target = model_.isPresented() ? 1 : 0;
    // Drops a running animation before a new one is made. The new one starts from the current
    // progress: a capsule dismissed at 0.6 goes from 0.6 down to 0, over the full 140 ms.
    presentation_.reset();
    // A hidden widget has nothing to animate and jumps to the target; when the target is already
    // reached, setProgress returns without a signal.
    if (!isVisible() || progress_ == target) {
        setProgress(target);
        return;
    }
    presentation_ = std::make_unique<QVariantAnimation>();
    presentation_->setStartValue(progress_);
    presentation_->setEndValue(target);
    presentation_->setDuration(static_cast<int>(presentSeconds * 1000));
    presentation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(presentation_.get(), &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setProgress(value.toDouble()); });
    presentation_->start();
}

void ActionCapsuleView::setProgress(double progress) {
    if (progress == progress_) {
        return;
    }
    progress_ = progress;
    placeChildren();
    update();
    emit presentationProgressChanged(progress_);
}

void ActionCapsuleView::paintEvent(QPaintEvent*) {
    // A paint can arrive before the queued timer, so pending changes are applied here first.
    syncFromModel();
    if (placeholder_) {
        return;
    }
    const CapsuleLook look(model_.size(), model_.skin(), dark_);
    if (!compositing_) {
        QPainter painter(this);
        paintGround(painter, look);
        return;
    }
    // The shadow of bar and arrow, drawn once per shape and look and kept.
    const CapsuleLook::Shadow shadow = look.shadow();
    // The key names what the cached image was drawn from. The slide is left out on purpose: the
    // image holds the shape at rest and is moved when drawn, so an animation frame does not
    // rebuild it.
    const QString key = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                            .arg(width())
                            .arg(height())
                            .arg(geometry_.bar.width())
                            .arg(geometry_.arrow.x())
                            .arg(static_cast<int>(model_.arrowDirection()))
                            .arg(shadow.color.rgba())
                            .arg(shadow.radius);
    if (shadow_.isNull() || shadowKey_ != key) {
        shadowKey_ = key;
        QImage image(size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = capsuleShadowShape(geometry_, model_.arrowDirection());
        // Layers growing outwards stand in for a gaussian blur of the given radius.
        const int steps = static_cast<int>(std::ceil(shadow.radius));
        QColor layer = shadow.color;
        // The opacity is shared among steps + 1 layers and raised by 1.6. With radius 10 and a
        // shadow alpha of 0.22 there are 11 layers at 0.22 / 11 * 1.6 = 0.032 each.
        layer.setAlphaF(static_cast<float>(shadow.color.alphaF() / (steps + 1) * 1.6));
        // Each layer is the shape with its outline stroked around it. Painted opaque into a mask
        // and laid on at the layer's alpha, the two cover their union without the path union,
        // which cost a new shape's first frame over ten milliseconds.
        QColor opaque = layer;
        opaque.setAlpha(255);
        QImage mask(size(), QImage::Format_ARGB32_Premultiplied);
        p.setOpacity(layer.alphaF());
        // From the widest layer down to the bare shape at 0. A stroke of width 2i reaches i pixels
        // outwards, so with 10 steps a point 4 pixels outside lies under layers 10 to 4, seven of
        // 11, and the shadow fades with distance.
        for (int i = steps; i >= 0; --i) {
            mask.fill(Qt::transparent);
            QPainter m(&mask);
            m.setRenderHint(QPainter::Antialiasing);
            if (i > 0) {
                QPainterPathStroker stroker;
                stroker.setWidth(2.0 * i);
                stroker.setJoinStyle(Qt::RoundJoin);
                m.fillPath(stroker.createStroke(shape), opaque);
            }
            m.fillPath(shape, opaque);
            // Painting on the mask has to be finished before the mask is drawn into the image.
            m.end();
            p.drawImage(0, 0, mask);
        }
        p.end();
        shadow_ = QPixmap::fromImage(image);
    }
    QPainter painter(this);
    // The shadow's own drop is added here, not in the image. The opaque body is then filled over
    // it, so the shadow shows just outside the shape.
    painter.drawPixmap(QPointF(0, shadow.y + slideOffset()), shadow_);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(capsuleShadowShape(geometry_, model_.arrowDirection()).translated(0, slideOffset()),
                     capsuleGround(look));
}

void ActionCapsuleView::paintGround(QPainter& painter, const CapsuleLook& look) {
    // The window is cut to the body: the antialiased edges of bar and arrow are drawn over the
    // ground, which covers every pixel of the cut.
    painter.setClipRegion(FloatingPanelWindow::bodyRegion(
        capsuleShadowShape(geometry_, model_.arrowDirection()).translated(0, slideOffset())));
    // Fills the whole rectangle and leaves the shape to the clip, so pixels on the edge get the
    // full ground colour instead of a partly transparent one.
    painter.fillRect(rect(), capsuleGround(look));
}

}  // namespace glimmet
