/*
 * Builds the panel for trying out a translation. The input field and the buttons are created once
 * and kept in members, while the header and the result are callbacks that read the page model when
 * they run. Typed text and button clicks go into the model, and the result part turns the model's
 * state into a result box, an error box or an empty widget. Nothing flows straight from a button
 * to the result: the model is the only link between them.
 */
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <algorithm>

#include "app/pages/TranslatePage.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/translation/LanguageDetector.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

// The test translation: the text, the button, and the result with its engine.

namespace glimmet {

void TranslatePage::buildTestPanel(QBoxLayout& column) {
    // The helper needs somewhere to store the card, but only the stack is used here. The card
    // itself belongs to the page's widgets.
    GlimmetCard* card = nullptr;
    QBoxLayout& stack = addTranslateCard(column, "translate.testPanel", 12, card);
    addPart(stack, [this] { return buildTestHeader(); });

    testInputField_ = addTo<QPlainTextEdit>(stack);
    testInputField_->setObjectName(QStringLiteral("translate.testInput"));
    // Tab moves on to the next control instead of putting a tab character into the text.
    testInputField_->setTabChangesFocus(true);
    // The height follows the text between two and five lines, plus 24 px. With a line spacing of
    // 17, one line still gives 2 * 17 + 24 = 58, and nine lines stop at 5 * 17 + 24 = 109. The
    // helper captures only `this`, so the signal handler can hold a copy of it.
    const auto fitLines = [this] {
        const QFontMetrics metrics(glimmetSystemFont(13, QFont::Normal));
        const int lines = std::clamp(testInputField_->document()->lineCount(), 2, 5);
        testInputField_->setFixedHeight(lines * metrics.lineSpacing() + 24);
    };
    // The first height is set by hand, as no text change has been signalled yet.
    fitLines();
    connect(testInputField_, &QPlainTextEdit::textChanged, this, [this, fitLines] {
        fitLines();
        // `textChanged` also fires when code sets the text. While `syncing_` is set the change is
        // not passed to the model, but the height is still adjusted, because the new text may have
        // another number of lines.
        if (!syncing_) {
            model_->setTestInput(testInputField_->toPlainText().toStdString());
        }
    });

    QBoxLayout* buttons = addRow(stack, 10);
    swapButton_ = addTo<GlimmetButton>(*buttons, QString(), GlimmetButtonStyle::quiet, true);
    swapButton_->setObjectName(QStringLiteral("translate.swapSample"));
    connect(swapButton_, &QAbstractButton::clicked, this, [this] { model_->swapTestSample(); });
    cacheButton_ = addTo<GlimmetButton>(*buttons, QString(), GlimmetButtonStyle::quiet, true);
    cacheButton_->setObjectName(QStringLiteral("translate.clearCache"));
    connect(cacheButton_, &QAbstractButton::clicked, this, [this] { model_->clearTranslationCache(); });
    buttons->addStretch(1);
    testButton_ = addTo<GlimmetButton>(*buttons, QString(), GlimmetButtonStyle::primary, false);
    testButton_->setObjectName(QStringLiteral("translate.runTest"));
    connect(testButton_, &QAbstractButton::clicked, this, [this] {
        // The old result makes way for the new one; the page keeps its length meanwhile, or a page
        // scrolled down to the panel would jump under the pointer.
        QWidget* const canvas = scroll_->widget();
        // The height must be fixed before the test starts, while the canvas still has its old
        // length. This handler does not lift the minimum again, so whoever changes the result
        // display has to keep that in mind.
        canvas->setMinimumHeight(canvas->height());
        model_->runTranslationTest();
    });

    addPart(stack, [this] { return buildTestResult(); });
}

std::unique_ptr<QWidget> TranslatePage::buildTestHeader() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto header = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*header, QBoxLayout::LeftToRight, 8);
    addTo<SurfaceSymbol>(row, "text.bubble.fill", 13, SymbolWeight::semibold, theme.teal());
    addTo<SurfaceLabel>(row, localized("测试翻译"), 13.5, QFont::DemiBold, colors.heading);
    row.addStretch(1);
    // The stretch can shrink to nothing in a narrow window; the fixed spacing then still keeps the
    // tag off the title.
    row.addSpacing(8);
    auto* tag = addTo<GlimmetMonoTag>(row, QString::fromStdString(model_->testEngineLabel()), true);
    tag->setObjectName(QStringLiteral("translate.testEngine"));
    return header;
}

