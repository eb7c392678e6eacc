/*
 * Builds the text polish settings card and keeps it in step with its model. Construction creates
 * the widgets once, subscribes to the model and fills them in; later changes go through the same
 * widgets. User input travels one way, from a widget signal to a model call, and comes back
 * through the model's changed signal, which runs refresh(). Since refresh() also moves the
 * switches and the slider, a shared flag and a signal blocker stop those moves from being taken
 * for user input. Colours are applied apart from texts and values, so a palette or focus change
 * restyles the card without reloading it.
 */
#include "app/pages/PolishSettingsSection.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>
#include <cmath>

#include "app/pages/GrowingPlainTextEdit.h"
#include "app/pages/PolishStyleCard.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

// Reads the bytes as UTF-8, so Chinese texts held in a std::string survive the conversion.
QString polishQ(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// The order matters: refresh() and restyle() use the widget pointers unchecked, so build() must
// have set them before the model can signal or the first refresh() runs.
PolishSettingsSection::PolishSettingsSection(PolishSettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model), modelAlive_(&model) {
    setObjectName(QStringLiteral("ai.polishSection"));
    build();
    connect(&model_, &PolishSettingsModel::changed, this, &PolishSettingsSection::refresh);
    refresh();
}

// Qt deletes child widgets in the QWidget base destructor, after this class's own members are
// gone. A focus signal arriving then would run restyle() over destroyed vectors, so every
// connection from the field to this section is cut here first.
PolishSettingsSection::~PolishSettingsSection() {
    // The field loses its focus while the widgets go; this section hears nothing of it.
    promptField_->disconnect(this);
}

// The language is asked of the model on each call and nothing is cached, so the next refresh()
// shows a changed language. Both literals must be UTF-8.
QString PolishSettingsSection::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(model_.isChinese() ? chinese : english);
}

// The line has no colour of its own yet. It fills itself from its palette's Window colour, which
// restyle() sets for each widget in hairlines_, so a rule added without being recorded there would
// miss the theme.
QWidget* PolishSettingsSection::addHairline(QBoxLayout& column) {
    auto* line = addTo<QWidget>(column);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    hairlines_.push_back(line);
    return line;
}

// Lays out a title over a subtitle with a switch beside them and returns plain pointers to the
// three. The labels start empty, and refresh() fills them. The setter is called with the model as
// its first argument, which lets callers pass a model member function directly.
PolishSettingsSection::SettingRow PolishSettingsSection::addSettingRow(
    QBoxLayout& column, const char* name, std::function<void(PolishSettingsModel&, bool)> set) {
    SettingRow row;
    QBoxLayout* line = addRow(column, 12);
    QBoxLayout* texts = addColumn(*line, 2);
    row.title = addPlainLabel(*texts, QString(), false);
    row.subtitle = addPlainLabel(*texts, QString(), true);
    // The texts take the spare width, which keeps the switch at the far end of the row.
    line->setStretchFactor(texts, 1);
    row.toggle = addTo<GlimmetSwitch>(*line);
    row.toggle->setObjectName(QString::fromLatin1(name));
    // A button's toggled signal also fires when code changes its state. Without the syncing_
    // check, showing a stored value would write it back to the model and could set off another
    // round of changes.
    connect(row.toggle, &QAbstractButton::toggled, this, [this, set = std::move(set)](bool on) {
        if (!syncing_) {
            set(model_, on);
        }
    });
    return row;
}

