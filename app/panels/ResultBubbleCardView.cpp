/*
 * Shows a result as a card of header, one exchangeable body and footer over a cached background.
 * The model's content signals all lead to refresh(), which feeds header and footer, picks the body
 * with bodyFor(), rebuilds it when its form changes and then lets updateBody() pass in the
 * content. Raw pointers such as markdown_ and loadingLabel_ lead into bodyWidget_ and are cleared
 * whenever it is released. Text bodies are sized by fitTextBody() up to the cap of textBodyCap();
 * fittingSize() and reachableHeight() report from that how large the window is now and may become.
 * Painting redraws the background just when size, scale, scheme or compositing changed.
 */
#include "app/panels/ResultBubbleCardView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/localization/Localization.h"
#include "app/models/BubbleSpeechController.h"
#include "app/models/ResultBubbleViewModel.h"
#include "app/panels/BubbleBodyStyle.h"
#include "app/panels/BubbleBodyTextLayout.h"
#include "app/panels/BubbleColorSwatchView.h"
#include "app/panels/BubbleFooterView.h"
#include "app/panels/BubbleHeaderView.h"
#include "app/panels/BubbleKindMetrics.h"
#include "app/panels/BubbleLabelButton.h"
#include "app/panels/BubbleMarkdownView.h"
#include "app/panels/BubbleQRCodeView.h"
#include "app/panels/BubbleShimmerBars.h"
#include "app/panels/BubbleStreamingTextView.h"
#include "app/panels/BubbleTextTransformView.h"
#include "app/panels/FloatingPanelWindow.h"
#include "app/ui/BoundedColumnLayout.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/SymbolIcons.h"
#include "core/text/DrawableText.h"
#include "core/text/MarkdownPlainText.h"

namespace glimmet {
namespace {

using BubbleBodyStyle::rgb;

// Outlines the card and colours part of the streaming text, the same in both schemes.
const QColor cardTeal = rgb(38, 184, 171);
const QColor warningOrange = rgb(245, 158, 11);

// A body's widgets, owned in creation order and released in reverse (layouts before their
// widgets' parents go).
class CardBodyPanel final : public QWidget {
  public:
    // Emptied from the back by hand, as the vector itself promises no such order. This runs before
    // QWidget's destructor, so parts that Qt also made children of the panel have left it by then
    // and are not deleted twice.
    ~CardBodyPanel() override {
        while (!parts_.empty()) {
            parts_.pop_back();
        }
    }
    // Takes ownership and hands back a reference that stays valid while the panel lives: a growing
    // vector moves the pointers, not the parts.
    template <typename T>
    T& adopt(std::unique_ptr<T> part) {
        T& ref = *part;
        parts_.push_back(std::move(part));
        return ref;
    }

  private:
    std::vector<std::unique_ptr<QObject>> parts_;
};

// The error state's tinted, outlined background.
class CardErrorPanel final : public QWidget {
  public:
    explicit CardErrorPanel(bool isDark) : isDark_(isDark) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = roundedPath(QRectF(rect()), 9);
        painter.fillPath(path, withOpacity(warningOrange, isDark_ ? 0.12 : 0.08));
        strokeInside(painter, path, withOpacity(warningOrange, 0.28), 0.8);
    }

  private:
    bool isDark_;
};

// The small spinning activity indicator of the loading row.
class CardActivityIndicator final : public QWidget {
  public:
    // Turns once a second without end. 0 and 360 degrees look alike, so the restart of the loop
    // shows no jump.
    explicit CardActivityIndicator(QColor color) : color_(std::move(color)) {
        setFixedSize(13, 13);
        spin_.setStartValue(0.0);
        spin_.setEndValue(360.0);
        spin_.setDuration(1000);
        spin_.setLoopCount(-1);
        QObject::connect(&spin_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            angle_ = value.toDouble();
            update();
        });
        spin_.start();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise, so the minus sign makes it
        // turn clockwise: at 90 degrees the start is -1440. The span of 4320 is three quarters of
        // a circle. Half the pen's width, 0.8, fits in the 1.5 inset.
        painter.drawArc(QRectF(1.5, 1.5, 10, 10), static_cast<int>(-angle_ * 16), 270 * 16);
    }

  private:
    QColor color_;
    double angle_ = 0;
    QVariantAnimation spin_;
};

// Makes a label owned by the panel. Plain text format keeps markup in a message from being
// interpreted.
QLabel& cardLabel(CardBodyPanel& panel, const QString& text, const QFont& font, const QColor& color) {
    auto label = std::make_unique<QLabel>(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return panel.adopt(std::move(label));
}

}  // namespace

// The colours go in by position, so both returns must keep the order of the struct's fields.
ResultBubbleCardView::Colors ResultBubbleCardView::Colors::forScheme(bool isDark) {
    // No blurred material lies under the card on X11: its fill is opaque, so nothing of the
    // window behind shows through the text.
    if (isDark) {
        return {rgb(21, 34, 41),    rgb(92, 240, 224), rgb(232, 240, 242),
                rgb(147, 168, 176), rgb(19, 45, 50),   rgb(0, 0, 0, 0.46)};
    }
    return {rgb(255, 255, 255), rgb(11, 92, 86),    rgb(18, 55, 71),
            rgb(92, 114, 120),  rgb(231, 246, 243), rgb(18, 55, 71, 0.18)};
}

