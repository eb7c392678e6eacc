/*
 * Puts together the labels, symbols, plates and buttons that pages are made of, and runs a view
 * that swaps out its whole content. The free functions add bare rows, columns or labels to a
 * layout, or give a label its font, colour or symbol later. Plates and row buttons carry a box
 * layout for their children and paint the rounded background themselves. RebuildingView turns
 * model and palette changes into a queued rebuildNow(), which takes a new body from the subclass's
 * build(), puts it in place of the old one with scroll positions and focus carried over, and ends
 * with rebuilt().
 */
#include "app/ui/SurfaceWidgets.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QTimer>
#include <cmath>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/ScrollPositions.h"

namespace glimmet {

QColor surfaceColor(const GlimmetTheme& theme, SurfaceColor color) {
    switch (color) {
        case SurfaceColor::tealBright:
            return theme.tealBright();
        case SurfaceColor::teal:
            return theme.teal();
        case SurfaceColor::tealInk:
            return theme.tealInk();
        case SurfaceColor::warning:
            return theme.warning();
        case SurfaceColor::subtle:
            return theme.subtle();
        case SurfaceColor::muted:
            return theme.muted();
        case SurfaceColor::inkStrong:
            return theme.inkStrong();
    }
    // Reached by a value with no case above, so plain ink is the default colour.
    return theme.ink();
}

QColor surfaceTextColor(const GlimmetTheme& theme, SurfaceColor color) {
    return color == SurfaceColor::warning ? theme.warningInk() : surfaceColor(theme, color);
}

QBoxLayout* addRow(QBoxLayout& layout, int spacing) {
    auto row = std::make_unique<QHBoxLayout>();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    // The pointer is read before release() empties the unique_ptr; from addLayout() on, the parent
    // layout owns the row and the caller just borrows it.
    QBoxLayout* raw = row.get();
    layout.addLayout(row.release());
    return raw;
}

QBoxLayout* addColumn(QBoxLayout& layout, int spacing) {
    auto column = std::make_unique<QVBoxLayout>();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    QBoxLayout* raw = column.get();
    layout.addLayout(column.release());
    return raw;
}

QLabel* addNamedLabel(QBoxLayout& layout, const QString& objectName, bool wraps) {
    auto* label = addTo<QLabel>(layout);
    label->setObjectName(objectName);
    label->setWordWrap(wraps);
    return label;
}

namespace {

void makePlainLabel(QLabel& label, bool wraps) {
    // QLabel guesses the format by default, so a text that happens to contain tags would be shown
    // as rich text; plain text shows it literally.
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(wraps);
    if (!wraps) {
        // A fixed vertical policy keeps spare height in a column from stretching a one-line label.
        // A wrapping label keeps its default policy, because its height depends on its width.
        label.setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
}

}  // namespace

QLabel* addPlainLabel(QBoxLayout& layout, const QString& objectName, bool wraps) {
    auto* label = addTo<QLabel>(layout);
    label->setObjectName(objectName);
    makePlainLabel(*label, wraps);
    return label;
}

QLabel* addSymbolLabel(QBoxLayout& layout, int side, const QString& objectName) {
    auto* label = addTo<QLabel>(layout);
    if (!objectName.isEmpty()) {
        label->setObjectName(objectName);
    }
    if (side > 0) {
        label->setFixedSize(side, side);
    }
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setLabelColor(QLabel& label, const QColor& color) {
    // Changing a copy of the label's own palette leaves its other colour roles as they were.
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

void setLabelLook(QLabel& label, const QFont& font, const QColor& color) {
    label.setFont(font);
    label.setStyleSheet(QStringLiteral("color: %1;").arg(styleSheetColor(color)));
}

void setLabelLook(QLabel& label, double points, QFont::Weight weight, const QColor& color, bool monospaced) {
    setLabelLook(
        label, monospaced ? glimmetMonospacedFont(points, weight) : glimmetSystemFont(points, weight), color);
}

void setLabelSymbol(QLabel& label, std::string_view name, double points, SymbolWeight weight,
                    const QColor& color) {
    label.setPixmap(SymbolIcons::pixmap(name, weight, points, color, label.devicePixelRatioF()));
    // A string_view need not end in a null character, so the length is passed along.
    label.setProperty("symbol", QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
}

SurfaceLabel::SurfaceLabel(const QString& text, double points, QFont::Weight weight, QColor color,
                           bool monospaced, bool wraps)
    : QLabel(text) {
    setFont(monospaced ? glimmetMonospacedFont(points, weight) : glimmetSystemFont(points, weight));
    makePlainLabel(*this, wraps);
    // Inside a button a label would draw in the inherited ButtonText role; the colour given wins.
    setForegroundRole(QPalette::WindowText);
    setColor(color);
}

void SurfaceLabel::setColor(const QColor& color) {
    setLabelColor(*this, color);
}

void keepLineHeight(QLabel& label) {
    // The height is taken from the font set at this moment, so call this after the font is final
    // and again if it changes.
    label.setFixedHeight(QFontMetrics(label.font()).height());
}

SurfaceSymbol::SurfaceSymbol(std::string_view name, double points, SymbolWeight weight, QColor color,
                             int frame) {
    setLabelSymbol(*this, name, points, weight, color);
    setAlignment(Qt::AlignCenter);
    // Without a frame the square is the symbol's size rounded up, so 12.5 points give a side of 13
    // and nothing is cut off; a positive frame is used as it is, with the symbol centred in it.
    const int side = frame > 0 ? frame : static_cast<int>(std::ceil(points));
    setFixedSize(side, side);
}

SurfacePlate::SurfacePlate(QColor fill, QColor border, double radius, double borderWidth, QWidget* parent)
    : QWidget(parent),
      layout_(QBoxLayout::LeftToRight, this),
      fill_(fill),
      border_(border),
      radius_(radius),
      borderWidth_(borderWidth) {
    layout_.setContentsMargins(0, 0, 0, 0);
}

void SurfacePlate::setColors(QColor fill, QColor border) {
    fill_ = fill;
    border_ = border;
    update();
}

void SurfacePlate::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()), radius_);
    painter.fillPath(shape, fill_);
    // A fully transparent border or a width of 0 means a plate without an outline, so the stroke
    // is skipped.
    if (border_.alpha() > 0 && borderWidth_ > 0) {
        strokeInside(painter, shape, border_, borderWidth_);
    }
}

SurfaceRowButton::SurfaceRowButton(double radius, LookFor look, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent),
      layout_(QBoxLayout::LeftToRight, this),
      radius_(radius),
      look_(std::move(look)) {
    layout_.setContentsMargins(0, 0, 0, 0);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty std::function throws when called, so a button made without an action ignores
        // its click here.
        if (action) {
            action();
        }
    });
}

