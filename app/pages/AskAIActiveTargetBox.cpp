/*
 * Builds and drives the settings box for the active target, while the model holds the values
 * behind it. The constructor creates the widgets and sends the person's edits to the model;
 * refresh() goes the other way and writes wording, switch states and field contents from the
 * model. The constructor gives the labels no wording and the plate no colours, so both refresh()
 * and restyle() have to run before the box is fit to show. Focus settles conflicts: refresh()
 * leaves a focused field alone, while showDrafts() overwrites it regardless.
 */
#include "app/pages/AskAIActiveTargetBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/pages/AskAITargetsStyle.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/GlimmetTheme.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

// The plate starts with two invalid colours that restyle() replaces. The model is held by
// reference, so it has to outlive this box.
AskAIActiveTargetBox::AskAIActiveTargetBox(AskAITargetsModel& model, QWidget* parent)
    : SurfacePlate(QColor(), QColor(), 9, 1, parent), model_(model), focus_(model) {
    setObjectName(QStringLiteral("ai.activeBox"));
    QBoxLayout& box = layout();
    box.setDirection(QBoxLayout::TopToBottom);
    box.setContentsMargins(12, 12, 12, 12);
    box.setSpacing(11);
    QBoxLayout* head = addRow(box, 7);
    symbol_ = addSymbolLabel(*head, 13);
    title_ = addNamedLabel(*head, QStringLiteral("ai.activeTitle"), false);
    head->addStretch(1);
    tag_ = addTo<GlimmetMonoTag>(*head, QString(), true);

    QBoxLayout* prefix = addColumn(box, 5);
    prefixLabel_ = addNamedLabel(*prefix, QStringLiteral("ai.prefixLabel"), false);
    prefixField_ = addTo<QLineEdit>(*prefix);
    prefixField_->setObjectName(QStringLiteral("ai.prefix"));
    prefixField_->setFont(glimmetSystemFont(12.5));
    focus_.watch(*prefixField_, AskAIField::activePromptPrefix);
    // textEdited fires for typing but not for setText(), so refresh() and showDrafts() can fill
    // the field without the model seeing an edit.
    connect(prefixField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.editPromptPrefix(typed.toStdString()); });
    connect(prefixField_, &QLineEdit::returnPressed, this, [this] { model_.commitActivePromptPrefix(); });

    // Takes the pointers by reference so that one lambda can fill the member fields of both rows.
    // The name gives three object names: "ai.newChat" yields "ai.newChatTitle", "ai.newChatHint"
    // and, for the switch itself, "ai.newChat".
    const auto switchRow = [](QBoxLayout& column, QLabel*& title, QLabel*& hint, GlimmetSwitch*& toggle,
                              const QString& name) {
        QBoxLayout* row = addRow(column, 12);
        QBoxLayout* texts = addColumn(*row, 2);
        title = addNamedLabel(*texts, name + QStringLiteral("Title"), false);
        hint = addNamedLabel(*texts, name + QStringLiteral("Hint"), true);
        row->setStretchFactor(texts, 1);
        row->addSpacing(10);
        toggle = addTo<GlimmetSwitch>(*row, false);
        toggle->setObjectName(name);
    };
    // A container of its own lets refresh() hide the whole group with one call.
    desktopOptions_ = addTo<QWidget>(box);
    // A layout constructed with a widget becomes that widget's layout and belongs to it. release()
    // therefore gives up the pointer; otherwise the layout would be destroyed at the end of this
    // statement.
    auto& desktop = *std::make_unique<QVBoxLayout>(desktopOptions_).release();
    desktop.setContentsMargins(0, 0, 0, 0);
    desktop.setSpacing(11);
    separators_[0] = addAskSeparator(desktop);
    switchRow(desktop, newChatTitle_, newChatHint_, newChatSwitch_, QStringLiteral("ai.newChat"));
    // toggled also fires when code changes the state, so the value is compared with the model
    // first. If refresh() turns the switch on for a target that has the option on, both sides are
    // true and nothing is written back.
    connect(newChatSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != model_.activeTarget().sendNewChatShortcut) {
            model_.setSendNewChat(on);
        }
    });
    separators_[1] = addAskSeparator(desktop);
    switchRow(desktop, autoSubmitTitle_, autoSubmitHint_, autoSubmitSwitch_, QStringLiteral("ai.autoSubmit"));
    // The active target is read when the toggle happens rather than captured here, so the
    // comparison holds after another target becomes active.
    connect(autoSubmitSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != model_.activeTarget().autoSubmit) {
            model_.setAutoSubmit(on);
        }
    });

    inlineOptions_ = addTo<QWidget>(box);
    auto& inlineColumn = *std::make_unique<QVBoxLayout>(inlineOptions_).release();
    inlineColumn.setContentsMargins(0, 0, 0, 0);
    inlineColumn.setSpacing(11);
    separators_[2] = addAskSeparator(inlineColumn);
    QBoxLayout* inlineStack = addColumn(inlineColumn, 5);
    inlineLabel_ = addNamedLabel(*inlineStack, QStringLiteral("ai.inlinePromptLabel"), false);
    inlineField_ = addTo<QPlainTextEdit>(*inlineStack);
    inlineField_->setObjectName(QStringLiteral("ai.inlinePrompt"));
    focus_.watch(*inlineField_, AskAIField::inlineSystemPrompt);
    // The filter lets eventFilter() see Return before the editor turns it into a line break.
    inlineField_->installEventFilter(this);
    inlineField_->setTabChangesFocus(true);
    const QFont inlineFont = glimmetSystemFont(12.5);
    inlineField_->setFont(inlineFont);
    // Room for three lines plus 18 pixels: a line spacing of 16 gives 3 * 16 + 18 = 66. Longer
    // prompts scroll.
    const int line = QFontMetrics(inlineFont).lineSpacing();
    inlineField_->setFixedHeight(3 * line + 18);
    // textChanged also fires for setPlainText(), so focus serves as the sign that the person is
    // typing. Without the test, text filled in by refresh() would go back to the model as an edit.
    connect(inlineField_, &QPlainTextEdit::textChanged, this, [this] {
        if (inlineField_->hasFocus()) {
            model_.editInlineSystemPrompt(inlineField_->toPlainText().toStdString());
        }
    });
}