// The model is held by reference and must outlive the card. Its signals are connected with the
// card as context, so Qt drops them when the card goes.
ResultBubbleCardView::ResultBubbleCardView(ResultBubbleViewModel& model, BubbleSpeechController& speech,
                                           ResultBubbleActions actions, Scheduler& scheduler,
                                           Clipboard& pasteboard, const UserDefaults& defaults,
                                           QWidget* parent)
    : QWidget(parent),
      model_(model),
      speech_(speech),
      actions_(std::move(actions)),
      scheduler_(scheduler),
      pasteboard_(pasteboard),
      defaults_(defaults),
      layout_(std::make_unique<QVBoxLayout>()),
      header_(std::make_unique<BubbleHeaderView>(scheduler, defaults)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // The right margin leaves the text body's scroll indicator room inside the card's padding.
    layout_->setContentsMargins(outerLeft + 16, outerTop + 14, outerRight + 16 - scrollIndicatorRoom,
                                outerBottom + 14);
    layout_->setSpacing(11);
    // Keeps the layout from forcing a minimum size on the card, so the size its window is given
    // stands.
    layout_->setSizeConstraint(QLayout::SetNoConstraint);
    // The layout gets the card as its Qt parent but stays owned by the member, which is released
    // before QWidget's destructor would delete children.
    setLayout(layout_.get());

    // The footer's actions read the content when clicked, not when built.
    BubbleFooterView::Actions footerActions;
    footerActions.onCopy = [this] {
        if (actions_.onCopy) {
            actions_.onCopy(writtenText(model_.content()));
        }
    };
    footerActions.onReplace = [this] {
        if (actions_.onReplace) {
            actions_.onReplace(writtenText(model_.content()));
        }
    };
    footerActions.onToggleSpeak = [this] {
        speech_.toggle(model_.content().bodyText, model_.content().targetLanguageCode);
    };
    footerActions.onDismiss = [this] {
        if (actions_.onDismiss) {
            actions_.onDismiss();
        }
    };
    footer_ = std::make_unique<BubbleFooterView>(speech, std::move(footerActions));
    header_->setOnRetranslate([this](const std::string& code) {
        if (actions_.onRetranslate) {
            actions_.onRetranslate(code);
        }
    });
    header_->setOnRepolish([this](PolishStyle style) {
        if (actions_.onRepolish) {
            actions_.onRepolish(style);
        }
    });
    // The header takes index 0 of the layout. rebuildBody() inserts the body at index 1, between
    // header and stretch, so an item added before the stretch would shift it.
    layout_->addWidget(header_.get(), 0, Qt::AlignLeft);
    // A card kept taller than its content (a bubble never shrinks while it shows) keeps its footer
    // at the bottom.
    layout_->addStretch(1);
    layout_->addWidget(footer_.get(), 0, Qt::AlignLeft);

    // Each of these signals runs the same full refresh, which reads the state from the model anew,
    // so the order in which they arrive does not matter.
    QObject::connect(&model_, &ResultBubbleViewModel::contentChanged, this, [this] { refresh(); });
    QObject::connect(&model_, &ResultBubbleViewModel::animatingChanged, this, [this] { refresh(); });
    QObject::connect(&model_, &ResultBubbleViewModel::hostedContentActiveChanged, this,
                     [this] { refresh(); });
    QObject::connect(&model_, &ResultBubbleViewModel::copiedFeedbackActiveChanged, this,
                     [this] { refresh(); });
    // Showing and hiding just moves the progress value; the content is left as it is.
    QObject::connect(&model_, &ResultBubbleViewModel::presentedChanged, this,
                     [this](bool presented) { animatePresentation(presented); });
    // The signals report changes alone, so what the model already holds is taken in here.
    refresh();
}

// The body goes first, while the layout, the callbacks and the other members it may reach still
// exist, whatever their order of declaration.
ResultBubbleCardView::~ResultBubbleCardView() {
    bodyWidget_.reset();
}

// The order of the tests decides. Loading without text wins over an error, so a retry shows
// progress instead of the old message; loading with text falls through and shows the part that has
// arrived. Swatch and QR code are chosen just when their value is present, which lets the body
// code dereference it. A swatch kind without a colour becomes plain text.
ResultBubbleCardView::Body ResultBubbleCardView::bodyFor(const BubbleContent& content) {
    if (content.isLoading && content.bodyText.empty()) {
        return Body::loading;
    }
    if (content.errorMessage && !content.errorMessage->empty()) {
        return Body::error;
    }
    if (content.kind == BubbleContentKind::colorSwatch && content.detectedColor) {
        return Body::colorSwatch;
    }
    if (content.kind == BubbleContentKind::qrCode && content.qrPayload) {
        return Body::qrCode;
    }
    if (content.kind == BubbleContentKind::textTransform) {
        return Body::textTransform;
    }
    return Body::text;
}

// Text still arriving does not count, nor does a body of white space alone: "\n " gives false. The
// footer receives the result.
bool ResultBubbleCardView::hasCopyableBody(const BubbleContent& content) {
    if (content.isLoading || content.errorMessage) {
        return false;
    }
    return content.bodyText.find_first_not_of(" \t\n\r\v\f") != std::string::npos;
}

