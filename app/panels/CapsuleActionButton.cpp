/*
 * Turns a set of inputs into a measured, painted and clickable capsule button. setInputs stores
 * the inputs, derives content_ from them with content(), drops the cached size and starts or stops
 * the animations. Measuring and painting both read content_ and take the icon's space from
 * iconFrame, so the size asked for matches what is drawn. Colours are not in content_: painting
 * works them out from the state, the hover flag and the blend progress.
 */
#include "app/panels/CapsuleActionButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <charconv>

#include "app/panels/CapsulePaintSupport.h"
#include "app/panels/CapsuleSymbol.h"
#include "core/support/TrimWhitespaceAndNewlines.h"

namespace glimmet {
namespace {

using State = CapsuleActionFeedbackState;

// These kinds keep their short title in icon-only mode, so content() also keeps them out of the
// compact layout.
bool keepsTitleWhenIconOnly(ActionKind kind) {
    return kind == ActionKind::spelling || kind == ActionKind::math;
}

// The width runs from left to right: padding, sparkle, a gap of 1.5, the letters, padding. The
// last 0.4 is the letter spacing of 0.2 for each of the two letters, which paintEvent sets on its
// font and this one lacks.
QSizeF aiPillSize(const CapsuleLook::Metrics& m) {
    const QFontMetricsF ai(capsuleFont(m.aiTextSize, QFont::Black));
    return {m.pillPadding * 2 + m.sparkleSize + 1.5 + ai.horizontalAdvance("AI") + 0.4, m.pillHeight};
}

// Both measuredSize and paintEvent take the icon's space from here; a different size in either
// would put the label off centre or cut it.
QSizeF iconFrame(const CapsuleActionButton::Content& c, const CapsuleLook::Metrics& m) {
    switch (c.icon) {
        case CapsuleActionButton::Icon::none:
            return {0, 0};
        case CapsuleActionButton::Icon::aiMark:
            return c.compactIcon ? aiPillSize(m) : QSizeF(c.iconSize + 0.5, c.iconSize + 0.5);
        default:
            return {c.iconSize, c.iconSize};
    }
}

}  // namespace

// The compact flag is settled first because icon size, spacing, padding and minimum size all
// depend on it.
CapsuleActionButton::Content CapsuleActionButton::content(const CapsuleButtonInputs& in) {
    const CapsuleLook::Metrics& m = CapsuleLook::metrics(in.size);
    const ActionDescriptor& a = in.action;
    const bool confirming = in.state == State::confirming;
    const bool idle = in.state == State::idle;
    const bool iconOnly = in.displayMode == CapsuleDisplayMode::iconOnly;
    Content c;
    // Confirming leaves the compact layout even in icon-only mode, because its question has to be
    // readable; the button grows for that time.
    c.compactIcon = iconOnly && !confirming && !keepsTitleWhenIconOnly(a.kind);

    // Any state but idle shows an icon in every mode, so feedback is visible on text-only buttons
    // too. An idle button with icon and text shows one only if its kind or systemImage supplies
    // it, while icon-only falls back to the kind's default symbol.
    bool showsIcon = false;
    switch (in.displayMode) {
        case CapsuleDisplayMode::iconAndText:
            showsIcon = !idle || a.kind == ActionKind::colorPreview || a.kind == ActionKind::askAI ||
                        !a.systemImage.empty();
            break;
        case CapsuleDisplayMode::iconOnly:
            showsIcon = true;
            break;
        case CapsuleDisplayMode::textOnly:
            showsIcon = !idle || a.kind == ActionKind::colorPreview;
            break;
    }
    c.iconSize = c.compactIcon ? m.iconOnlyIconSize : m.iconSize;
    if (showsIcon) {
        switch (in.state) {
            case State::confirming:
                c.icon = Icon::confirming;
                c.iconSize = m.iconSize;
                break;
            case State::success:
                c.icon = Icon::success;
                break;
            case State::failure:
                c.icon = Icon::failure;
                break;
            case State::loading:
                c.icon = Icon::loading;
                break;
            case State::idle:
                // A colour that does not parse falls through to the ordinary symbol. paintEvent
                // relies on this test when it reads the swatch colour without checking it again.
                if (a.kind == ActionKind::colorPreview && swatchColor(a.payload)) {
                    c.icon = Icon::swatch;
                } else if (a.kind == ActionKind::askAI) {
                    c.icon = Icon::aiMark;
                } else {
                    c.symbolName =
                        a.systemImage.empty() ? std::string(defaultSystemImage(a.kind)) : a.systemImage;
                    c.icon = c.symbolName.empty() ? Icon::none : Icon::symbol;
                }
                break;
        }
    }

    // The question replaces the title in every display mode.
    if (confirming) {
        c.title = confirmingTitle;
    } else if (!iconOnly || keepsTitleWhenIconOnly(a.kind)) {
        c.title = a.shortTitle;
    }
    // The weight changes the title's width, so measuring and painting must both follow this flag.
    c.semiboldTitle = confirming || a.isPrimary ||
                      (idle && a.kind == ActionKind::askAI && in.displayMode == CapsuleDisplayMode::textOnly);
    // showsIcon can be true while the icon ended up as none, for want of a symbol name.
    // measuredSize and paintEvent therefore count the spacing only beside an icon that has a
    // width.
    c.spacing = showsIcon && !c.compactIcon ? m.buttonSpacing : 0;
    if (c.compactIcon) {
        // An idle AI button gets 1.5 less padding at each side but never under 4: 6 becomes 4.5,
        // and 5 becomes 4 rather than 3.5.
        c.horizontalPadding = idle && a.kind == ActionKind::askAI
                                  ? std::max(m.iconOnlyHorizontalPadding - 1.5, 4.0)
                                  : m.iconOnlyHorizontalPadding;
        c.minWidth = m.iconOnlyMinWidth;
        c.minHeight = m.iconOnlyMinHeight;
    } else {
        c.horizontalPadding = m.buttonHorizontalPadding;
    }
    c.verticalPadding = m.buttonVerticalPadding;
    return c;
}

// The tooltip stands alone when it already contains the title in any letter case: "Copy" with
// "copy as text" gives "copy as text", but "Copy" with "To the clipboard" gives "Copy · To the
// clipboard". An empty title counts as contained, so no stray separator appears.
std::string CapsuleActionButton::helpText(const ActionDescriptor& action) {
    std::string text;
    const QString tooltip = QString::fromStdString(action.tooltip);
    const QString title = QString::fromStdString(action.title);
    if (action.tooltip.empty() || action.tooltip == action.title) {
        text = action.title;
    } else if (tooltip.contains(title, Qt::CaseInsensitive)) {
        text = action.tooltip;
    } else {
        text = action.title + " · " + action.tooltip;
    }
    if (action.modifierHint) {
        text += " (" + std::string(modifierKeyDisplayName(action.modifierHint->symbol)) + " " +
                action.modifierHint->label + ")";
    }
    return text;
}

// For example, "#FF000080" gives red 255 with alpha 128/255, about 0.5, and "#FF000000" gives red
// at 0.15, so the swatch never vanishes. A missing payload, another length or a character that is
// not a hex digit gives no colour.
std::optional<QColor> CapsuleActionButton::swatchColor(const std::optional<std::string>& payload) {
    if (!payload) {
        return std::nullopt;
    }
    std::string hex(unicode::trimWhitespaceAndNewlines(*payload));
    // Removes each "#", not just a leading one, before the length is tested.
    std::erase(hex, '#');
    if (hex.size() != 6 && hex.size() != 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    // At most eight digits fit 32 bits, so the value cannot overflow. The end must be checked as
    // well: "0x1234" has six characters, but parsing stops successfully at the "x".
    const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
    if (error != std::errc() || end != hex.data() + hex.size()) {
        return std::nullopt;
    }
    if (hex.size() == 6) {
        return QColor((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
    }
    QColor color((value >> 24) & 0xff, (value >> 16) & 0xff, (value >> 8) & 0xff);
    color.setAlphaF(std::max(static_cast<float>(value & 0xff) / 255.0f, 0.15f));
    return color;
}

CapsuleActionButton::CapsuleActionButton(QWidget* parent) : QAbstractButton(parent) {
    setAttribute(Qt::WA_Hover);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    // onTap is looked up at the time of the click, so the owner may set or replace it after
    // construction.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (onTap) {
            onTap(actionModifierState(tapModifiers_));
        }
    });
    // Gives the default inputs a content too, so the size can be asked for before the first
    // setInputs.
    content_ = content(inputs_);
}

// Defined here because the header only declares QVariantAnimation, and the unique_ptr members need
// the full type to delete it.
CapsuleActionButton::~CapsuleActionButton() = default;

void CapsuleActionButton::setInputs(const CapsuleButtonInputs& inputs) {
    // Equal inputs leave a running blend or spinner undisturbed.
    if (inputs == inputs_) {
        return;
    }
    // This must come before inputs_ is replaced, since shownBackground still has to see the old
    // state. It also runs before blend_ is set to 0: a change in the middle of a blend then starts
    // from the colour on screen instead of jumping. A hidden button starts no blend.
    if (inputs.state != inputs_.state && isVisible()) {
        blendFrom_ = shownBackground();
        blend_ = 0;
        stateBlend_ = std::make_unique<QVariantAnimation>();
        stateBlend_->setStartValue(0.0);
        stateBlend_->setEndValue(1.0);
        stateBlend_->setDuration(140);
        stateBlend_->setEasingCurve(QEasingCurve::InOutQuad);
        connect(stateBlend_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            blend_ = value.toDouble();
            update();
        });
        stateBlend_->start();
    }
    // Compared while inputs_ still holds the old action, so a mere change of state does not
    // rewrite the tooltip and accessibility texts.
    const bool textChanged = inputs.action.title != inputs_.action.title ||
                             inputs.action.tooltip != inputs_.action.tooltip ||
                             inputs.action.modifierHint != inputs_.action.modifierHint;
    inputs_ = inputs;
    // The order matters: updateSpinner reads the new content_, and the cached size has to be gone
    // before updateGeometry makes the layout ask again.
    content_ = content(inputs_);
    preferred_.reset();
    if (textChanged || toolTip().isEmpty()) {
        const QString help = QString::fromStdString(helpText(inputs_.action));
        setToolTip(help);
        setAccessibleName(QString::fromStdString(inputs_.action.title));
        setAccessibleDescription(help);
    }
    updateSpinner();
    updateGeometry();
    update();
}