// The states are tested in order: a result box comes first, then an error, then nothing. An error
// message is therefore not shown as long as the model asks for the result box.
std::unique_ptr<QWidget> TranslatePage::buildTestResult() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    const bool dark = theme.isDark();
    const TranslatePageModel& model = *model_;
    if (model.showsResultBox()) {
        const auto& output = model.testOutput();
        auto box = std::make_unique<SurfacePlate>(theme.tint(), colorWithAlpha(theme.tealBright(), 0.45), 8);
        box->setObjectName(QStringLiteral("translate.resultBox"));
        QBoxLayout& stack = box->layout();
        stack.setDirection(QBoxLayout::TopToBottom);
        stack.setContentsMargins(12, 12, 12, 12);
        stack.setSpacing(10);
        QBoxLayout* facts = addRow(stack, 8);
        // The box can be shown before there is a finished output. Until then the languages, like
        // the text further down, come from the streaming values; once there is an output, its own
        // values are used.
        const std::string source = output ? output->detectedSourceLanguage : model.testStreamingSourceCode();
        const std::string target = output ? output->targetLanguage : model.testStreamingTargetCode();
        // Named as every page and the bubble name the engine.
        const std::string engine = model.testStreamingEngineName();
        addTo<GlimmetMonoTag>(
            *facts,
            QString::fromStdString(LanguageDetector::displayName(source, isChinese()) + " → " +
                                   LanguageDetector::displayName(target, isChinese())),
            false);
        if (!engine.empty()) {
            addTo<GlimmetBadge>(*facts, QString::fromStdString(engine), false, true);
        }
        // A cache hit takes the place of the timing, so the two are not shown together. The timing
        // does not need a finished output, only a text from the model.
        if (output && output->cacheHit) {
            auto* pill = addTo<SurfacePlate>(*facts, colorWithAlpha(theme.tealBright(), dark ? 0.22 : 0.16),
                                             colorWithAlpha(theme.tealBright(), 0.45), 9);
            pill->setObjectName(QStringLiteral("translate.cachePill"));
            pill->layout().setDirection(QBoxLayout::LeftToRight);
            pill->layout().setSpacing(4);
            pill->layout().setContentsMargins(8, 3, 8, 3);
            addTo<SurfaceSymbol>(pill->layout(), "bolt.fill", 9.5, SymbolWeight::semibold, theme.tealInk());
            addTo<SurfaceLabel>(pill->layout(), text("缓存命中 · <1 ms", "Cache Hit · <1 ms"), 11,
                                QFont::DemiBold, theme.tealInk(), true);
        } else if (const auto timing = model.testTimingText()) {
            auto* label = addTo<SurfaceLabel>(*facts, QString::fromStdString(*timing), 11, QFont::Medium,
                                              theme.muted(), true);
            label->setObjectName(QStringLiteral("translate.timing"));
        }
        facts->addStretch(1);
        facts->addSpacing(8);
        // Only a finished translation can be copied. The handler holds its own copy of the text,
        // so the button copies what this box was built with even if the model's output changes
        // later.
        if (output) {
            auto* copy = addTo<GlimmetButton>(*facts, localized("复制译文"), GlimmetButtonStyle::quiet, true);
            copy->setObjectName(QStringLiteral("translate.copyResult"));
            copy->setIcon(SymbolIcons::icon("doc.on.doc", SymbolWeight::regular, 11, theme.inkStrong()));
            connect(copy, &QAbstractButton::clicked, this,
                    [this, translated = output->translatedText] { copyTestResult(translated); });
        }
        // The label shows rich text, so the translation is escaped to keep its characters from
        // being read as markup. Escaping must come before the line breaks are replaced, or the
        // inserted tags would be escaped too: "a<b", a newline and "c" become "a&lt;b<br>c".
        QString shown = QString::fromStdString(output ? output->translatedText : model.testStreamingText())
                            .toHtmlEscaped()
                            .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        // The cursor mark is markup of its own, so it is added after the escaping.
        if (model.isStreaming()) {
            shown += QStringLiteral("<span style=\"color:%1; font-size:12pt; font-weight:600;\"> ▍</span>")
                         .arg(theme.tealBright().name());
        }
        auto* textLabel = addTo<QLabel>(stack);
        textLabel->setObjectName(QStringLiteral("translate.resultText"));
        textLabel->setTextFormat(Qt::RichText);
        textLabel->setWordWrap(true);
        textLabel->setFont(glimmetSystemFont(13.5, QFont::Normal));
        // Both values go into one `arg` call, which replaces them in a single pass. With two
        // chained calls, a "%2" or similar inside the inserted text could be taken for a
        // placeholder.
        textLabel->setText(QStringLiteral("<div style=\"line-height:130%; color:%1;\">%2</div>")
                               .arg(colors.heading.name(), shown));
        // The text can be selected with the mouse only once streaming has ended.
        if (!model.isStreaming()) {
            textLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        return box;
    }
    if (const auto& error = model.testErrorMessage()) {
        auto box = std::make_unique<SurfacePlate>(colorWithAlpha(colors.red, dark ? 0.16 : 0.08),
                                                  colorWithAlpha(colors.red, 0.35), 8);
        box->setObjectName(QStringLiteral("translate.errorBox"));
        QBoxLayout& row = box->layout();
        row.setDirection(QBoxLayout::LeftToRight);
        row.setContentsMargins(12, 12, 12, 12);
        row.setSpacing(8);
        row.setAlignment(Qt::AlignTop);
        // The 1 px margin above and the stretch below keep the symbol beside the title when a long
        // message wraps over several lines.
        QBoxLayout* symbolColumn = addColumn(row, 0);
        symbolColumn->setContentsMargins(0, 1, 0, 0);
        addTo<SurfaceSymbol>(*symbolColumn, "exclamationmark.triangle.fill", 13, SymbolWeight::regular,
                             colors.red);
        symbolColumn->addStretch(1);
        QBoxLayout* texts = addColumn(row, 2);
        addTo<SurfaceLabel>(*texts, localized("翻译失败"), 12.5, QFont::DemiBold, colors.red);
        auto* message = addTo<SurfaceLabel>(*texts, QString::fromStdString(*error), 12, QFont::Normal,
                                            theme.ink(), false, true);
        message->setObjectName(QStringLiteral("translate.errorText"));
        row.setStretchFactor(texts, 1);
        return box;
    }
    // With neither a result nor an error the caller still gets a real, empty widget rather than a
    // null pointer.
    return std::make_unique<QWidget>();
}

}  // namespace glimmet