// Opening the settings goes before repeating the request when the content says the settings are at
// fault. A translation without a target language, or a polish without a style, has nothing to
// repeat with and gets no action; an AI answer gets one in either case.
ResultBubbleCardView::RetryAction ResultBubbleCardView::retryActionFor(const BubbleContent& content) {
    switch (content.kind) {
        case BubbleContentKind::translation:
            if (content.errorOpensTranslateSettings) {
                return RetryAction::openTranslateSettings;
            }
            return content.targetLanguageCode ? RetryAction::retranslate : RetryAction::none;
        case BubbleContentKind::polish:
            if (content.errorOpensAISettings) {
                return RetryAction::openAISettings;
            }
            return content.polishStyle ? RetryAction::repolish : RetryAction::none;
        case BubbleContentKind::aiAnswer:
            return content.errorOpensAISettings ? RetryAction::openAISettings : RetryAction::retry;
        // Other kinds show their error without a button.
        default:
            return RetryAction::none;
    }
}

// All three must hold: with "Hel" received and loading still on, the text streams while the model
// animates and counts as settled once it does not.
bool ResultBubbleCardView::isStreaming(const BubbleContent& content, bool isAnimating) {
    return isAnimating && content.isLoading && !content.bodyText.empty();
}

// Text is shown plain while it streams. When that ends, the result flips to true for the three
// formatted kinds, and refresh() sees the flip and exchanges the view; a translation keeps the
// plain one throughout.
bool ResultBubbleCardView::rendersMarkdown(const BubbleContent& content, bool isAnimating) {
    return !isStreaming(content, isAnimating) &&
           (content.kind == BubbleContentKind::aiAnswer || content.kind == BubbleContentKind::dictionary ||
            content.kind == BubbleContentKind::polish);
}

// An AI answer is drawn formatted too, but goes out with its Markdown as written.
std::string ResultBubbleCardView::writtenText(const BubbleContent& content) {
    // A polished text or a definition is taken for what it reads, not for the syntax written around
    // it: the other program gets the words and line breaks the bubble shows.
    const bool formatted =
        content.kind == BubbleContentKind::polish || content.kind == BubbleContentKind::dictionary;
    return formatted ? markdownPlainText(content.bodyText) : content.bodyText;
}

// Returns the key text; makeLoadingBody() passes it through L() before it is shown.
std::string ResultBubbleCardView::loadingStatusText(BubbleContentKind kind) {
    switch (kind) {
        case BubbleContentKind::translation:
            return "正在翻译…";
        case BubbleContentKind::polish:
            return "正在润色…";
        case BubbleContentKind::aiAnswer:
            return "AI 思考中…";
        default:
            return "正在处理…";
    }
}

// A repaint is enough: paintEvent() compares this flag with the one its cached drawing was made
// for.
void ResultBubbleCardView::setCompositing(bool compositing) {
    if (compositing != compositing_) {
        compositing_ = compositing;
        update();
    }
}

// Takes the shadow room off each side of the view. An inactive card has an empty outline.
QPainterPath ResultBubbleCardView::bodyShape() const {
    if (!model_.isHostedContentActive()) {
        return {};
    }
    return roundedPath(QRectF(rect()).adjusted(outerLeft, outerTop, -outerRight, -outerBottom), cornerRadius);
}

// Resetting body_ makes refresh() see a difference and build the body again. On an inactive card
// nothing is built; the new scheme is used at the next activation.
void ResultBubbleCardView::setDark(bool isDark) {
    if (isDark == isDark_) {
        return;
    }
    isDark_ = isDark;
    body_ = Body::none;  // every body takes the new palette
    refresh();
    update();
}

// Kept for loading bodies built later as well as passed to the bars now showing.
void ResultBubbleCardView::setReduceMotion(bool reduceMotion) {
    reduceMotion_ = reduceMotion;
    if (shimmer_ != nullptr) {
        shimmer_->setReduceMotion(reduceMotion);
    }
}

// Brings the whole card in line with the model and may be called at any time, also when nothing
// changed. An inactive model releases the body and the cached drawing; an active one gets its
// inputs set and, where needed, a new body.
void ResultBubbleCardView::refresh() {
    const bool active = model_.isHostedContentActive();
    header_->setVisible(active);
    footer_->setVisible(active);
    if (!active) {
        if (bodyWidget_) {
            layout_->removeWidget(bodyWidget_.get());
            bodyWidget_.reset();
            // These pointed into the body just released. Other methods test them for null, so none
            // may be left behind.
            streamingText_ = nullptr;
            markdown_ = nullptr;
            shimmer_ = nullptr;
            retryButton_ = nullptr;
            errorLabel_ = nullptr;
            loadingLabel_ = nullptr;
            activity_ = nullptr;
            bodyContent_ = nullptr;
        }
        // bodyFor() does not return none, so the next activation is sure to build a body.
        body_ = Body::none;
        // A hidden bubble keeps no drawing of its card.
        background_ = QImage();
        // An invalid size matches no widget, so the next paint draws the background again.
        backgroundSize_ = QSize();
        return;
    }
    const BubbleContent& content = model_.content();
    const bool animating = model_.isAnimating();
    const int textWidth = static_cast<int>(BubbleKindMetrics::forKind(content.kind).textWidth);
    // A fixed width sets both minimum and maximum, so both are compared. The footer gets its width
    // together with the header, which makes checking the header enough. Skipping equal widths
    // spares the layout needless work.
    if (header_->minimumWidth() != textWidth || header_->maximumWidth() != textWidth) {
        header_->setFixedWidth(textWidth);
        footer_->setFixedWidth(textWidth);
    }
    header_->setInputs({content.title, content.subtitle, content.engineTag, content.kind,
                        content.targetLanguageCode, content.polishStyle, animating && content.isLoading,
                        isDark_});
    footer_->setInputs({content.kind, content.canReplaceOriginal, hasCopyableBody(content),
                        model_.copiedFeedbackActive(), isDark_});
    const Body body = bodyFor(content);
    // When a streamed AI answer ends, the body stays text but this turns from false to true, and
    // that alone causes the rebuild below.
    const bool markdown = body == Body::text && rendersMarkdown(content, animating);
    // The error state is rebuilt whole: its message and retry button come from the content.
    if (body != body_ || markdown != bodyMarkdown_ || body == Body::error || content.kind != bodyKind_) {
        rebuildBody(body);
    }
    // Also needed right after a rebuild: the text, QR code and transform bodies are built without
    // their content and receive it here.
    updateBody();
}