// The spinner exists exactly as long as the loading icon does. A further call while loading keeps
// it, so its turn does not restart; it loops without end, so it has to be destroyed to stop the
// repaints.
void CapsuleActionButton::updateSpinner() {
    const bool loading = content_.icon == Icon::loading;
    if (loading && !spinner_) {
        spinner_ = std::make_unique<QVariantAnimation>();
        spinner_->setStartValue(0.0);
        spinner_->setEndValue(1.0);
        spinner_->setDuration(900);
        spinner_->setLoopCount(-1);
        connect(spinner_.get(), &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            spinnerPhase_ = value.toDouble();
            update();
        });
        spinner_->start();
    } else if (!loading && spinner_) {
        spinner_.reset();
    }
}

// Whatever changes content_ or the font must reset preferred_, or the old size is returned;
// setInputs and changeEvent do so.
QSizeF CapsuleActionButton::preferredSize() const {
    if (!preferred_) {
        preferred_ = measuredSize();
    }
    return *preferred_;
}

// Widths add up, while the height is that of the taller part; padding follows, then the minimum.
// An icon 14 wide, spacing 4, a title of 40 and padding 8 give 14 + 4 + 40 + 16 = 74.
QSizeF CapsuleActionButton::measuredSize() const {
    const CapsuleLook::Metrics& m = CapsuleLook::metrics(inputs_.size);
    const QSizeF icon = iconFrame(content_, m);
    double width = icon.width();
    double height = icon.height();
    if (!content_.title.empty()) {
        const QFontMetricsF fm(
            capsuleFont(m.fontSize, content_.semiboldTitle ? QFont::DemiBold : QFont::Medium));
        width += fm.horizontalAdvance(QString::fromStdString(content_.title)) +
                 (icon.width() > 0 ? content_.spacing : 0);
        height = std::max(height, fm.height());
    }
    width += 2 * content_.horizontalPadding;
    height += 2 * content_.verticalPadding;
    return {std::max(width, content_.minWidth), std::max(height, content_.minHeight)};
}

