/*
 * Runs a test bench for polishing: an input, a style menu and a run button, with a result panel
 * and a failure box below. The model owns the text, the style and the state of the run. Typing and
 * clicks only call the model, and its changed signal leads to refresh(), which writes the state
 * into widgets that build() created once. restyle() handles fonts and colours; it runs within
 * refresh() and also alone when the input's focus changes.
 */
#include "app/pages/PolishPlaygroundSection.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/pages/GrowingPlainTextEdit.h"
#include "app/pages/PlaygroundStylePicker.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

// Shared by both themes; for the failure box's fill only the opacity differs.
const QColor playgroundFailureRed(229, 72, 77);

QString playgroundQ(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// build() must come first because refresh() writes to the widgets it creates. The closing
// refresh() shows the state the model already has, for which no signal will come.
PolishPlaygroundSection::PolishPlaygroundSection(PolishPlaygroundModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("ai.playground"));
    build();
    connect(&model_, &PolishPlaygroundModel::changed, this, &PolishPlaygroundSection::refresh);
    refresh();
}

// Child widgets are deleted by the base class destructor, after this class's own part is gone. A
// focusChanged signal at that point would still call restyle(), so the connections are cut here,
// while the object is whole.
PolishPlaygroundSection::~PolishPlaygroundSection() {
    // The input loses its focus while the widgets go; this section hears nothing of it.
    input_->disconnect(this);
}

// The language is asked of the model at each call, so the next refresh() picks up a change.
QString PolishPlaygroundSection::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(model_.isChinese() ? chinese : english);
}

