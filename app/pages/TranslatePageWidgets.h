#pragma once

#include <QAbstractButton>
#include <QComboBox>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <functional>
#include <memory>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetCard.h"

// The translate page's own widgets: its background, the engine cards with their hover ring, and
// the language menu.
namespace glimmet {

// A flat page background.
class TranslateCanvas final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }
};

// One engine card: the whole card is the button; a ring shows the hovered card that is not chosen.
class TranslateEngineCard final : public QAbstractButton {
  public:
    TranslateEngineCard(bool selected, std::function<void(bool inside)> onHover)
        : onHover_(std::move(onHover)), layout_(this) {
        layout_.setContentsMargins(0, 0, 0, 0);
        // Labels inside take their own text colour, not the button's.
        setBackgroundRole(QPalette::Window);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        card_ = std::make_unique<GlimmetCard>(selected, 14, 12).release();
        card_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout_.addWidget(card_);
    }
    GlimmetCard& card() { return *card_; }
    QSize sizeHint() const override { return layout_.sizeHint(); }
    QSize minimumSizeHint() const override { return layout_.minimumSize(); }

  protected:
    void paintEvent(QPaintEvent*) override {}
    void enterEvent(QEnterEvent*) override { onHover_(true); }
    void leaveEvent(QEvent*) override { onHover_(false); }

  private:
    std::function<void(bool)> onHover_;
    QHBoxLayout layout_;
    GlimmetCard* card_ = nullptr;
};

// Drawn over an engine card's own drawing: the hover ring.
class TranslateEngineRing final : public QWidget {
  public:
    TranslateEngineRing(QWidget& over, QColor color) : QWidget(&over), color_(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(over.rect());
        raise();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_);
        pen.setWidthF(1);
        painter.setPen(pen);
        // The card draws inside an 8-px shadow margin.
        painter.drawRoundedRect(QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5), 12, 12);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
            if (parentWidget() != nullptr) {
                setGeometry(parentWidget()->rect());
            }
        }
        return QWidget::event(e);
    }

  private:
    QColor color_;
};

// Keeps the ring as large as its card.
class TranslateRingFollower final : public QObject {
  public:
    TranslateRingFollower(QWidget& card, QWidget& ring) : QObject(&card), ring_(ring) {
        card.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) {
            ring_.setGeometry(static_cast<QWidget*>(watched)->rect());
        }
        return false;
    }

  private:
    QWidget& ring_;
};

// A language menu whose arrow is drawn in the theme's colour.
class TranslateLanguageMenu final : public QComboBox {
  public:
    explicit TranslateLanguageMenu(QColor arrow) : arrow_(arrow) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(arrow_);
        pen.setWidthF(1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre(width() - 14.0, height() / 2.0);
        painter.drawPolyline(
            QPolygonF{centre + QPointF(-4, -2), centre + QPointF(0, 2), centre + QPointF(4, -2)});
    }

  private:
    QColor arrow_;
};

}  // namespace glimmet