// Releases the old body and clears the pointers into it before the new one is made, since the make
// functions set those pointers again. Builds from the model's current content, so the caller must
// have chosen the body from that same content.
void ResultBubbleCardView::rebuildBody(Body body) {
    if (bodyWidget_) {
        layout_->removeWidget(bodyWidget_.get());
    }
    bodyWidget_.reset();
    streamingText_ = nullptr;
    markdown_ = nullptr;
    shimmer_ = nullptr;
    retryButton_ = nullptr;
    errorLabel_ = nullptr;
    loadingLabel_ = nullptr;
    activity_ = nullptr;
    bodyContent_ = nullptr;
    body_ = body;
    const BubbleContent& content = model_.content();
    bodyKind_ = content.kind;  // the sizes follow the kind
    // Must be set before makeTextBody() runs, which reads it to choose between the two text views.
    bodyMarkdown_ = body == Body::text && rendersMarkdown(content, model_.isAnimating());
    switch (body) {
        case Body::none:
            return;
        case Body::loading:
            bodyWidget_ = makeLoadingBody();
            break;
        case Body::error:
            bodyWidget_ = makeErrorBody();
            break;
        case Body::colorSwatch:
            // bodyFor() chose the swatch because the colour is present, so the dereference holds.
            // The closure reports whether the copy succeeded; with no onCopy set it answers false.
            bodyWidget_ = std::make_unique<BubbleColorSwatchView>(
                *content.detectedColor, isDark_,
                [this](const std::string& value) { return actions_.onCopy && actions_.onCopy(value); },
                scheduler_);
            break;
        // Kept under its own type until the file chooser is set, a call that QWidget does not
        // have. The payload follows from updateBody().
        case Body::qrCode: {
            auto qrCode = std::make_unique<BubbleQRCodeView>(pasteboard_, scheduler_, isDark_,
                                                             [this] { model_.markCopied(); });
            qrCode->setDesktopFileChooser(desktopFiles_);
            bodyWidget_ = std::move(qrCode);
            break;
        }
        case Body::textTransform:
            bodyWidget_ =
                std::make_unique<BubbleTextTransformView>(defaults_, isDark_, [this](TextTransformKind kind) {
                    if (actions_.onSelectTransform) {
                        actions_.onSelectTransform(kind);
                    }
                });
            break;
        case Body::text:
            bodyWidget_ = makeTextBody();
            break;
    }
    const int textWidth = static_cast<int>(BubbleKindMetrics::forKind(content.kind).textWidth);
    // The text body is wider by the room the constructor took off the right margin, so its text
    // column lines up with the other bodies while the scroll bar stands in the padding.
    bodyWidget_->setFixedWidth(body == Body::text ? textWidth + scrollIndicatorRoom : textWidth);
    // Index 1 lies between the header and the stretch.
    layout_->insertWidget(1, bodyWidget_.get(), 0, Qt::AlignLeft);
    if (isVisible()) {
        // At once rather than on the next turn, so the body is measured and scrolled as shown.
        bodyWidget_->show();
    }
}

// Builds a row of indicator, status text and one shimmer bar. It leaves activity_, loadingLabel_
// and shimmer_ set for updateBody(), which starts and stops them with the model's animation.
std::unique_ptr<QWidget> ResultBubbleCardView::makeLoadingBody() {
    const Colors colors = Colors::forScheme(isDark_);
    const double textWidth = BubbleKindMetrics::forKind(model_.content().kind).textWidth;
    auto panel = std::make_unique<CardBodyPanel>();
    // One line of the answer's own height: the bubble opens at the size of the shortest answer
    // and only grows from there.
    panel->setFixedHeight(loadingBodyHeight(textWidth));
    auto& row = panel->adopt(std::make_unique<QHBoxLayout>());
    row.setSpacing(7);
    row.setContentsMargins(0, 0, 0, 0);
    auto& indicator = panel->adopt(std::make_unique<CardActivityIndicator>(colors.muted));
    activity_ = &indicator;
    row.addWidget(&indicator, 0, Qt::AlignVCenter);
    loadingLabel_ = &cardLabel(*panel, QString::fromStdString(L(loadingStatusText(model_.content().kind))),
                               glimmetSystemFont(12, QFont::Medium), colors.muted);
    row.addWidget(loadingLabel_, 0, Qt::AlignVCenter);
    row.addSpacing(5);
    auto& bar = panel->adopt(std::make_unique<BubbleShimmerBars>(isDark_, textWidth, nullptr, 1));
    bar.setReduceMotion(reduceMotion_);
    shimmer_ = &bar;
    // The stretch gives the bar whatever width the label leaves.
    row.addWidget(&bar, 1, Qt::AlignVCenter);
    // Set last: this makes the widgets already in the row children of the panel, while the parts
    // list goes on owning them.
    panel->setLayout(&row);
    return panel;
}