// Creates and wires the widgets. Most texts, colours and icons are left empty here, since
// refresh() and restyle() fill them in; a new widget with a text or a themed look needs its line
// there too.
void PolishPlaygroundSection::build() {
    auto& outer = *std::make_unique<QVBoxLayout>(this).release();
    outer.setContentsMargins(0, 0, 0, 0);
    auto* card = addTo<GlimmetCard>(outer, false, 16, 12);
    card->setObjectName(QStringLiteral("ai.playgroundCard"));
    auto body = std::make_unique<QWidget>();
    auto& c = *std::make_unique<QVBoxLayout>(body.get()).release();
    c.setContentsMargins(0, 0, 0, 0);
    c.setSpacing(12);

    QBoxLayout* header = addRow(c, 8);
    headerSymbol_ = addTo<QLabel>(*header);
    headerSymbol_->setFixedSize(14, 14);
    title_ = addPlainLabel(*header, QStringLiteral("ai.playgroundTitle"), false);
    header->addStretch(1);
    header->addSpacing(8);
    modelTag_ = addTo<GlimmetMonoTag>(*header, QString(), true);
    modelTag_->setObjectName(QStringLiteral("ai.playgroundModel"));

    input_ = addTo<GrowingPlainTextEdit>(c, 3, 6, 9.0);
    input_->setObjectName(QStringLiteral("ai.playgroundInput"));
    connect(input_, &GrowingPlainTextEdit::edited, this,
            [this](const QString& typed) { model_.editInput(typed.toStdString()); });
    // Focus changes only the look of the input's border, so restyle() is enough and no text has to
    // be written again.
    connect(input_, &GrowingPlainTextEdit::focusChanged, this, [this] { restyle(); });

    QBoxLayout* controls = addRow(c, 10);
    swapButton_ = addTo<GlimmetButton>(*controls, QString(), GlimmetButtonStyle::quiet, true);
    swapButton_->setObjectName(QStringLiteral("ai.playgroundSwap"));
    connect(swapButton_, &QAbstractButton::clicked, this, [this] { model_.swapSample(); });
    stylePicker_ = addTo<PlaygroundStylePicker>(*controls);
    stylePicker_->setObjectName(QStringLiteral("ai.playgroundStyle"));
    stylePicker_->setFixedWidth(135);
    // The items are added without names, which refresh() sets in the current language. Their order
    // is that of allCases, and both the handler below and refresh() rely on it to match an index
    // to a style.
    for (const PolishStyle style : allCases<PolishStyle>()) {
        stylePicker_->addItem(QString(), static_cast<int>(style));
    }
    // activated reports the user's choice and not a setCurrentIndex() call, so the selection made
    // in refresh() does not come back here. The sign is tested before the cast, because -1 would
    // become a huge unsigned number.
    connect(stylePicker_, &QComboBox::activated, this, [this](int index) {
        const auto& styles = allCases<PolishStyle>();
        if (index >= 0 && static_cast<std::size_t>(index) < styles.size()) {
            model_.setTestStyle(styles[static_cast<std::size_t>(index)]);
        }
    });
    controls->addStretch(1);
    controls->addSpacing(8);
    runButton_ = addTo<GlimmetButton>(*controls, QString(), GlimmetButtonStyle::primary, false);
    runButton_->setObjectName(QStringLiteral("ai.playgroundRun"));
    connect(runButton_, &QAbstractButton::clicked, this, [this] { model_.run(); });

    resultPanel_ = addTo<SurfacePlate>(c, QColor(), QColor(), 8.0);
    resultPanel_->setObjectName(QStringLiteral("ai.playgroundResult"));
    QBoxLayout& panel = resultPanel_->layout();
    // The panel stacks its header row above the result text, so the direction is set to vertical.
    panel.setDirection(QBoxLayout::TopToBottom);
    panel.setContentsMargins(12, 12, 12, 12);
    panel.setSpacing(10);
    QBoxLayout* first = addRow(panel, 8);
    resultStyle_ = addTo<GlimmetMonoTag>(*first, QString(), false);
    resultStyle_->setObjectName(QStringLiteral("ai.playgroundResultStyle"));
    resultModel_ = addTo<GlimmetBadge>(*first, QString(), false, true);
    resultModel_->setObjectName(QStringLiteral("ai.playgroundResultModel"));
    timing_ = addPlainLabel(*first, QStringLiteral("ai.playgroundTiming"), false);
    first->addStretch(1);
    first->addSpacing(8);
    copyButton_ = addTo<GlimmetButton>(*first, QString(), GlimmetButtonStyle::quiet, true);
    copyButton_->setObjectName(QStringLiteral("ai.playgroundCopy"));
    connect(copyButton_, &QAbstractButton::clicked, this, [this] { model_.copyResult(); });
    resultBody_ = addTo<QLabel>(panel);
    resultBody_->setObjectName(QStringLiteral("ai.playgroundResultText"));
    resultBody_->setWordWrap(true);
    // Rich text allows the line height and the coloured cursor that refresh() adds. It also means
    // that text from the model has to be escaped before it is set.
    resultBody_->setTextFormat(Qt::RichText);
    resultBody_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The panel's width decides where lines break; a long line of Chinese, which has no spaces to
    // break at, would otherwise widen the label past the panel's edge.
    resultBody_->setSizePolicy(QSizePolicy::Ignored, resultBody_->sizePolicy().verticalPolicy());

    failureBox_ = addTo<SurfacePlate>(c, QColor(), QColor(), 8.0);
    failureBox_->setObjectName(QStringLiteral("ai.playgroundFailure"));
    QBoxLayout& failure = failureBox_->layout();
    failure.setContentsMargins(12, 12, 12, 12);
    failure.setSpacing(8);
    failureSymbol_ = addTo<QLabel>(failure);
    failureSymbol_->setFixedSize(13, 14);
    failureSymbol_->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    // Keeps the symbol beside the title when the message wraps over several lines.
    failure.setAlignment(failureSymbol_, Qt::AlignTop);
    QBoxLayout* failureTexts = addColumn(failure, 2);
    failureTitle_ = addPlainLabel(*failureTexts, QStringLiteral("ai.playgroundFailureTitle"), false);
    failureMessage_ = addPlainLabel(*failureTexts, QStringLiteral("ai.playgroundFailureText"), true);
    failure.setStretchFactor(failureTexts, 1);

    // Only ownership moves to the card. The member pointers to widgets inside the body stay valid.
    card->setContent(std::move(body));
}

