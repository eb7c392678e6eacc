/*
 * Small helpers for the translate page's cards: they make colours and strings, give a widget a
 * layout without margins, and set up a card with its content stack.
 */
#include "app/pages/TranslatePageStyle.h"

#include <memory>

#include "app/ui/GlimmetCard.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {

QColor translateRgb(int r, int g, int b, double alpha) {
    QColor color(r, g, b);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

QString translateString(std::string_view text) {
    // The length is passed on, so the view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QBoxLayout& translateFill(QWidget& widget, QBoxLayout::Direction direction, int spacing) {
    // A layout built with a widget as parent is installed on it and owned by it, so releasing the
    // pointer leaks nothing. The widget must not have a layout yet.
    QBoxLayout& layout = *std::make_unique<QBoxLayout>(direction, &widget).release();
    layout.setContentsMargins(0, 0, 0, 0);
    layout.setSpacing(spacing);
    return layout;
}

QBoxLayout& addTranslateCard(QBoxLayout& column, const char* name, int spacing, GlimmetCard*& card) {
    card = addTo<GlimmetCard>(column, false, 16, 12);
    card->setObjectName(QString::fromLatin1(name));
    auto body = std::make_unique<QWidget>();
    QBoxLayout& stack = translateFill(*body, QBoxLayout::TopToBottom, spacing);
    // Moving the pointer does not move the widget, so `stack` stays valid after the card takes the
    // body.
    card->setContent(std::move(body));
    return stack;
}

QString translateFieldStyle(const GlimmetTheme& theme, const char* type, bool multiLine) {
    const TranslateColors colors(theme);
    // The type fills both selectors: "QLineEdit" also yields "QLineEdit:focus".
    return QStringLiteral(
               "%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
               " padding: %5; selection-background-color: %6; }"
               "%1:focus { border: 1.3px solid %7; }")
        .arg(QLatin1String(type), theme.surfaceSubtle().name(QColor::HexArgb),
             theme.ink().name(QColor::HexArgb), colors.fieldBorder.name(QColor::HexArgb),
             QLatin1String(multiLine ? "5px 7px" : "6px 9px"),
             colorWithAlpha(theme.tealBright(), 0.35).name(QColor::HexArgb),
             theme.tealBright().name(QColor::HexArgb));
}

}  // namespace glimmet
