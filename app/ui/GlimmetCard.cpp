/*
 * Lays out one owned content widget inside a rounded surface that is drawn smaller than the widget
 * itself. The layout margins are the padding plus the room around the drawn card, and painting
 * insets the card by the same room, so the content keeps its distance from the drawn edge when the
 * room changes. Selection affects only the painting, not the layout.
 */
#include "app/ui/GlimmetCard.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetPainting.h"

namespace glimmet {
namespace {

constexpr double cardSelectedBorder = 1.4;
constexpr double cardBorder = 1.0;
constexpr double cardShadowRadius = 6;
constexpr double cardShadowY = 2;
// The shadow of a selected card falls outside it; the layout keeps this much room around the
// drawn card so it is never clipped.
constexpr int cardShadowRoom = GlimmetCard::shadowRoom;

}  // namespace

// Layout margins are whole numbers, so the padding is rounded to the nearest one, 12.5 becoming
// 13.
GlimmetCard::GlimmetCard(bool selected, double padding, double cornerRadius, QWidget* parent)
    : QWidget(parent),
      selected_(selected),
      cornerRadius_(cornerRadius),
      inset_(static_cast<int>(std::lround(padding))),
      horizontalRoom_(cardShadowRoom),
      verticalRoom_(cardShadowRoom),
      layout_(this) {
    applyRoom();
    layout_.setSpacing(0);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Members are destroyed before the QWidget base, content first and then layout. Each leaves the
// card's child list as it goes, so the base does not delete it again.
GlimmetCard::~GlimmetCard() = default;

void GlimmetCard::setContent(std::unique_ptr<QWidget> content) {
    // The old widget leaves the layout before the assignment below destroys it. A null content
    // leaves the card empty.
    if (content_) {
        layout_.removeWidget(content_.get());
    }
    content_ = std::move(content);
    if (content_) {
        layout_.addWidget(content_.get());
    }
}

QVBoxLayout& GlimmetCard::setColumnContent(int spacing) {
    auto body = std::make_unique<QWidget>();
    // The body owns the column through the parent given here, so the pointer is released at once.
    // The returned reference is valid until the content is replaced.
    QVBoxLayout& column = *std::make_unique<QVBoxLayout>(body.get()).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(spacing);
    setContent(std::move(body));
    return column;
}

void GlimmetCard::setVerticalRoom(int room) {
    // Values outside 0 to 8 are pulled to the nearest end, so 12 becomes 8.
    verticalRoom_ = std::clamp(room, 0, cardShadowRoom);
    applyRoom();
}

void GlimmetCard::setHorizontalRoom(int room) {
    horizontalRoom_ = std::clamp(room, 0, cardShadowRoom);
    applyRoom();
}

void GlimmetCard::applyRoom() {
    // With padding 16 and room 8 the margin is 24; with the room at 0 it is 16.
    layout_.setContentsMargins(inset_ + horizontalRoom_, inset_ + verticalRoom_, inset_ + horizontalRoom_,
                               inset_ + verticalRoom_);
    update();
}

void GlimmetCard::setSelected(bool selected) {
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

void GlimmetCard::paintEvent(QPaintEvent*) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card =
        QRectF(rect()).adjusted(horizontalRoom_, verticalRoom_, -horizontalRoom_, -verticalRoom_);
    const QPainterPath shape = roundedPath(card, cornerRadius_);
    // The shadow goes first so the surface fill covers the part beneath the card.
    if (selected_) {
        paintSoftShadow(painter, shape, withOpacity(theme.tealBright(), theme.isDark() ? 0.16 : 0.10),
                        cardShadowRadius, QPointF(0, cardShadowY));
    }
    painter.fillPath(shape, theme.surface());
    strokeInside(painter, shape, selected_ ? theme.tealBright() : theme.line(),
                 selected_ ? cardSelectedBorder : cardBorder);
}

}  // namespace glimmet