// Applies fonts, colours and icons from the current theme. Each value is computed anew, so it can
// run any number of times, but only after build() has set the pointers.
void PolishPlaygroundSection::restyle() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const bool dark = theme.isDark();
    const QColor heading = dark ? QColor(255, 255, 255) : QColor(18, 55, 71);
    const QColor idleBorder = dark ? QColor(200, 232, 236, 36) : QColor(213, 228, 225);
    // Read on each call, so the pixmaps fit the pixel ratio the widget has now.
    const double ratio = devicePixelRatioF();
    headerSymbol_->setPixmap(
        SymbolIcons::pixmap("text.bubble.fill", SymbolWeight::semibold, 13, theme.teal(), ratio));
    setLabelLook(*title_, glimmetSystemFont(13.5, QFont::DemiBold), heading);
    const bool focused = input_->hasFocus();
    input_->setFont(glimmetSystemFont(13));
    // Each arg() call fills the lowest markers still open: the first takes %1 and %2, the width
    // takes %3, the last takes %4 and %5. Changing the order of the calls would put the width
    // where a colour belongs. With focus the border is 1.3px wide in the bright teal, without it
    // 1px in the idle colour.
    input_->setStyleSheet(
        QStringLiteral(
            "QPlainTextEdit { color: %1; background: %2; border: %3px solid %4; border-radius: 8px;"
            " padding: 8px 10px; selection-background-color: %5; }")
            .arg(styleSheetColor(theme.ink()), styleSheetColor(theme.surfaceSubtle()))
            .arg(focused ? 1.3 : 1.0)
            .arg(styleSheetColor(focused ? theme.tealBright() : idleBorder),
                 styleSheetColor(withOpacity(theme.tealBright(), 0.35))));
    swapButton_->setIcon(
        SymbolIcons::icon("arrow.triangle.2.circlepath", SymbolWeight::regular, 11, theme.ink()));
    copyButton_->setIcon(SymbolIcons::icon("doc.on.doc", SymbolWeight::regular, 11, theme.ink()));
    stylePicker_->setFont(glimmetSystemFont(12));
    stylePicker_->setChevronColor(theme.muted());
    // The first three markers occur twice, so the open list gets the same background, text and
    // border colours as the closed box.
    stylePicker_->setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                       " padding: 3px 8px; }"
                       "QComboBox:disabled { color: %4; }"
                       "QComboBox::drop-down { border: none; width: 18px; }"
                       "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                       " selection-background-color: %5; selection-color: %6; }")
            .arg(styleSheetColor(theme.surfaceSubtle()), styleSheetColor(theme.ink()),
                 styleSheetColor(idleBorder), styleSheetColor(theme.subtle()), styleSheetColor(theme.tint()),
                 styleSheetColor(theme.tealInk())));
    resultPanel_->setColors(theme.tint(), withOpacity(theme.tealBright(), 0.45));
    setLabelLook(*timing_, glimmetMonospacedFont(11, QFont::Medium), theme.muted());
    resultBody_->setFont(glimmetSystemFont(13.5));
    setLabelLook(*resultBody_, glimmetSystemFont(13.5), heading);
    failureBox_->setColors(withOpacity(playgroundFailureRed, dark ? 0.16 : 0.08),
                           withOpacity(playgroundFailureRed, 0.35));
    failureSymbol_->setPixmap(SymbolIcons::pixmap("exclamationmark.triangle.fill", SymbolWeight::regular, 13,
                                                  playgroundFailureRed, ratio));
    setLabelLook(*failureTitle_, glimmetSystemFont(12.5, QFont::DemiBold), playgroundFailureRed);
    setLabelLook(*failureMessage_, glimmetSystemFont(12), theme.ink());
}