void SurfaceRowButton::paintEvent(QPaintEvent*) {
    // The look is asked for afresh on each paint, so a change of selection needs no setter, just
    // an update(). Without a look function both colours are default, invalid ones.
    const Look look = look_ ? look_(hovered_) : Look{};
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()), radius_);
    painter.fillPath(shape, look.fill);
    if (look.border.alpha() > 0) {
        strokeInside(painter, shape, look.border, 1);
    }
}

void SurfaceRowButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    // The flag changes before the callback runs, so a handler that reads isHovered() sees the same
    // state as its argument.
    hovered_ = true;
    if (onHoverChanged) {
        onHoverChanged(true);
    }
    update();
}

void SurfaceRowButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    if (onHoverChanged) {
        onHoverChanged(hovered_);
    }
}

void SurfaceRowButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    hovered_ = false;
    if (onHoverChanged) {
        onHoverChanged(false);
    }
    update();
}

RebuildingView::RebuildingView(QWidget* parent) : QWidget(parent), layout_(this) {
    layout_.setContentsMargins(0, 0, 0, 0);
    layout_.setSpacing(0);
}

// The body is held by body_ and is also a Qt child of the view. Members are destroyed before the
// QWidget base, so body_ deletes the body first, which takes it off the child list, and the base
// does not delete it again.
RebuildingView::~RebuildingView() = default;

void RebuildingView::scheduleRebuild() {
    if (pending_) {
        return;
    }
    pending_ = true;
    // The view is the timer's context object, so a view destroyed before the next turn gets no
    // call. If rebuildNow() ran directly in the meantime, pending_ is already false and the queued
    // call does nothing.
    QTimer::singleShot(0, this, [this] {
        if (pending_) {
            rebuildNow();
        }
    });
}

void RebuildingView::rebuildNow() {
    // Cleared before build(), so a change reported while the new body is being made queues another
    // rebuild instead of being swallowed.
    pending_ = false;
    // A view built anew stays where the user scrolled it.
    const ScrollPositions positions = ScrollPositions::of(body_.get());
    // Built while the old body is still in place, so an exception from build() leaves the view
    // showing what it had.
    std::unique_ptr<QWidget> next = build();
    // Hiding the focused widget would pass the focus down the window's chain (to the sidebar, and
    // a scroll area would scroll to it): the view holds it meanwhile, then the widget of the same
    // name in the new body takes it. The window's own focus widget, which it gives the keyboard to
    // when it is activated: a window shown but not yet active has no application focus widget.
    QWidget* const focused = window()->focusWidget();
    const bool keepsFocus = body_ && focused != nullptr && body_->isAncestorOf(focused);
    const QString focusedName = keepsFocus ? focused->objectName() : QString();
    if (keepsFocus) {
        setFocus(Qt::OtherFocusReason);
    }
    if (body_) {
        layout_.removeWidget(body_.get());
        body_->hide();
        // Out of the tree at once, deleted later: it may hold the button whose click led here.
        body_->setParent(nullptr);
        // The view gives up ownership here; the event loop deletes the old body once the handlers
        // now running inside it have returned.
        body_.release()->deleteLater();
    }
    body_ = std::move(next);
    if (body_) {
        layout_.addWidget(body_.get());
        // Shown now rather than on the next turn, so the view is measured with its new body.
        body_->show();
        positions.restoreIn(*body_);
        // A widget without an object name can't be matched to a successor, so the focus then stays
        // on the view itself.
        if (keepsFocus && !focusedName.isEmpty()) {
            if (QWidget* again = body_->findChild<QWidget*>(focusedName); again != nullptr) {
                again->setFocus(Qt::OtherFocusReason);
            }
        }
    }
    // Called even when build() returned null, so an override must allow for body() being null.
    rebuilt();
}

void RebuildingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Colours are fixed when a body is built, so a new palette needs a new body. The rebuild is
    // queued, which folds several palette events in one turn into a single one.
    if (event->type() == QEvent::PaletteChange) {
        scheduleRebuild();
    }
}

QColor colorWithAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString styleSheetColor(const QColor& color) {
    // All four channels are written as integers: QColor(255, 0, 0, 128) gives "rgba(255,0,0,128)".
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

}  // namespace glimmet
