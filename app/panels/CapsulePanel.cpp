#include "app/panels/CapsulePanel.h"

#include <QVariantAnimation>
#include <cmath>

namespace glimmet {

CapsulePanel::CapsulePanel(ActionCapsuleViewModel& model, Scheduler& scheduler, const ScreenList& screens,
                           FloatingWindowSupport* windowSupport, CapsuleViewCallbacks callbacks)
    : screens_(screens),
      windowSupport_(windowSupport),
      interaction_(model, scheduler),
      window_(std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint |
                                                     Qt::WindowStaysOnTopHint |
                                                     Qt::WindowDoesNotAcceptFocus)),
      view_(std::make_unique<ActionCapsuleView>(model, interaction_, window_.get())) {
    window_->setAttribute(Qt::WA_ShowWithoutActivating);
    window_->setAttribute(Qt::WA_TranslucentBackground);
    window_->setAttribute(Qt::WA_X11NetWmWindowTypeUtility, false);
    window_->setFocusPolicy(Qt::NoFocus);
    window_->setObjectName("GlimmetCapsule");
    window_->setWindowTitle("Glimmet");
    interaction_.setOnAction(std::move(callbacks.onAction));
    interaction_.setOnLayoutChange(std::move(callbacks.onLayoutChange));
    view_->setDarkAppearance(window_->palette().color(QPalette::Window).lightness() < 128);
    QObject::connect(view_.get(), &ActionCapsuleView::presentationProgressChanged, window_.get(),
                     [this] { applyOpacity(); });
    applyOpacity();
}

CapsulePanel::~CapsulePanel() = default;

void CapsulePanel::followAppearance(const SystemAppearanceMonitor& monitor) {
    const auto apply = [this, &monitor] {
        setDarkAppearance(monitor.colorScheme() == SystemColorScheme::dark);
    };
    QObject::connect(&monitor, &SystemAppearanceMonitor::changed, window_.get(), apply);
    apply();
}

bool CapsulePanel::isVisible() const {
    return window_->isVisible();
}

void CapsulePanel::setFrame(const SelectionRect& frame) {
    frame_ = frame;
    // Our frames grow upwards from the primary screen's bottom; Qt's grow downwards.
    const SelectionRect qt = flippedRect(frame, screens_.primaryScreenHeight());
    const QRect geometry(static_cast<int>(std::lround(qt.x)), static_cast<int>(std::lround(qt.y)),
                         static_cast<int>(std::lround(qt.width)), static_cast<int>(std::lround(qt.height)));
    if (window_->geometry() != geometry) {
        window_->setGeometry(geometry);
    }
    if (view_->geometry() != QRect(QPoint(0, 0), geometry.size())) {
        view_->setGeometry(QRect(QPoint(0, 0), geometry.size()));
    }
}

void CapsulePanel::applyOpacity() {
    const double opacity = alpha_ * fadeFactor_ * view_->presentationProgress();
    if (window_->windowOpacity() != opacity) {
        window_->setWindowOpacity(opacity);
    }
}

void CapsulePanel::setAlpha(double alpha) {
    fade_.reset();
    fadeFactor_ = 1;
    alpha_ = alpha;
    applyOpacity();
}

void CapsulePanel::startFadeOut(double seconds) {
    // Only a look: the controller's own timer ends the dismissal.
    alpha_ = 0;
    fade_ = std::make_unique<QVariantAnimation>();
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setDuration(static_cast<int>(seconds * 1000));
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade_.get(), &QVariantAnimation::valueChanged, window_.get(),
                     [this](const QVariant& value) {
                         fadeFactor_ = value.toDouble();
                         // The animated value, not the target alpha of 0.
                         const double opacity = fadeFactor_ * view_->presentationProgress();
                         window_->setWindowOpacity(opacity);
                     });
    fade_->start();
}

void CapsulePanel::cancelFade() {
    fade_.reset();
    fadeFactor_ = 1;
    alpha_ = 1;
    applyOpacity();
}

void CapsulePanel::setIgnoresMouseEvents(bool ignores) {
    if (ignores != ignoresMouse_) {
        ignoresMouse_ = ignores;
        window_->setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    }
}

void CapsulePanel::orderFront() {
    if (!prepared_) {
        prepared_ = true;
        if (windowSupport_ != nullptr) {
            windowSupport_->prepareFloatingWindow(static_cast<std::uint64_t>(window_->winId()));
        }
    }
    if (!window_->isVisible()) {
        window_->show();
    }
    window_->raise();
}

void CapsulePanel::orderOut() {
    fade_.reset();
    if (window_->isVisible()) {
        window_->hide();
    }
}

PanelContentSize CapsulePanel::fittingContentSize() {
    const QSizeF size = view_->fittingSize();
    return {size.width(), size.height()};
}

}  // namespace glimmet