// Any single letter stands for one line. The result is rounded up so the line is not cut: a
// measure of 19.2 would give 20. It also serves textBodyCap() as the least height of a text body.
int ResultBubbleCardView::loadingBodyHeight(double textWidth) {
    // The first streamed line, with its cursor.
    return static_cast<int>(std::ceil(BubbleBodyTextLayout::measure("M", true, textWidth)));
}

// Nests a tinted panel in the body, with the icon on its left and a column of message and optional
// button on its right. Since refresh() rebuilds this body on every pass, the message and the
// button's action are those of the content at that moment.
std::unique_ptr<QWidget> ResultBubbleCardView::makeErrorBody() {
    const Colors colors = Colors::forScheme(isDark_);
    const BubbleContent& content = model_.content();
    auto panel = std::make_unique<CardBodyPanel>();
    // Its message wraps at the body's own width, also as the card measures it.
    auto& frame = panel->adopt(std::make_unique<BoundedColumnLayout>());
    frame.setContentsMargins(0, 0, 0, 0);
    auto& tinted = panel->adopt(std::make_unique<CardErrorPanel>(isDark_));
    frame.addWidget(&tinted);
    auto& row = panel->adopt(std::make_unique<QHBoxLayout>());
    row.setContentsMargins(10, 10, 10, 10);
    // Not aligned as a whole: an aligned row is laid out at its preferred width's height, where the
    // message wraps into fewer lines than it has. Its items stand at the top one by one.
    row.setSpacing(9);
    auto& icon = panel->adopt(std::make_unique<QLabel>());
    icon.setPixmap(SymbolIcons::pixmap("exclamationmark.triangle.fill", SymbolWeight::regular, 14,
                                       warningOrange, devicePixelRatioF()));
    icon.setContentsMargins(0, 1, 0, 0);
    icon.setAlignment(Qt::AlignTop);
    row.addWidget(&icon, 0, Qt::AlignTop);
    auto& column = panel->adopt(std::make_unique<QVBoxLayout>());
    column.setSpacing(6);
    column.setContentsMargins(0, 0, 0, 0);
    errorLabel_ = &cardLabel(*panel, QString::fromStdString(drawableText(content.errorMessage.value_or(""))),
                             glimmetSystemFont(12.5, QFont::Medium), colors.text);
    errorLabel_->setWordWrap(true);
    column.addWidget(errorLabel_);
    const RetryAction retry = retryActionFor(content);
    // Without an action the column holds the message alone and retryButton_ stays null.
    if (retry != RetryAction::none) {
        auto& button = panel->adopt(std::make_unique<BubbleLabelButton>());
        BubbleLabelButton::Look look;
        // Both settings actions show a gear, the repeating ones a circular arrow.
        const bool opensPage =
            retry == RetryAction::openTranslateSettings || retry == RetryAction::openAISettings;
        look.symbol = opensPage ? "gearshape" : "arrow.clockwise";
        look.symbolSize = 10.5;
        look.textFont = glimmetSystemFont(11.5, QFont::DemiBold);
        look.foreground = colors.accent;
        look.background = colors.tagBackground;
        look.radius = 7;
        look.horizontalPadding = 9;
        look.verticalPadding = 4;
        button.setLook(look);
        button.setText(QString::fromStdString(retry == RetryAction::openTranslateSettings ? L("打开翻译设置")
                                              : retry == RetryAction::openAISettings ? L("打开 AI 设置")
                                                                                     : L("重试")));
        button.setPressStyle(true);
        button.setFocusPolicy(Qt::NoFocus);
        // What the button does is fixed when it is built, but the language or style is read at the
        // click. Both are optional, so they are tested again before use, and an empty slot makes
        // the click do nothing.
        QObject::connect(&button, &QAbstractButton::clicked, this, [this, retry] {
            const BubbleContent& now = model_.content();
            if (retry == RetryAction::retranslate && now.targetLanguageCode && actions_.onRetranslate) {
                actions_.onRetranslate(*now.targetLanguageCode);
            } else if (retry == RetryAction::repolish && now.polishStyle && actions_.onRepolish) {
                actions_.onRepolish(*now.polishStyle);
            } else if (retry == RetryAction::retry && actions_.onRetry) {
                actions_.onRetry();
            } else if (retry == RetryAction::openTranslateSettings && actions_.onOpenTranslateSettings) {
                actions_.onOpenTranslateSettings();
            } else if (retry == RetryAction::openAISettings && actions_.onOpenAISettings) {
                actions_.onOpenAISettings();
            }
        });
        retryButton_ = &button;
        column.addWidget(&button, 0, Qt::AlignLeft);
    }
    // The stretch gives the column all the width beside the icon, which is where the message
    // wraps.
    row.addLayout(&column, 1);
    tinted.setLayout(&row);
    panel->setLayout(&frame);
    return panel;
}