// Runs once, from the constructor. It creates the widgets, their object names and their
// connections, and leaves texts, colours and values to refresh() and restyle().
void PolishSettingsSection::build() {
    // A layout constructed with a widget is installed on it and owned by it, so release() hands
    // the pointer to Qt. The same pattern is used for the other layouts made here.
    auto& outer = *std::make_unique<QVBoxLayout>(this).release();
    outer.setContentsMargins(0, 0, 0, 0);
    auto* card = addTo<GlimmetCard>(outer, false, 16, 12);
    card->setObjectName(QStringLiteral("ai.polishCard"));
    auto body = std::make_unique<QWidget>();
    auto& c = *std::make_unique<QVBoxLayout>(body.get()).release();
    c.setContentsMargins(0, 0, 0, 0);
    c.setSpacing(14);

    QBoxLayout* header = addRow(c, 10);
    headerSymbol_ = addTo<QLabel>(*header);
    headerSymbol_->setFixedSize(14, 14);
    QBoxLayout* titles = addColumn(*header, 2);
    title_ = addPlainLabel(*titles, QStringLiteral("ai.polishTitle"), false);
    subtitle_ = addPlainLabel(*titles, QStringLiteral("ai.polishSubtitle"), true);
    header->setStretchFactor(titles, 1);
    header->addSpacing(10);
    QBoxLayout* trailing = addRow(*header, 8);
    capsuleBadge_ = addTo<GlimmetBadge>(*trailing, QString(), false, true);
    capsuleBadge_->setObjectName(QStringLiteral("ai.polishCapsuleBadge"));
    capsuleSwitch_ = addTo<GlimmetSwitch>(*trailing);
    capsuleSwitch_->setObjectName(QStringLiteral("ai.polishCapsule"));
    connect(capsuleSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (!syncing_) {
            model_.setShownInCapsule(on);
        }
    });
    addHairline(c);

    // The style grid and the instruction sit together, without a rule between them.
    QBoxLayout* styleAndPrompt = addColumn(c, 14);
    QBoxLayout* styleGroup = addColumn(*styleAndPrompt, 8);
    QBoxLayout* styleHead = addRow(*styleGroup, 8);
    styleLabel_ = addPlainLabel(*styleHead, QStringLiteral("ai.polishStyleLabel"), false);
    styleHead->addStretch(1);
    styleTag_ = addTo<GlimmetMonoTag>(*styleHead, QString(), false);
    styleTag_->setObjectName(QStringLiteral("ai.polishStyleTag"));
    auto* grid = addTo<QWidget>(*styleGroup);
    auto& cells = *std::make_unique<QGridLayout>(grid).release();
    cells.setContentsMargins(0, 0, 0, 0);
    cells.setSpacing(8);
    int index = 0;
    // Cards fill the grid in rows of three: index 4 lands in row 1, column 1. The equal column
    // stretch set afterwards keeps the three columns sharing the width evenly.
    for (const PolishStyle style : allCases<PolishStyle>()) {
        auto styleCard = std::make_unique<PolishStyleCard>(style);
        // The click only tells the model. Which card looks selected is decided in refresh(), from
        // the stored default style.
        connect(styleCard.get(), &QAbstractButton::clicked, this,
                [this, style] { model_.selectDefaultStyle(style); });
        // The vector keeps a plain pointer for later updates. Ownership passes to the grid widget
        // on the next line, because adding to an installed layout gives the card that parent.
        styleCards_.push_back(styleCard.get());
        cells.addWidget(styleCard.release(), index / 3, index % 3);
        ++index;
    }
    for (int column = 0; column < 3; ++column) {
        cells.setColumnStretch(column, 1);
    }

    promptGroup_ = addTo<QWidget>(*styleAndPrompt);
    promptGroup_->setObjectName(QStringLiteral("ai.polishPromptGroup"));
    auto& prompt = *std::make_unique<QVBoxLayout>(promptGroup_).release();
    prompt.setContentsMargins(0, 0, 0, 0);
    prompt.setSpacing(6);
    QBoxLayout* promptHead = addRow(prompt, 6);
    promptTitle_ = addPlainLabel(*promptHead, QStringLiteral("ai.polishPromptTitle"), false);
    promptActive_ = addTo<GlimmetBadge>(*promptHead, QString(), false, false);
    promptActive_->setObjectName(QStringLiteral("ai.polishPromptActive"));
    promptCaption_ = addPlainLabel(*promptHead, QStringLiteral("ai.polishPromptCaption"), false);
    promptHead->addStretch(1);
    promptField_ = addTo<GrowingPlainTextEdit>(prompt, 2, 4, 8.0);
    promptField_->setObjectName(QStringLiteral("ai.polishPrompt"));
    promptField_->setSubmitsOnReturn(true);
    // Each edit updates the draft in the model, while submitting commits it as a separate step.
    connect(promptField_, &GrowingPlainTextEdit::edited, this,
            [this](const QString& typed) { model_.editCustomPrompt(typed.toStdString()); });
    connect(promptField_, &GrowingPlainTextEdit::submitted, this, [this] { model_.commitCustomPrompt(); });
    // Focus can change while the page is being torn down, when model_ may already dangle; a
    // reference cannot be tested, so the guarded pointer is. restyle() stays inside the check
    // because it reads the model too, and it is needed here because the field's outline depends on
    // focus.
    connect(promptField_, &GrowingPlainTextEdit::focusChanged, this, [this](bool focused) {
        if (modelAlive_) {
            model_.setCustomPromptFocused(focused);
            restyle();
        }
    });
    addHairline(c);

    inlineBubble_ = addSettingRow(c, "ai.polishInlineBubble", &PolishSettingsModel::setShowInlineBubble);
    addHairline(c);
    autoReplace_ = addSettingRow(c, "ai.polishAutoReplace", &PolishSettingsModel::setAutoReplaceEditable);
    addHairline(c);
    preserveLanguage_ =
        addSettingRow(c, "ai.polishPreserveLanguage", &PolishSettingsModel::setPreserveLanguage);
    addHairline(c);

    QBoxLayout* lengthGroup = addColumn(c, 10);
    longText_ =
        addSettingRow(*lengthGroup, "ai.polishLongTextOnly", &PolishSettingsModel::setOnlyShowForLongText);
    // Created with unset colours, which restyle() replaces. The threshold controls sit inside this
    // one plate so that refresh() can hide them together.
    lengthBox_ = addTo<SurfacePlate>(*lengthGroup, QColor(), QColor(), 8.0);
    lengthBox_->setObjectName(QStringLiteral("ai.polishLengthBox"));
    QBoxLayout& box = lengthBox_->layout();
    box.setDirection(QBoxLayout::TopToBottom);
    box.setContentsMargins(11, 11, 11, 11);
    box.setSpacing(6);
    QBoxLayout* lengthHead = addRow(box, 10);
    lengthLabel_ = addPlainLabel(*lengthHead, QStringLiteral("ai.polishLengthLabel"), false);
    lengthHead->addStretch(1);
    lengthTag_ = addTo<GlimmetMonoTag>(*lengthHead, QString(), false);
    lengthTag_->setObjectName(QStringLiteral("ai.polishLengthTag"));
    lengthSlider_ = addTo<QSlider>(box, Qt::Horizontal);
    lengthSlider_->setObjectName(QStringLiteral("ai.polishLengthSlider"));
    lengthSlider_->setRange(static_cast<int>(PolishSettingsModel::minimumLengthLow),
                            static_cast<int>(PolishSettingsModel::minimumLengthHigh));
    lengthSlider_->setSingleStep(static_cast<int>(PolishSettingsModel::minimumLengthStep));
    lengthSlider_->setPageStep(static_cast<int>(PolishSettingsModel::minimumLengthStep));
    // Connected after the range is set. Setting the range can move the slider from its initial
    // value into bounds, and an earlier connection would report that move to the model as a user's
    // choice.
    connect(lengthSlider_, &QSlider::valueChanged, this,
            [this](int value) { model_.moveMinimumLengthSlider(static_cast<double>(value)); });
    // A drag may end between steps: the slider then shows the stored step.
    connect(lengthSlider_, &QSlider::sliderReleased, this, &PolishSettingsSection::refresh);

    // The card takes over the finished body here; until then the unique_ptr owns it and everything
    // laid out inside.
    card->setContent(std::move(body));
}