// Rounded up so that a fraction of a point never cuts the title: 74.2 becomes 75. preferredSize
// keeps the fraction.
QSize CapsuleActionButton::sizeHint() const {
    const QSizeF size = preferredSize();
    return {static_cast<int>(std::ceil(size.width())), static_cast<int>(std::ceil(size.height()))};
}

// Only the capsule shape takes clicks. On a button of 100 by 30 the radius is 15, so the point (1,
// 1) lies in the cut-off corner and misses.
bool CapsuleActionButton::hitButton(const QPoint& pos) const {
    QPainterPath shape;
    const QRectF r = rect();
    shape.addRoundedRect(r, r.height() / 2, r.height() / 2);
    return shape.contains(pos);
}

// onHoverChange hears each change once, and last, when isHovered() already gives the new value.
void CapsuleActionButton::setHovered(bool hovered) {
    if (hovered == hovered_) {
        return;
    }
    hovered_ = hovered;
    update();
    if (onHoverChange) {
        onHoverChange(hovered);
    }
}

void CapsuleActionButton::changeEvent(QEvent* event) {
    // The title is measured in the application's font.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        // The inputs are unchanged, so content_ stays valid and only its measurement is dropped.
        preferred_.reset();
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

void CapsuleActionButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    setHovered(true);
}

void CapsuleActionButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    setHovered(false);
}

void CapsuleActionButton::mousePressEvent(QMouseEvent* event) {
    tapModifiers_ = event->modifiers();
    QAbstractButton::mousePressEvent(event);
}

void CapsuleActionButton::mouseReleaseEvent(QMouseEvent* event) {
    // The keys held when the click ends are the ones that count.
    tapModifiers_ = event->modifiers();
    // The base class emits clicked from inside this call, so the modifiers have to be stored
    // before it.
    QAbstractButton::mouseReleaseEvent(event);
}

// The order is the precedence: failure and confirming cover a primary fill, and primary covers
// plain hover. Loading and success have no fill of their own and look like idle here.
QColor CapsuleActionButton::targetBackground() const {
    const State state = inputs_.state;
    if (state == State::failure) {
        return CapsuleLook::failedFill();
    }
    if (state == State::confirming) {
        return CapsuleLook::confirmingFill(hovered_);
    }
    if (inputs_.action.isPrimary) {
        return CapsuleLook::primaryTeal(hovered_);
    }
    if (hovered_) {
        return CapsuleLook(inputs_.size, inputs_.skin, inputs_.darkAppearance).hoverFill();
    }
    return Qt::transparent;
}

// Halfway from clear to opaque red, alpha is 0.5 and red is (0 + 1) × 0.5 / 0.5 = 1, so the result
// is pure red at half strength, not a dark red.
QColor CapsuleActionButton::shownBackground() const {
    const QColor to = targetBackground();
    // Outside a blend the target is used directly, so hovering changes the fill at once.
    if (blend_ >= 1) {
        return to;
    }
    // Premultiplied, so a fade from clear does not pass through black.
    const auto mix = [this](double a, double b) { return a + (b - a) * blend_; };
    const double alpha = mix(blendFrom_.alphaF(), to.alphaF());
    // Also keeps the division below from dividing by zero when both ends are clear.
    if (alpha <= 0) {
        return Qt::transparent;
    }
    const auto channel = [&](double from, double target) {
        // Rounding can carry a channel slightly past 1, which QColor::fromRgbF does not accept as
        // an ordinary colour, hence the clamp.
        return std::clamp(mix(from * blendFrom_.alphaF(), target * to.alphaF()) / alpha, 0.0, 1.0);
    };
    return QColor::fromRgbF(static_cast<float>(channel(blendFrom_.redF(), to.redF())),
                            static_cast<float>(channel(blendFrom_.greenF(), to.greenF())),
                            static_cast<float>(channel(blendFrom_.blueF(), to.blueF())),
                            static_cast<float>(alpha));
}

void CapsuleActionButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const CapsuleLook look(inputs_.size, inputs_.skin, inputs_.darkAppearance);
    const CapsuleLook::Metrics& m = look.m;
    const ActionDescriptor& a = inputs_.action;
    const State state = inputs_.state;
    const bool primary = a.isPrimary;

    // The transform stays on for the whole paint, so the fill shrinks together with the label: 100
    // points are drawn as 93.
    if (isDown()) {
        // Pressed: the label shrinks a little about its centre.
        const QPointF c = QRectF(rect()).center();
        painter.translate(c);
        painter.scale(0.93, 0.93);
        painter.translate(-c);
    }

    const QColor background = shownBackground();
    if (background.alpha() > 0) {
        fillCapsuleShape(painter, rect(), background);
    }

    // This colour serves the title and an ordinary symbol; feedback icons, the swatch and the AI
    // mark choose their own. The state comes before primary, so a failed primary button gets red
    // text.
    QColor foreground = look.label();
    if (state == State::confirming) {
        foreground = Qt::white;
    } else if (state == State::failure) {
        foreground = CapsuleLook::failureRed();
    } else if (primary) {
        foreground = Qt::white;
    } else if (state == State::idle && a.kind == ActionKind::askAI &&
               inputs_.displayMode == CapsuleDisplayMode::textOnly) {
        foreground = look.askAITint();
    }

    // Repeats the sums of measuredSize without the padding; a change to one has to be made in the
    // other.
    const QSizeF icon = iconFrame(content_, m);
    QFont titleFont = capsuleFont(m.fontSize, content_.semiboldTitle ? QFont::DemiBold : QFont::Medium);
    const QFontMetricsF fm(titleFont);
    const QString title = QString::fromStdString(content_.title);
    const double titleWidth = title.isEmpty() ? 0 : fm.horizontalAdvance(title);
    const double labelWidth =
        icon.width() + titleWidth + (icon.width() > 0 && !title.isEmpty() ? content_.spacing : 0);
    // Centred in the real width, so a button stretched by its layout keeps its label in the
    // middle.
    double x = (width() - labelWidth) / 2;
    const double midY = height() / 2.0;

    if (content_.icon != Icon::none) {
        const QRectF iconRect(x, midY - icon.height() / 2, icon.width(), icon.height());
        switch (content_.icon) {
            case Icon::confirming:
                paintCapsuleSymbol(painter, iconRect, "exclamationmark.triangle.fill", Qt::white,
                                   SymbolWeight::semibold);
                break;
            case Icon::success:
                paintCapsuleSymbol(painter, iconRect, "checkmark", CapsuleLook::successMark(primary),
                                   SymbolWeight::bold);
                break;
            case Icon::failure:
                paintCapsuleSymbol(painter, iconRect, "xmark.circle.fill", CapsuleLook::failureRed(),
                                   SymbolWeight::semibold);
                break;
            case Icon::loading: {
                // The spinner is drawn smaller than its frame but about the same centre: at 0.78
                // an icon of 14 gives 10.92. The frame keeps its size, so the title does not move
                // when loading starts.
                const bool darkSpinner = look.darkSpinner(primary);
                const double scale = content_.compactIcon ? 0.82 : 0.78;
                const QRectF spin(iconRect.center().x() - iconRect.width() * scale / 2,
                                  iconRect.center().y() - iconRect.height() * scale / 2,
                                  iconRect.width() * scale, iconRect.height() * scale);
                paintCapsuleSpinner(painter, spin, spinnerPhase_, darkSpinner);
                break;
            }
            case Icon::swatch: {
                // content() chooses the swatch icon only for a payload that parses, so there is a
                // value here.
                const QColor color = *swatchColor(a.payload);
                painter.setPen(Qt::NoPen);
                // A dark disc half a point lower shows beneath the swatch as a thin shadow.
                painter.setBrush(QColor(0, 0, 0, 56));
                painter.drawEllipse(iconRect.translated(0, 0.5));
                painter.setBrush(color);
                painter.drawEllipse(iconRect);
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(CapsuleLook::swatchRing(primary), 1.2));
                // Inset by half the pen's width of 1.2, so the ring stays inside the disc.
                painter.drawEllipse(iconRect.adjusted(0.6, 0.6, -0.6, -0.6));
                break;
            }
            case Icon::aiMark: {
                const QColor glyph = look.aiGlyph(primary);
                if (!content_.compactIcon) {
                    paintCapsuleSymbol(painter, iconRect, "sparkles", glyph, SymbolWeight::semibold);
                    break;
                }
                const QRectF pill = iconRect;
                QPainterPath pillPath;
                pillPath.addRoundedRect(pill, m.pillPadding, m.pillPadding);
                painter.fillPath(pillPath, look.aiPill(pill, primary, hovered_));
                painter.setPen(QPen(look.aiPillBorder(primary, hovered_), 0.85));
                painter.setBrush(Qt::NoBrush);
                // Half of the 0.85 pen again, which keeps the border within the pill.
                painter.drawRoundedRect(pill.adjusted(0.425, 0.425, -0.425, -0.425), m.pillPadding,
                                        m.pillPadding);
                // From here the pill is laid out in the order that aiPillSize adds up: padding,
                // sparkle, gap, letters.
                const QRectF sparkle(pill.left() + m.pillPadding, pill.center().y() - m.sparkleSize / 2,
                                     m.sparkleSize, m.sparkleSize);
                paintCapsuleSymbol(painter, sparkle, "sparkle", glyph, SymbolWeight::bold);
                QFont ai = capsuleFont(m.aiTextSize, QFont::Black);
                ai.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
                painter.setFont(ai);
                painter.setPen(glyph);
                painter.drawText(QRectF(sparkle.right() + 1.5, pill.top(),
                                        pill.right() - sparkle.right() - 1.5, pill.height()),
                                 Qt::AlignLeft | Qt::AlignVCenter, "AI");
                break;
            }
            case Icon::symbol:
                paintCapsuleSymbol(painter, iconRect, content_.symbolName, foreground,
                                   primary ? SymbolWeight::semibold : SymbolWeight::medium);
                break;
            case Icon::none:
                break;
        }
        // Moves past the icon to where the title begins, by the same amounts that labelWidth
        // counted.
        x += icon.width() + (title.isEmpty() ? 0 : content_.spacing);
    }
    if (!title.isEmpty()) {
        painter.setFont(titleFont);
        painter.setPen(foreground);
        // The extra point keeps rounding from clipping the last letter; the text is left-aligned,
        // so it does not shift.
        painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    }
}

}  // namespace glimmet