// Writes the model's state over the widgets without comparing it to what they show, so it can be
// called after any change. Parts that depend on a result or a failure are filled only while their
// panel is shown.
void PolishPlaygroundSection::refresh() {
    restyle();
    const GlimmetTheme theme = glimmetTheme(*this);
    const bool chinese = model_.isChinese();
    const bool testing = model_.isTesting();
    title_->setText(text("实时润色测试演练场", "Live Polish Playground"));
    modelTag_->setText(playgroundQ(model_.effectiveModelName()));
    input_->setPlaceholderText(text("输入一段文本，实时测试流式润色效果…",
                                    "Enter a paragraph to test live streaming text polishing…"));
    // A swapped sample reaches the field this way. After a change that began with typing here, the
    // call can hand the field text it already holds.
    input_->showText(playgroundQ(model_.testInput()));

    swapButton_->setText(text("切换中/英长文示例", "Swap ZH/EN Sample"));
    // The sample and the style are locked while a run is out.
    swapButton_->setEnabled(!testing);
    stylePicker_->setToolTip(text("测试风格", "Style"));
    stylePicker_->setAccessibleName(text("测试风格", "Style"));
    // Counts along with the styles to find each one's item, since the items were added in the same
    // order.
    int index = 0;
    for (const PolishStyle style : allCases<PolishStyle>()) {
        stylePicker_->setItemText(index, playgroundQ(std::string(displayName(style, chinese))));
        if (style == model_.testStyle()) {
            // Keeps the combo box from signalling a selection made by code. The blocker ends with
            // this if block, so signals work again for the next item.
            const QSignalBlocker quiet(stylePicker_);
            stylePicker_->setCurrentIndex(index);
        }
        ++index;
    }
    stylePicker_->setEnabled(!testing);
    // While a run is out the button shows that it works; the indicator is a symbol of its own.
    runButton_->setText(testing ? text("润色生成中…", "Polishing…") : text("测试润色", "Test Polish"));
    const QColor runInk = theme.primaryButtonForeground();
    runButton_->setIcon(testing ? SymbolIcons::icon("circle.dotted", SymbolWeight::semibold, 11.5, runInk)
                                : SymbolIcons::icon("wand.and.stars", SymbolWeight::semibold, 11.5, runInk));
    // The model alone decides whether a run may start; the view adds no condition.
    runButton_->setEnabled(model_.canRun());

    resultPanel_->setVisible(model_.showsResultPanel());
    failureBox_->setVisible(model_.showsFailure());
    if (model_.showsResultPanel()) {
        resultStyle_->setText(playgroundQ(model_.resultStyleName()));
        const std::string& modelName = model_.resultModelName();
        resultModel_->setText(playgroundQ(modelName));
        // Without a model name the badge is hidden, so no empty shape remains.
        resultModel_->setVisible(!modelName.empty());
        const std::optional<std::string> timing = model_.timingText();
        timing_->setText(playgroundQ(timing.value_or(std::string())));
        timing_->setVisible(timing.has_value());
        copyButton_->setText(text("复制润色结果", "Copy Result"));
        // Copying depends on a stored output, not on the text that is still streaming in.
        copyButton_->setVisible(model_.output().has_value());
        // The model's text is shown as text, never as markup.
        const bool streaming = model_.isStreaming();
        // Outside streaming the optional output is dereferenced, which relies on the model showing
        // the panel only while it streams or holds an output. Escaping is done on the bare text,
        // before the tags are put around it, since doing it later would escape those tags as well.
        const QString body =
            playgroundQ(streaming ? model_.streamingText() : model_.output()->polishedText).toHtmlEscaped();
        // The same pair of colours serves as the heading colour in restyle(); change them
        // together.
        const QString heading = styleSheetColor(theme.isDark() ? QColor(255, 255, 255) : QColor(18, 55, 71));
        // The pre-wrap style keeps line breaks and runs of spaces, which HTML would otherwise fold
        // into one space. Both values go in through a single arg() call, so a polished text that
        // contains %1 is left alone. A further arg() call on html would replace that %1.
        QString html =
            QStringLiteral("<div style=\"white-space: pre-wrap; line-height: 128%; color: %1;\">%2")
                .arg(heading, body);
        // The cursor goes inside the div, right behind the last character. Its arg() call works on
        // the span's own literal and not on html.
        if (streaming) {
            html += QStringLiteral("<span style=\"font-size: 12pt; font-weight: 600; color: %1;\"> ▍</span>")
                        .arg(styleSheetColor(theme.tealBright()));
        }
        html += QStringLiteral("</div>");
        resultBody_->setText(html);
        // Each refresh() replaces the label's text, which would drop a selection while the text
        // grows, so selecting waits until streaming is over.
        resultBody_->setTextInteractionFlags(streaming ? Qt::NoTextInteraction : Qt::TextSelectableByMouse);
    }
    if (model_.showsFailure()) {
        failureTitle_->setText(text("润色失败", "Polish Failed"));
        // A failure without a message leaves this label empty under the title.
        failureMessage_->setText(playgroundQ(model_.errorMessage().value_or(std::string())));
    }
}

// A theme change needs the full refresh(), because the run button's icon and the result's HTML
// carry theme colours that restyle() does not set. The flag stops recursion: a PaletteChange
// raised on this widget during that refresh() still reaches the base class but starts no second
// one.
void PolishPlaygroundSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        restyling_ = true;
        refresh();
        restyling_ = false;
    }
}

}  // namespace glimmet
