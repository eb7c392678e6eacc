#include "app/panels/CapsulePanel.h"

#include <QPixmap>
#include <cmath>

namespace glimmet {

CapsulePanel::CapsulePanel(ActionCapsuleViewModel& model, Scheduler& scheduler, const ScreenList& screens,
                           FloatingWindowSupport* windowSupport, CapsuleViewCallbacks callbacks)
    : interaction_(model, scheduler),
      window_(FloatingPanelWindow::makeWindow("GlimmetCapsule")),
      view_(std::make_unique<ActionCapsuleView>(model, interaction_, window_.get())),
      floating_(*window_, screens, windowSupport),
      frameNotifier_(*view_) {
    window_->setAttribute(Qt::WA_X11NetWmWindowTypeUtility, false);
    floating_.setContent(*view_, [this] { return view_->presentationProgress(); });
    interaction_.setOnAction(std::move(callbacks.onAction));
    interaction_.setOnLayoutChange(std::move(callbacks.onLayoutChange));
    view_->setDarkAppearance(window_->palette().color(QPalette::Window).lightness() < 128);
    QObject::connect(view_.get(), &ActionCapsuleView::presentationProgressChanged, window_.get(),
                     [this] { floating_.applyOpacity(); });
    floating_.applyOpacity();
}

CapsulePanel::~CapsulePanel() = default;

void CapsulePanel::followAppearance(const SystemAppearanceMonitor& monitor) {
    const auto apply = [this, &monitor] {
        setDarkAppearance(monitor.colorScheme() == SystemColorScheme::dark);
    };
    QObject::connect(&monitor, &SystemAppearanceMonitor::changed, window_.get(), apply);
    apply();
}

void CapsulePanel::drawUnseen() {
    floating_.prepareNativeWindow();
    const double dpr = window_->devicePixelRatioF();
    QPixmap canvas(QSize(static_cast<int>(std::ceil(window_->width() * dpr)),
                         static_cast<int>(std::ceil(window_->height() * dpr))));
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    window_->render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
}

PanelContentSize CapsulePanel::fittingContentSize() {
    const QSizeF size = view_->fittingSize();
    return {size.width(), size.height()};
}

}  // namespace glimmet
