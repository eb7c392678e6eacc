#include "app/panels/CapsulePanel.h"

namespace glimmet {

CapsulePanel::CapsulePanel(ActionCapsuleViewModel& model, Scheduler& scheduler, const ScreenList& screens,
                           FloatingWindowSupport* windowSupport, CapsuleViewCallbacks callbacks)
    : FloatingPanel("GlimmetCapsule", screens, windowSupport),
      interaction_(model, scheduler),
      view_(std::make_unique<ActionCapsuleView>(model, interaction_, &window())),
      frameNotifier_(*view_) {
    window().setAttribute(Qt::WA_X11NetWmWindowTypeUtility, false);
    // Shown at once, without a round through the window manager (which would frame it, read its
    // hints and map it on its own turn, many requests each waiting behind other work on a busy
    // machine): the capsule never takes the focus and places itself.
    window().setWindowFlag(Qt::BypassWindowManagerHint);
    floating().setContent(*view_, [this] { return view_->presentationProgress(); });
    interaction_.setOnAction(std::move(callbacks.onAction));
    interaction_.setOnLayoutChange(std::move(callbacks.onLayoutChange));
    view_->setDarkAppearance(window().palette().color(QPalette::Window).lightness() < 128);
    QObject::connect(view_.get(), &ActionCapsuleView::presentationProgressChanged, &window(),
                     [this] { floating().applyOpacity(); });
    floating().setBodyShape([this] { return view_->bodyShape(); });
    QObject::connect(view_.get(), &ActionCapsuleView::bodyShapeChanged, &window(),
                     [this] { floating().refreshShape(); });
    floating().applyOpacity();
    // On screen as it is drawn at the map, not a loop's turn and a paint later.
    floating().drawFirstFrameAtMap();
}

CapsulePanel::~CapsulePanel() = default;

void CapsulePanel::followAppearance(const ProgramColorScheme& scheme) {
    const auto apply = [this, &scheme] { setDarkAppearance(scheme.isDark()); };
    QObject::connect(&scheme, &ProgramColorScheme::changed, &window(), apply);
    apply();
}

void CapsulePanel::orderFront() {
    view_->fittingSize();
    FloatingPanel::orderFront();
}

void CapsulePanel::drawUnseen() {
    floating().prepareNativeWindow();
    // As each showing draws its first frame.
    floating().drawPicture();
}

PanelContentSize CapsulePanel::fittingContentSize() {
    const QSizeF size = view_->fittingSize();
    return {size.width(), size.height()};
}

}  // namespace glimmet
