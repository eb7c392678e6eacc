#include "app/panels/FloatingPanelWindow.h"

#include <QVariantAnimation>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/ui/PaintedRegion.h"

namespace glimmet {

std::unique_ptr<QWidget> FloatingPanelWindow::makeWindow(const char* objectName) {
    auto window =
        std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                               Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->setFocusPolicy(Qt::NoFocus);
    window->setObjectName(objectName);
    window->setWindowTitle("Glimmet");
    return window;
}

QRegion FloatingPanelWindow::bodyRegion(const QPainterPath& body) {
    return paintedRegion(body);
}

FloatingPanelWindow::FloatingPanelWindow(QWidget& window, const ScreenList& screens,
                                         FloatingWindowSupport* windowSupport)
    : window_(window),
      // Its fade-in writes the opacity again, but on a busy machine all of it can come before the
      // compositor handled the map.
      mappedRefresh_(std::make_unique<MappedWindowRefresh>(
          window,
          [this] {
              if (windowSupport_ != nullptr) {
                  const double ratio = window_.devicePixelRatioF();
                  windowSupport_->resizeAfterMap(static_cast<std::uint64_t>(window_.winId()),
                                                 static_cast<int>(std::lround(window_.width() * ratio)),
                                                 static_cast<int>(std::lround(window_.height() * ratio)));
              }
          })),
      screens_(screens),
      windowSupport_(windowSupport) {}

FloatingPanelWindow::~FloatingPanelWindow() = default;

void FloatingPanelWindow::setContent(QWidget& content, std::function<double()> presentationProgress) {
    content_ = &content;
    presentationProgress_ = std::move(presentationProgress);
}

void FloatingPanelWindow::setBodyShape(std::function<QPainterPath()> bodyShape) {
    bodyShape_ = std::move(bodyShape);
    refreshShape();
}

void FloatingPanelWindow::setCompositing(bool compositing) {
    if (compositing != compositing_) {
        compositing_ = compositing;
        refreshShape();
        if (compositing) {
            mappedRefresh_->renewBeforeNextShowing();
        }
    }
}

void FloatingPanelWindow::refreshShape() {
    refreshShadowMargins();
    if (compositing_ || !bodyShape_) {
        if (!shape_.isEmpty()) {
            shape_ = QRegion();
            window_.clearMask();
        }
        return;
    }
    QRegion shape = bodyRegion(bodyShape_());
    if (shape.isEmpty()) {
        // An empty mask would mean no mask at all: a window with nothing to show keeps one pixel.
        shape = QRegion(0, 0, 1, 1);
    }
    if (shape != shape_) {
        shape_ = shape;
        window_.setMask(shape_);
    }
}

void FloatingPanelWindow::refreshShadowMargins() {
    if (!prepared_ || windowSupport_ == nullptr || !bodyShape_) {
        return;
    }
    const QRectF body = bodyShape_().boundingRect();
    if (body.isEmpty()) {
        return;
    }
    // Whole pixels of the display that lie wholly outside the body.
    const double ratio = window_.devicePixelRatioF();
    const WindowShadowMargins margins{
        static_cast<int>(std::floor(std::max(0.0, body.left()) * ratio)),
        static_cast<int>(std::floor(std::max(0.0, window_.width() - body.right()) * ratio)),
        static_cast<int>(std::floor(std::max(0.0, body.top()) * ratio)),
        static_cast<int>(std::floor(std::max(0.0, window_.height() - body.bottom()) * ratio))};
    if (margins != shadowMargins_) {
        shadowMargins_ = margins;
        windowSupport_->setOwnShadowMargins(static_cast<std::uint64_t>(window_.winId()), margins);
    }
}

bool FloatingPanelWindow::isVisible() const {
    return window_.isVisible();
}

void FloatingPanelWindow::setFrame(const SelectionRect& frame) {
    frame_ = frame;
    // Our frames grow upwards from the primary screen's bottom; Qt's grow downwards.
    const SelectionRect qt = flippedRect(frame, screens_.primaryScreenHeight());
    const QRect geometry(static_cast<int>(std::lround(qt.x)), static_cast<int>(std::lround(qt.y)),
                         static_cast<int>(std::lround(qt.width)), static_cast<int>(std::lround(qt.height)));
    if (window_.geometry() != geometry) {
        window_.setGeometry(geometry);
    }
    if (content_ != nullptr && content_->geometry() != QRect(QPoint(0, 0), geometry.size())) {
        content_->setGeometry(QRect(QPoint(0, 0), geometry.size()));
    }
    refreshShape();
}

void FloatingPanelWindow::applyOpacity() {
    const double opacity = alpha_ * fadeFactor_ * presentationProgress();
    if (window_.windowOpacity() != opacity) {
        window_.setWindowOpacity(opacity);
    }
}

void FloatingPanelWindow::setAlpha(double alpha) {
    fade_.reset();
    fadeFactor_ = 1;
    alpha_ = alpha;
    applyOpacity();
}

void FloatingPanelWindow::startFadeOut(double seconds) {
    // Only a look: the controller's own timer ends the dismissal. Needs a compositor.
    alpha_ = 0;
    fade_ = std::make_unique<QVariantAnimation>();
    fade_->setStartValue(1.0);
    fade_->setEndValue(0.0);
    fade_->setDuration(static_cast<int>(seconds * 1000));
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade_.get(), &QVariantAnimation::valueChanged, &window_, [this](const QVariant& value) {
        fadeFactor_ = value.toDouble();
        // The animated value, not the target alpha of 0.
        window_.setWindowOpacity(fadeFactor_ * presentationProgress());
    });
    fade_->start();
}

