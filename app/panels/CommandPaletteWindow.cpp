#include "app/panels/CommandPaletteWindow.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QPixmap>
#include <QSurfaceFormat>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "app/panels/FloatingPanelWindow.h"

namespace glimmet {

CommandPaletteWindow::CommandPaletteWindow(QuickPaletteViewModel& model, const ScreenList& screens,
                                           FloatingWindowSupport* windowSupport,
                                           QuickPaletteRootView::SelectItem onSelectItem,
                                           std::function<void()> onClose)
    : QWidget(nullptr,
              Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::BypassWindowManagerHint),
      screens_(screens),
      windowSupport_(windowSupport),
      rootView_(model, std::move(onSelectItem), std::move(onClose), this),
      mappedRefresh_(*this, [this] {
          if (windowSupport_ != nullptr) {
              const double ratio = devicePixelRatioF();
              windowSupport_->resizeAfterMap(static_cast<std::uint64_t>(winId()),
                                             static_cast<int>(std::lround(width() * ratio)),
                                             static_cast<int>(std::lround(height() * ratio)));
          }
      }) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11NetWmWindowTypeUtility, false);
    setObjectName("GlimmetCommandPalette");
    setWindowTitle("Glimmet");
    resize(564, 446);
    rootView_.move(0, 0);
    rootView_.searchField().installEventFilter(this);
    installEventFilter(this);
}

CommandPaletteWindow::~CommandPaletteWindow() {
    releasePicture();
    rootView_.searchField().removeEventFilter(this);
}

void CommandPaletteWindow::setFrame(const SelectionRect& frame) {
    frame_ = frame;
    // Our frames grow upwards from the primary screen's bottom; Qt's grow downwards.
    const SelectionRect qt = flippedRect(frame, screens_.primaryScreenHeight());
    const QRect geometry(static_cast<int>(std::lround(qt.x)), static_cast<int>(std::lround(qt.y)),
                         static_cast<int>(std::lround(qt.width)), static_cast<int>(std::lround(qt.height)));
    if (this->geometry() != geometry) {
        setGeometry(geometry);
    }
}

void CommandPaletteWindow::setCompositing(bool compositing) {
    // See-through only under a compositor: without one the window is cut to the panel's shape,
    // and a window of 32 bits a pixel would only be slower to fill. The native window is made
    // again, with the other visual, before it next shows.
    if (testAttribute(Qt::WA_TranslucentBackground) != compositing) {
        setAttribute(Qt::WA_TranslucentBackground, compositing);
        setAttribute(Qt::WA_NoSystemBackground, compositing);
        // The toolkit reads the window's format when it makes the native window again; clearing
        // the attribute alone leaves the alpha channel asked for.
        if (QWindow* const native = windowHandle()) {
            QSurfaceFormat format = native->requestedFormat();
            format.setAlphaBufferSize(compositing ? 8 : -1);
            native->setFormat(format);
            // A compositor that came replaces the window as well: it judged the old one's shadow.
            // A window not made yet is made as it is now, when first drawn; replacing that one too
            // would cost the palette's next showing a window made and prepared again (the first
            // showing of each palette built after a quiet while, on a desktop without a compositor).
            if (native->handle() != nullptr) {
                mappedRefresh_.renewBeforeNextShowing();
            }
        }
    }
    rootView_.setCompositing(compositing);
    if (compositing) {
        clearMask();
    } else {
        setMask(FloatingPanelWindow::bodyRegion(QuickPaletteRootView::bodyShape()));
    }
}

void CommandPaletteWindow::followCompositor(const CompositorMonitor& monitor) {
    connect(&monitor, &CompositorMonitor::changed, this,
            [this, &monitor] { setCompositing(monitor.isCompositing()); });
    setCompositing(monitor.isCompositing());
}

void CommandPaletteWindow::setAlpha(double alpha) {
    setWindowOpacity(alpha);
}

void CommandPaletteWindow::prepareNativeWindow() {
    if (!prepared_) {
        prepared_ = true;
        if (windowSupport_ != nullptr) {
            windowSupport_->prepareFloatingWindow(static_cast<std::uint64_t>(winId()));
            // Its margins hold the shadow it draws itself: a compositor casting its own leaves it.
            const QRectF body = QuickPaletteRootView::bodyShape().boundingRect();
            const double ratio = devicePixelRatioF();
            windowSupport_->setOwnShadowMargins(
                static_cast<std::uint64_t>(winId()),
                {static_cast<int>(std::floor(std::max(0.0, body.left()) * ratio)),
                 static_cast<int>(std::floor(std::max(0.0, width() - body.right()) * ratio)),
                 static_cast<int>(std::floor(std::max(0.0, body.top()) * ratio)),
                 static_cast<int>(std::floor(std::max(0.0, height() - body.bottom()) * ratio))});
        }
    }
}

void CommandPaletteWindow::drawUnseen() {
    prepareNativeWindow();
    const double dpr = devicePixelRatioF();
    QPixmap canvas(
        QSize(static_cast<int>(std::ceil(width() * dpr)), static_cast<int>(std::ceil(height() * dpr))));
    canvas.setDevicePixelRatio(dpr);
    canvas.fill(Qt::transparent);
    render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren);
}

void CommandPaletteWindow::makeKeyAndOrderFront() {
    if (mappedRefresh_.renewIfDue()) {
        prepared_ = false;
    }
    prepareNativeWindow();
    if (QWidget::isVisible()) {
        show();
    } else {
        mapWithPicture();
    }
    raise();
    if (windowSupport_ != nullptr) {
        // The window takes the keyboard with the time of the key that opened it. The toolkit's own
        // activation would use the last time its connection saw, and wait for the server.
        windowSupport_->activateWindow(static_cast<std::uint64_t>(winId()), activationTime_);
    } else {
        activateWindow();
    }
    activationTime_ = 0;
    rootView_.searchField().setFocus(Qt::ActiveWindowFocusReason);
}