QString AskAIActiveTargetBox::text(const char* chinese, const char* english) const {
    return askText(model_.text(chinese, english));
}

// Unlike refresh(), this has no focus check, so text being typed gives way to the draft.
void AskAIActiveTargetBox::showDrafts() {
    prefixField_->setText(askText(model_.promptPrefixDraft()));
    inlineField_->setPlainText(askText(model_.inlineSystemPromptDraft()));
}

void AskAIActiveTargetBox::refresh() {
    AskAITargetsModel& m = model_;
    // One copy of the target serves the whole pass, so title, tag and switches describe the same
    // one.
    const AskAITargetConfig active = m.activeTarget();
    const std::string activeName = m.targetName(active);
    title_->setText(model_.isChinese() ? askText("当前目标「" + activeName + "」行为配置")
                                       : askText("Active Target Settings — " + activeName));
    tag_->setText(askText(m.launchModeLabel(active.launchMode)));
    prefixLabel_->setText(text("提问前缀（Prompt Prefix）", "Prompt Prefix"));
    prefixField_->setPlaceholderText(
        text("留空直接发送选中文本，或填入如：请解释以下内容：",
             "Leave blank to send selection directly, or enter e.g. Explain this:"));
    // A field the person is typing in keeps its text; otherwise it shows the draft.
    if (!prefixField_->hasFocus() && prefixField_->text().toStdString() != m.promptPrefixDraft()) {
        // Reached only when the text differs, because setText() moves the cursor and clears the
        // undo history.
        prefixField_->setText(askText(m.promptPrefixDraft()));
    }
    // A webURL target matches neither this test nor the inline one below, so just the prefix
    // remains visible.
    desktopOptions_->setVisible(active.launchMode == AskAILaunchMode::desktopApp);
    newChatTitle_->setText(text("粘贴前新建对话 (Ctrl+N)", "Start New Chat Before Pasting (Ctrl+N)"));
    newChatHint_->setText(
        text("唤起桌面应用后先发送 Ctrl+N 开启新会话，避免污染当前上下文",
             "Sends Ctrl+N after activating the desktop app so your selection starts in a fresh "
             "thread"));
    autoSubmitTitle_->setText(text("粘贴后自动回车发送", "Auto-Submit After Pasting (Enter)"));
    autoSubmitHint_->setText(
        text("自动按下回车键立即提交问题；关闭后仅粘贴至输入框等待手动编辑",
             "Presses Return automatically after pasting; turn off to review before sending"));
    newChatSwitch_->setOn(active.sendNewChatShortcut);
    autoSubmitSwitch_->setOn(active.autoSubmit);
    inlineOptions_->setVisible(active.launchMode == AskAILaunchMode::inlineAPI);
    inlineLabel_->setText(text("内置问答系统提示词（可选）", "Inline API System Prompt (Optional)"));
    inlineField_->setPlaceholderText(
        text("留空使用默认简洁助手；可自定义回答语言、格式或专业角色…",
             "Leave blank for the default concise assistant, or customize tone and "
             "format…"));
    // This runs only without focus and the textChanged handler forwards only with focus, so the
    // two conditions keep this write from echoing.
    if (!inlineField_->hasFocus() &&
        inlineField_->toPlainText().toStdString() != m.inlineSystemPromptDraft()) {
        inlineField_->setPlainText(askText(m.inlineSystemPromptDraft()));
    }
}