void FloatingPanelWindow::cancelFade() {
    fade_.reset();
    fadeFactor_ = 1;
    alpha_ = 1;
    applyOpacity();
}

void FloatingPanelWindow::setIgnoresMouseEvents(bool ignores) {
    if (ignores != ignoresMouse_) {
        ignoresMouse_ = ignores;
        window_.setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    }
}

void FloatingPanelWindow::prepareNativeWindow() {
    if (!prepared_) {
        prepared_ = true;
        if (windowSupport_ != nullptr) {
            windowSupport_->prepareFloatingWindow(static_cast<std::uint64_t>(window_.winId()));
            // Before the map: a compositor decides on a shadow as it hears of the window.
            shadowMargins_.reset();
            refreshShadowMargins();
        }
    }
}

void FloatingPanelWindow::orderFront() {
    if (mappedRefresh_->renewIfDue()) {
        prepared_ = false;
    }
    prepareNativeWindow();
    if (!window_.isVisible()) {
        map();
    }
    window_.raise();
}

void FloatingPanelWindow::map() {
    if (!drawsFirstFrame_ || windowSupport_ == nullptr) {
        window_.show();
        return;
    }
    // The display may map the native window before the toolkit's show, which would otherwise
    // give it the widget's place and size first.
    if (QWindow* const native = window_.windowHandle();
        native != nullptr && native->geometry() != window_.geometry()) {
        native->setGeometry(window_.geometry());
    }
    const QImage& picture = drawPicture();
    windowSupport_->mapWithFirstFrame(static_cast<std::uint64_t>(window_.winId()),
                                      {.width = picture.width(),
                                       .height = picture.height(),
                                       .stride = static_cast<int>(picture.bytesPerLine() / 4),
                                       .pixels = reinterpret_cast<const std::uint32_t*>(picture.constBits())},
                                      [this] { window_.show(); });
}

const QImage& FloatingPanelWindow::drawPicture() {
    const double ratio = window_.devicePixelRatioF();
    // Rounded as the toolkit sizes the native window.
    const QSize size(static_cast<int>(std::lround(window_.width() * ratio)),
                     static_cast<int>(std::lround(window_.height() * ratio)));
    if (picture_.size() != size) {
        picture_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    }
    picture_.setDevicePixelRatio(ratio);
    picture_.fill(Qt::transparent);
    // The toolkit clears a see-through window and draws the widgets without their background. A
    // window cut to a shape is drawn inside it, its drawing placed by the shape's bounds.
    const QRegion drawn = shape_.isEmpty() ? QRegion(window_.rect()) : shape_ & window_.rect();
    window_.render(&picture_, drawn.boundingRect().topLeft(), drawn, QWidget::DrawChildren);
    return picture_;
}

void FloatingPanelWindow::orderOut() {
    fade_.reset();
    if (window_.isVisible()) {
        window_.hide();
        // The window manager drops a withdrawn window's states: they are set again before the next
        // map. An override-redirect window has no manager to drop them, and setting them costs two
        // round trips before the showing, behind the drawing of the program just selected in.
        if (!window_.windowFlags().testFlag(Qt::BypassWindowManagerHint)) {
            prepared_ = false;
        }
    }
}

}  // namespace glimmet