bool CommandPaletteWindow::keepsKeyboardFocus() {
    return windowSupport_ != nullptr && QWidget::isVisible() &&
           windowSupport_->hasInputFocus(static_cast<std::uint64_t>(winId()));
}

void CommandPaletteWindow::mapWithPicture() {
    if (windowSupport_ == nullptr) {
        show();
        return;
    }
    // The native window takes the widget's place and size before the picture is made for it.
    if (QWindow* const native = windowHandle(); native != nullptr && native->geometry() != geometry()) {
        native->setGeometry(geometry());
    }
    const double ratio = devicePixelRatioF();
    // Rounded as the toolkit sizes the native window.
    QImage picture(QSize(static_cast<int>(std::lround(width() * ratio)),
                         static_cast<int>(std::lround(height() * ratio))),
                   QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    // Cut to the panel without a compositor: drawn inside the cut, placed by its bounds.
    const QRegion drawn = mask().isEmpty() ? QRegion(rect()) : mask() & rect();
    // The field takes the keyboard right after the map. Drawn with its caret as focused, the picture
    // is what the focus's own repaint draws again, so the first frame is the settled one.
    // It keeps that look until the focus comes (the toolkit's first paint draws the same) or the
    // window goes.
    if (QLineEdit& field = rootView_.searchField(); !field.hasFocus()) {
        QFocusEvent focusIn(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&field, &focusIn);
        focusDrawnAhead_ = true;
    }
    render(&picture, drawn.boundingRect().topLeft(), drawn, QWidget::DrawChildren);
    pictureHeld_ = true;
    windowSupport_->mapWithFirstFrame(static_cast<std::uint64_t>(winId()),
                                      {.width = picture.width(),
                                       .height = picture.height(),
                                       .stride = static_cast<int>(picture.bytesPerLine() / 4),
                                       .pixels = reinterpret_cast<const std::uint32_t*>(picture.constBits())},
                                      [this] { show(); });
    // Told of the exposure by the native window.
    if (QWindow* const native = windowHandle()) {
        native->removeEventFilter(this);
        native->installEventFilter(this);
    }
}

void CommandPaletteWindow::releasePicture() {
    if (pictureHeld_) {
        pictureHeld_ = false;
        if (QWindow* const native = windowHandle()) {
            native->removeEventFilter(this);
        }
        windowSupport_->releaseFirstFrame(static_cast<std::uint64_t>(winId()));
    }
}

void CommandPaletteWindow::orderOut() {
    releasePicture();
    if (QLineEdit& field = rootView_.searchField(); focusDrawnAhead_ && !field.hasFocus()) {
        // The window's reason keeps the field's selection, as a real loss of the window's focus does.
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QCoreApplication::sendEvent(&field, &focusOut);
    }
    focusDrawnAhead_ = false;
    if (QWidget::isVisible()) {
        hide();
    }
}

PaletteKeyPress CommandPaletteWindow::keyPress(const QKeyEvent& event, bool composing) {
    using Key = PaletteKeyPress::Key;
    PaletteKeyPress press;
    switch (event.key()) {
        case Qt::Key_Down:
            press.key = Key::downArrow;
            break;
        case Qt::Key_Up:
            press.key = Key::upArrow;
            break;
        case Qt::Key_Escape:
            press.key = Key::escape;
            break;
        case Qt::Key_P:
            press.key = Key::p;
            break;
        case Qt::Key_N:
            press.key = Key::n;
            break;
        case Qt::Key_Return:
            press.key = Key::returnKey;
            break;
        case Qt::Key_Enter:
            press.key = Key::keypadEnter;
            break;
        default:
            press.key = Key::other;
            break;
    }
    // The key's own text: Ctrl+5 reads "5" whatever control character the chord types.
    if (event.key() >= Qt::Key_Space && event.key() <= Qt::Key_AsciiTilde) {
        press.characters = std::string(1, static_cast<char>(QChar(event.key()).toLower().toLatin1()));
    } else {
        press.characters = event.text().toStdString();
    }
    const Qt::KeyboardModifiers held = event.modifiers();
    press.shift = held.testFlag(Qt::ShiftModifier);
    press.alt = held.testFlag(Qt::AltModifier);
    press.ctrl = held.testFlag(Qt::ControlModifier);
    press.super = held.testFlag(Qt::MetaModifier);
    press.composing = composing;
    return press;
}

bool CommandPaletteWindow::eventFilter(QObject* watched, QEvent* event) {
    if (pictureHeld_ && watched == windowHandle() && event->type() == QEvent::Expose &&
        windowHandle()->isExposed()) {
        // The display has put the picture in; what is exposed from now on the toolkit draws.
        releasePicture();
        return false;
    }
    if (event->type() == QEvent::InputMethod) {
        composing_ = !static_cast<QInputMethodEvent*>(event)->preeditString().isEmpty();
    } else if (event->type() == QEvent::KeyPress && keyHandler_) {
        if (keyHandler_(keyPress(*static_cast<QKeyEvent*>(event), composing_))) {
            return true;
        }
    } else if (event->type() == QEvent::ShortcutOverride && keyHandler_) {
        // Ctrl chords would otherwise be taken by the field's own shortcuts (Ctrl+N, Ctrl+P...).
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers().testFlag(Qt::ControlModifier)) {
            event->accept();
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool CommandPaletteWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowDeactivate && resignKeyHandler_ && QWidget::isVisible()) {
        const auto handler = resignKeyHandler_;
        handler();
    }
    return QWidget::event(event);
}

}  // namespace glimmet