// Reapplies every theme-dependent look without touching texts or stored values. It runs at the
// start of refresh(), on a focus change of the instruction field, and on a palette change.
void PolishSettingsSection::restyle() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const bool dark = theme.isDark();
    const QColor heading = dark ? QColor(255, 255, 255) : QColor(18, 55, 71);
    const QColor hairline = dark ? QColor(200, 232, 236, 26) : QColor(18, 55, 71, 26);
    const QColor idleBorder = dark ? QColor(200, 232, 236, 36) : QColor(213, 228, 225);
    // The icon is rendered for the current device pixel ratio.
    headerSymbol_->setPixmap(
        SymbolIcons::pixmap("wand.and.stars", SymbolWeight::semibold, 13, theme.teal(), devicePixelRatioF()));
    setLabelLook(*title_, 13.5, QFont::DemiBold, heading);
    setLabelLook(*subtitle_, 11.5, QFont::Normal, theme.muted());
    setLabelLook(*styleLabel_, 13, QFont::Medium, heading);
    setLabelLook(*promptTitle_, 12, QFont::DemiBold, heading);
    setLabelLook(*promptCaption_, 11, QFont::Normal, theme.muted());
    setLabelLook(*lengthLabel_, 12, QFont::Medium, heading);
    for (const SettingRow* row : {&inlineBubble_, &autoReplace_, &preserveLanguage_, &longText_}) {
        setLabelLook(*row->title, 13, QFont::Medium, heading);
        setLabelLook(*row->subtitle, 11.5, QFont::Normal, theme.muted());
    }
    // Each palette is copied and only its Window colour replaced, so the other roles stay as they
    // were. The hairline's alpha of 26 out of 255 is about 10 percent opacity.
    for (QWidget* line : hairlines_) {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, hairline);
        line->setPalette(palette);
    }
    lengthBox_->setColors(theme.surfaceSubtle(), hairline);
    // The field's outline: the accent while focused, a faint accent while the custom style is on.
    const QColor border = promptField_->hasFocus()        ? theme.tealBright()
                          : model_.isCustomPromptActive() ? withOpacity(theme.tealBright(), 0.45)
                                                          : idleBorder;
    const double borderWidth = promptField_->hasFocus() ? 1.3 : 1.0;
    promptField_->setFont(glimmetSystemFont(12.5));
    // The placeholders are filled in number order: the first pair takes %1 and %2, the width takes
    // %3 as the lowest one left, and the last pair takes %4 and %5. Reordering the calls would put
    // values in the wrong places.
    promptField_->setStyleSheet(
        QStringLiteral(
            "QPlainTextEdit { color: %1; background: %2; border: %3px solid %4; border-radius: 8px;"
            " padding: 7px 9px; selection-background-color: %5; }")
            .arg(styleSheetColor(theme.ink()), styleSheetColor(theme.surfaceSubtle()))
            .arg(borderWidth)
            .arg(styleSheetColor(border), styleSheetColor(withOpacity(theme.tealBright(), 0.35))));
    // The handle is taller than its groove, so the negative margin lets it overhang evenly: 4 px
    // of groove plus 6 px above and below gives the 16 px handle height.
    lengthSlider_->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; border-radius: 2px; background: %1; }"
                       "QSlider::sub-page:horizontal { height: 4px; border-radius: 2px; background: %2; }"
                       "QSlider::handle:horizontal { width: 16px; height: 16px; margin: -6px 0;"
                       " border-radius: 8px; background: %3; border: 1px solid %4; }")
            .arg(styleSheetColor(theme.switchTrackOff()), styleSheetColor(theme.teal()),
                 dark ? QStringLiteral("#e8f3f2") : QStringLiteral("#ffffff"),
                 styleSheetColor(theme.tealBright())));
    // The cards are handed no colours here, only asked to repaint.
    for (PolishStyleCard* styleCard : styleCards_) {
        styleCard->update();
    }
}