// Reads nothing from the model, so a change of theme needs no refresh() here.
void AskAIActiveTargetBox::restyle(const GlimmetTheme& theme, const AskColors& colors) {
    setColors(theme.surfaceSubtle(), colors.separator);
    for (QWidget* line : separators_) {
        paintAskSeparator(*line, colors);
    }
    setLabelSymbol(*symbol_, "slider.horizontal.3", 11.5, SymbolWeight::semibold, theme.teal());
    setLabelLook(*title_, 12.5, QFont::DemiBold, colors.heading);
    for (QLabel* label : {prefixLabel_, inlineLabel_}) {
        setLabelLook(*label, 12, QFont::Medium, colors.heading);
    }
    for (QLabel* label : {newChatTitle_, autoSubmitTitle_}) {
        setLabelLook(*label, 12.5, QFont::Medium, colors.heading);
    }
    for (QLabel* label : {newChatHint_, autoSubmitHint_}) {
        setLabelLook(*label, 11, QFont::Normal, theme.muted());
    }
    prefixField_->setStyleSheet(askFieldStyleSheet(theme, colors, "QLineEdit", 7));
    inlineField_->setStyleSheet(askFieldStyleSheet(theme, colors, "QPlainTextEdit", 4));
}

bool AskAIActiveTargetBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inlineField_ && event->type() == QEvent::KeyPress) {
        // Return stores the prompt; Shift+Return starts a new line.
        const auto* key = static_cast<QKeyEvent*>(event);
        // Key_Enter is the keypad's key. Testing the Shift flag alone, instead of requiring no
        // modifiers, matters because keypad keys carry a modifier of their own; Ctrl+Return
        // commits as well.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !key->modifiers().testFlag(Qt::ShiftModifier)) {
            model_.commitInlineSystemPrompt();
            // Consuming the event keeps the editor from adding a line break after the commit.
            return true;
        }
    }
    return SurfacePlate::eventFilter(watched, event);
}

}  // namespace glimmet