// Puts either the formatted or the streaming view into a transparent scroll area, as bodyMarkdown_
// says. Neither has its text or size yet: updateBody() sets the text and fitTextBody() then the
// heights. bodyContent_ points to whichever view was made, so the fitting code need not tell them
// apart.
std::unique_ptr<QWidget> ResultBubbleCardView::makeTextBody() {
    const Colors colors = Colors::forScheme(isDark_);
    const BubbleKindMetrics metrics = BubbleKindMetrics::forKind(model_.content().kind);
    auto panel = std::make_unique<CardBodyPanel>();
    auto& frame = panel->adopt(std::make_unique<QVBoxLayout>());
    frame.setContentsMargins(0, 0, 0, 0);
    auto& scroll = panel->adopt(std::make_unique<QScrollArea>());
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // fitTextBody() gives the content its exact size; a resizable content would be stretched to
    // the viewport instead.
    scroll.setWidgetResizable(false);
    scroll.setFocusPolicy(Qt::NoFocus);
    scroll.setAttribute(Qt::WA_TranslucentBackground);
    scroll.viewport()->setAutoFillBackground(false);
    scroll.setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll.setFixedWidth(static_cast<int>(metrics.textWidth) + scrollIndicatorRoom);
    scroll.verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { width: 8px; background: transparent; margin: 0; }"
        "QScrollBar::handle:vertical { background: rgba(128, 140, 145, 110); border-radius: 4px; "
        "min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
    if (bodyMarkdown_) {
        // The queue is made when a text first exceeds the limit and is then kept for later bodies.
        // Until then the views are given a null queue.
        if (!markdownQueue_ && model_.content().bodyText.size() > BubbleMarkdownView::readAheadBytes) {
            markdownQueue_ = std::make_shared<ThreadSerialQueue>("app.harbisle.glimmet.markdown");
        }
        auto view = std::make_unique<BubbleMarkdownView>(
            BubbleMarkdownView::Colors{colors.text, colors.muted, colors.accent}, isDark_,
            [this](const std::string& code) { return actions_.onCopy && actions_.onCopy(code); }, scheduler_,
            nullptr, markdownQueue_);
        // A long answer is laid out a slice at a time: the body follows it as it grows, and the
        // window with it, or the rows added after it took its size would lie below its edge.
        view->onHeightChanged = [this] {
            const QScrollArea* scroll = bodyScroll();
            // The fixed height before fitting, compared below to tell real growth from a fit that
            // changed nothing.
            const int before = scroll != nullptr ? scroll->maximumHeight() : 0;
            fitTextBody();
            // Once the body stands at its cap, further rows just lengthen the scrolled content, so
            // the window is not asked to grow.
            if (scroll == nullptr || scroll->maximumHeight() <= before) {
                return;
            }
            // Measured again now: the controller may size the window before Qt's next layout pass.
            bodyWidget_->updateGeometry();
            layout_->invalidate();
            if (actions_.onBodyGrew) {
                actions_.onBodyGrew();
            }
        };
        markdown_ = view.get();
        bodyContent_ = view.get();
        // Adopted after the scroll area, so it goes first and the scroll area finds it gone.
        scroll.setWidget(&panel->adopt(std::move(view)));
    } else {
        // Used for text that is streaming and for kinds without formatting. What it copies goes
        // straight to the clipboard under two plain text types, without asking onCopy.
        auto view = std::make_unique<BubbleStreamingTextView>(
            scheduler_, BubbleStreamingTextView::Colors{colors.text, colors.muted, cardTeal},
            [this](const std::string& text) {
                pasteboard_.write({{{"text/plain;charset=utf-8", text}, {"text/plain", text}}});
            });
        streamingText_ = view.get();
        bodyContent_ = view.get();
        scroll.setWidget(&panel->adopt(std::move(view)));
    }
    // The card's fill shows through: setWidget turns the content's background on.
    bodyContent_->setAutoFillBackground(false);
    scroll.viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    frame.addWidget(&scroll);
    panel->setLayout(&frame);
    return panel;
}

// Passes the current content into the body that stands. It relies on refresh() having matched
// body_ to that content: the casts below and the dereferenced payload hold for that reason. An
// error needs nothing here, as it was just rebuilt.
void ResultBubbleCardView::updateBody() {
    const BubbleContent& content = model_.content();
    const bool animating = model_.isAnimating();
    switch (body_) {
        case Body::none:
        case Body::error:
        case Body::colorSwatch:
            break;
        case Body::loading:
            if (shimmer_ != nullptr) {
                shimmer_->setAnimating(animating);
            }
            if (activity_ != nullptr) {
                // A hidden widget leaves the row together with its gap: 13 of indicator and 7 of
                // spacing make the 20 the label is moved by.
                activity_->setVisible(animating);
                // A clear box keeps the row's place when the indicator goes.
                loadingLabel_->setContentsMargins(animating ? 0 : 20, 0, 0, 0);
            }
            break;
        case Body::qrCode:
            static_cast<BubbleQRCodeView&>(*bodyWidget_).setPayload(*content.qrPayload);
            break;
        case Body::textTransform:
            static_cast<BubbleTextTransformView&>(*bodyWidget_)
                .setContent(content.sourceText, drawableText(content.bodyText), content.selectedTransform);
            break;
        case Body::text:
            if (markdown_ != nullptr) {
                markdown_->setMarkdown(content.bodyText, model_.sharedContent());
            } else if (streamingText_ != nullptr) {
                streamingText_->setStreaming(isStreaming(content, animating));
                streamingText_->setText(content.bodyText);
            }
            // Comes after the text is set, since the height is measured from it.
            fitTextBody();
            break;
    }
}