// Copies the model's whole state into the existing widgets, so it can be run again at any time
// after build(). It serves the constructor, the model's changed signal and the end of a slider
// drag.
void PolishSettingsSection::refresh() {
    restyle();
    const PolishConfig& polish = model_.settings();
    const bool chinese = model_.isChinese();
    title_->setText(text("文本润色设置", "Text Polish Settings"));
    subtitle_->setText(text("调用下方配置的 AI 模型自动润色选中段落，流式预览并支持一键替换原文",
                            "Automatically refine selected passages with your AI model, streaming in-place "
                            "with one-click replacement"));
    const bool shown = model_.isShownInCapsule();
    capsuleBadge_->setText(shown ? text("胶囊已启用", "In Capsule") : text("已隐藏", "Hidden"));
    capsuleBadge_->setMuted(!shown);
    // Switches follow the settings without writing them back; their knobs still move.
    syncing_ = true;
    // A signal raised by this call reaches its handler at once, in the same thread, so the flag
    // need only surround the call. It must be lowered again, or later clicks would be ignored.
    capsuleSwitch_->setOn(shown);
    syncing_ = false;

    styleLabel_->setText(text("默认润色风格", "Default Polish Style"));
    styleTag_->setText(polishQ(std::string(displayName(polish.defaultStyle, chinese))));
    for (PolishStyleCard* styleCard : styleCards_) {
        styleCard->setTexts(polishQ(std::string(displayName(styleCard->style(), chinese))),
                            polishQ(PolishSettingsModel::styleSummary(styleCard->style(), chinese)));
        styleCard->setSelected(styleCard->style() == polish.defaultStyle);
    }

    promptGroup_->setVisible(model_.isCustomPromptShown());
    promptTitle_->setText(text("自定义润色指令", "Custom Polish Instruction"));
    promptActive_->setText(text("当前生效", "Active"));
    // The badge and the caption share the heading row and exclude each other: the badge shows
    // while the custom instruction is in force, the caption otherwise.
    promptActive_->setVisible(model_.isCustomPromptActive());
    promptCaption_->setText(text("选择「自定义风格」时生效", "Used when Custom style is active"));
    promptCaption_->setVisible(!model_.isCustomPromptActive());
    promptField_->setPlaceholderText(text("例如：改写为温和礼貌的客服回复语气，保留核心信息",
                                          "e.g. Rewrite in a warm, polite support tone while preserving all "
                                          "key facts"));
    // The field the user is typing in is left alone.
    if (!promptField_->hasFocus()) {
        // Replacing the text mid-typing could disturb the cursor. A draft skipped because of focus
        // is picked up by the next refresh() that finds the field unfocused.
        promptField_->showText(polishQ(model_.customPromptDraft()));
    }

    // Fills one row and moves its switch under the syncing_ flag, for the same reason as the
    // capsule switch above.
    const auto showRow = [this](const SettingRow& row, const QString& title, const QString& subtitle,
                                bool on) {
        row.title->setText(title);
        row.subtitle->setText(subtitle);
        syncing_ = true;
        row.toggle->setOn(on);
        syncing_ = false;
    };
    showRow(inlineBubble_, text("在选区下方展开就地润色气泡", "Show inline polish bubble below selection"),
            text("流式展示润色后的文本，支持一键复制或回填替换选中区域",
                 "Streams the refined text in a lightweight bubble with copy and replace actions"),
            polish.showInlineBubble);
    showRow(autoReplace_, text("可编辑区润色后自动替换原文", "Auto-replace text in editable fields"),
            text("在输入框中润色完成后直接替换原文；划词点击「润色」时按住 Alt 可单次切换该行为",
                 "Replaces the selection automatically in editable fields; hold Alt while tapping Polish "
                 "to invert for a single run"),
            polish.autoReplaceEditable);
    showRow(preserveLanguage_, text("保持原文语言不变", "Preserve original language"),
            text("中文段落保持中文润色、英文段落保持英文润色，避免模型擅自翻译",
                 "Keep Chinese in Chinese and English in English without unintended translation"),
            polish.preserveLanguage);
    showRow(longText_, text("仅长文本显示「润色」按钮", "Only show Polish for longer text"),
            text("划选短词或单个术语时隐藏润色按钮，保持悬浮胶囊精简",
                 "Hide Polish on short word lookups so the floating capsule stays uncluttered"),
            polish.onlyShowForLongText);

    // Hiding the plate does not stop the updates below, so its tag and slider are already current
    // when it appears again.
    lengthBox_->setVisible(polish.onlyShowForLongText);
    lengthLabel_->setText(text("最小触发字数阈值", "Minimum character threshold"));
    // The tag is set outside the drag check, so it can follow the stored value while the slider is
    // still held.
    lengthTag_->setText(polishQ(model_.minimumLengthTag()));
    // The slider follows the stored value without writing it back; a drag is not interrupted.
    if (!lengthSlider_->isSliderDown()) {
        // The slider's handler does not look at syncing_, so its signals are blocked instead,
        // until this block ends. The position is rounded rather than cut off: 39.6 becomes 40,
        // where a bare cast would give 39.
        const QSignalBlocker quiet(lengthSlider_);
        lengthSlider_->setValue(
            static_cast<int>(std::lround(PolishSettingsModel::sliderPosition(polish.minCharacterCount))));
    }
}

// Follows a theme switch that arrives as a palette change. restyle() sets palettes and style
// sheets itself, which may raise further palette events, so restyling_ keeps a nested event from
// starting it again.
void PolishSettingsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        restyling_ = true;
        restyle();
        restyling_ = false;
    }
}

}  // namespace glimmet