// Gives the content its full height and the scroll area the smaller of that and the cap. With a
// cap of 300, a text of 420 gets a content of 420 scrolling in 300, and a text of 120 makes both
// 120. Sizes that already fit are left alone, so calling it for each chunk costs little. Other
// bodies are skipped.
void ResultBubbleCardView::fitTextBody() {
    QScrollArea* scroll = bodyScroll();
    if (scroll == nullptr || bodyContent_ == nullptr) {
        return;
    }
    const BubbleKindMetrics metrics = BubbleKindMetrics::forKind(model_.content().kind);
    const int textWidth = static_cast<int>(metrics.textWidth);
    const int bodyHeight = textBodyCap();
    // Laid out once, at the width the panel measures; the scroll indicator sits in the card's
    // trailing padding, so scrolling never rewraps the text.
    const int height = bodyContent_->hasHeightForWidth() ? bodyContent_->heightForWidth(textWidth)
                                                         : bodyContent_->sizeHint().height();
    const bool scrolls = height > bodyHeight;
    if (bodyContent_->size() != QSize(textWidth, height)) {
        bodyContent_->setFixedSize(textWidth, height);
    }
    // A new scroll area may have the right height by chance without being fixed to it, so minimum
    // and maximum are compared too.
    if (scroll->height() != (scrolls ? bodyHeight : height) ||
        scroll->minimumHeight() != scroll->maximumHeight()) {
        scroll->setFixedHeight(scrolls ? bodyHeight : height);
        // Measured again now: the card may be measured before Qt's next layout pass.
        bodyWidget_->updateGeometry();
    }
    // Settled text keeps the position the reader scrolled to.
    if (scrolls && isStreaming(model_.content(), model_.isAnimating())) {
        // Keeps the newest line in view, at once.
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    }
}

// No value means no limit beyond the kind's own height. The body is fitted at once, but onBodyGrew
// is not called: whoever sets the limit measures the card afterwards.
void ResultBubbleCardView::setHeightLimit(std::optional<int> limit) {
    if (limit != heightLimit_) {
        heightLimit_ = limit;
        fitTextBody();
    }
}

// The tallest a text body may be before it scrolls: the kind's own height, or less when the height
// limit leaves less.
int ResultBubbleCardView::textBodyCap() {
    const BubbleKindMetrics metrics = BubbleKindMetrics::forKind(model_.content().kind);
    const int bodyHeight = static_cast<int>(metrics.bodyHeight);
    if (!heightLimit_) {
        return bodyHeight;
    }
    // Everything of the card but its body: margins, header, footer and the two gaps between them.
    const QMargins margins = layout_->contentsMargins();
    // The margins include the shadow room, so the limit applies to the whole view and not just to
    // the visible card.
    const int chrome = margins.top() + margins.bottom() + header_->sizeHint().height() +
                       footer_->sizeHint().height() + 2 * layout_->spacing();
    // With a limit of 400 and 150 of surroundings, 250 remain for the body, if the kind allows
    // that many. The lower bound keeps one line visible, so under a very small limit the card ends
    // up taller than asked. The kind's height must not be below one line, or the clamp has no
    // valid range.
    return std::clamp(*heightLimit_ - chrome, loadingBodyHeight(metrics.textWidth), bodyHeight);
}

// Null for bodies other than text. The scroll area is a direct child of the panel, so searching
// just that level cannot find one nested in the content.
QScrollArea* ResultBubbleCardView::bodyScroll() const {
    if (body_ != Body::text || !bodyWidget_) {
        return nullptr;
    }
    return bodyWidget_->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
}

bool ResultBubbleCardView::bodyScrolls() const {
    QScrollArea* scroll = bodyScroll();
    return scroll != nullptr && bodyContent_ != nullptr && bodyContent_->height() > scroll->height();
}

// The size of the view with its shadow room, for the content as it is now. An inactive card
// answers one pixel by one instead of an empty size.
QSize ResultBubbleCardView::fittingSize() {
    if (!model_.isHostedContentActive()) {
        return {1, 1};
    }
    const int width = static_cast<int>(BubbleKindMetrics::forKind(model_.content().kind).cardWidth) +
                      outerLeft + outerRight;
    // Works off pending layout changes first, so the height below is measured from current hints.
    layout_->activate();
    const int height =
        layout_->hasHeightForWidth() ? layout_->heightForWidth(width) : layout_->sizeHint().height();
    return {width, height};
}

// The height the card may still grow to, for choosing a place with enough room. It equals the
// fitting height unless an answer is loading or a formatted one is still being laid out; then the
// body's present share is exchanged for the full cap.
int ResultBubbleCardView::reachableHeight() {
    const int fitting = fittingSize().height();
    const BubbleContent& content = model_.content();
    // A long formatted answer is laid out a slice at a time: what the first slice measures is not
    // what the bubble will show, and the side it opens on must have room for the rest.
    const bool layingOut = body_ == Body::text && markdown_ != nullptr && !markdown_->isComplete();
    if (!model_.isHostedContentActive() || !bodyWidget_ || (body_ != Body::loading && body_ != Body::text) ||
        (!content.isLoading && !layingOut)) {
        return fitting;
    }
    const int full = textBodyCap();
    if (layingOut) {
        // Its rows so far are what the scroll area's fixed height holds.
        const QScrollArea* scroll = bodyScroll();
        // With a fitting height of 220, of which 100 are rows so far, and a cap of 300, the result
        // is 220 - 100 + 300 = 420. Taking the larger of rows and cap keeps it from falling below
        // the present height.
        const int shown = scroll != nullptr ? scroll->maximumHeight() : full;
        return fitting - shown + std::max(shown, full);
    }
    // The answer still comes: its body grows until it scrolls.
    const int body = std::clamp(bodyWidget_->sizeHint().height(), bodyWidget_->minimumHeight(),
                                bodyWidget_->maximumHeight());
    // The hint was bounded by the widget's minimum and maximum because the loading row has a fixed
    // height that its own hint need not match; subtracting the bare hint would take off the wrong
    // share.
    return fitting - body + std::max(body, full);
}

// Replacing the object ends a running animation, and the new one starts from the progress reached.
// Hiding at 0.6 thus runs from 0.6 to 0 without a jump.
void ResultBubbleCardView::animatePresentation(bool presented) {
    presentationAnimation_ = std::make_unique<QVariantAnimation>();
    presentationAnimation_->setStartValue(presentation_);
    presentationAnimation_->setEndValue(presented ? 1.0 : 0.0);
    presentationAnimation_->setDuration(200);
    presentationAnimation_->setEasingCurve(QEasingCurve::OutBack);
    QObject::connect(presentationAnimation_.get(), &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& value) {
                         // The OutBack curve overshoots its end, to a little above 1 when showing
                         // and below 0 when hiding. Listeners get values from 0 to 1.
                         presentation_ = std::clamp(value.toDouble(), 0.0, 1.0);
                         if (onPresentationProgressChanged) {
                             onPresentationProgressChanged();
                         }
                     });
    presentationAnimation_->start();
}

// Brings the cached background up to date if needed, then copies the exposed part of it. Header,
// body and footer are child widgets and paint themselves on top.
void ResultBubbleCardView::paintEvent(QPaintEvent* event) {
    if (!model_.isHostedContentActive()) {
        return;
    }
    // The blurred shadow is costly: drawn once per size and scheme, not for every streamed chunk.
    // It is drawn into memory kept while the bubble shows, with room for its body's full height:
    // a bubble growing with its answer draws into the same pages instead of touching new ones.
    const qreal ratio = devicePixelRatioF();
    // Everything the drawing depends on is compared here; a new input to it must be added to this
    // test and stored below.
    if (backgroundSize_ != size() || background_.devicePixelRatio() != ratio ||
        backgroundIsDark_ != isDark_ || backgroundComposited_ != compositing_) {
        const QSize device = (QSizeF(size()) * ratio).toSize();
        // The memory is replaced when the scale changes or it is too small. A smaller card uses a
        // corner of the larger image.
        if (background_.isNull() || background_.devicePixelRatio() != ratio ||
            background_.width() < device.width() || background_.height() < device.height()) {
            const double room = BubbleKindMetrics::forKind(model_.content().kind).bodyHeight;
            // The reserve is in height alone. A card 200 high with a body height of 300, at a
            // scale of 2, gets an image 1000 pixels high.
            background_ = QImage(device.width(), static_cast<int>(std::ceil((height() + room) * ratio)),
                                 QImage::Format_ARGB32_Premultiplied);
            background_.setDevicePixelRatio(ratio);
        }
        backgroundSize_ = size();
        backgroundIsDark_ = isDark_;
        backgroundComposited_ = compositing_;
        QPainter painter(&background_);
        // Reused memory holds the last drawing and new memory is uninitialised, so the card's area
        // is overwritten with transparency before anything is blended onto it.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        const Colors colors = Colors::forScheme(isDark_);
        const QPainterPath path = bodyShape();
        if (compositing_) {
            painter.setRenderHint(QPainter::Antialiasing);
            paintSoftRoundedRectShadow(painter, path.boundingRect(), cornerRadius, colors.shadow, 12,
                                       QPointF(0, 5));
        } else {
            // The window is cut to the card: its antialiased edge lies on the card's colour, opaque.
            QColor ground = colors.cardBackground;
            ground.setAlpha(255);
            // Fills exactly the region the window is cut to, then lifts the clip so the smooth
            // outline can be drawn over it.
            painter.setClipRegion(FloatingPanelWindow::bodyRegion(path));
            painter.fillRect(rect(), ground);
            painter.setClipping(false);
            painter.setRenderHint(QPainter::Antialiasing);
        }
        painter.fillPath(path, colors.cardBackground);
        strokeInside(painter, path, cardTeal, 1.2);
    }
    QPainter painter(this);
    // Replaces the window's pixels, alpha included, so the soft shadow is not blended onto what
    // was there before.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The source rectangle counts image pixels and the target logical ones: at a scale of 2, an
    // exposed strip from x 10, 50 wide, is read from x 20, 100 wide.
    painter.drawImage(event->rect(), background_,
                      QRectF(QRectF(event->rect()).topLeft() * ratio, QSizeF(event->rect().size()) * ratio));
}

}  // namespace glimmet
