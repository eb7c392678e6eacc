/*
 * Builds a folding form for defining a new target and keeps it in step with the model, which holds
 * the draft. Handlers pass clicks and typing to the model and change no widgets themselves, so
 * folding, mode changes and cleared fields become visible at the next refresh(). The desktop, web
 * and inline blocks are all built up front, and refresh() shows the one for the chosen mode.
 * restyle() sets the looks that do not depend on state, while refresh() colours the symbols and
 * the URL status, so a change of theme needs both calls.
 */
#include "app/pages/AskAIAddTargetForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/pages/AskAITargetsStyle.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/GlimmetTheme.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

// Creates the whole form except the mode pill, which rebuildModePill() makes during the first
// refresh(). Wording also waits for refresh(), and the plate's colours for restyle().
AskAIAddTargetForm::AskAIAddTargetForm(AskAITargetsModel& model, QWidget* parent)
    : SurfacePlate(QColor(), QColor(), 9, 1, parent), model_(model), focus_(model) {
    setObjectName(QStringLiteral("ai.addBox"));
    QBoxLayout& box = layout();
    box.setDirection(QBoxLayout::TopToBottom);
    box.setContentsMargins(12, 12, 12, 12);
    box.setSpacing(12);

    // The look callback ignores its argument and returns transparent colours, so the header has no
    // highlight in either state. A click flips the fold state in the model; refresh() then shows
    // or hides the form.
    auto* header = addTo<SurfaceRowButton>(
        box, 6,
        [](bool) {
            return SurfaceRowButton::Look{QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)};
        },
        [this] { model_.toggleAddForm(); });
    header->setObjectName(QStringLiteral("ai.addHeader"));
    header->setCursor(Qt::PointingHandCursor);
    header_ = header;
    QBoxLayout& headRow = header->layout();
    headRow.setSpacing(8);
    symbol_ = addSymbolLabel(headRow, 15);
    title_ = addNamedLabel(headRow, QStringLiteral("ai.addTitle"), false);
    headRow.addStretch(1);
    subtitle_ = addNamedLabel(headRow, QStringLiteral("ai.addSubtitle"), false);
    chevron_ = addSymbolLabel(headRow, 12);

    // Everything below the header sits in this one widget, so folding is a single setVisible().
    form_ = addTo<QWidget>(box);
    form_->setObjectName(QStringLiteral("ai.addForm"));
    // The layout belongs to form_ from construction, so release() drops the unique_ptr's claim to
    // it.
    auto& form = *std::make_unique<QVBoxLayout>(form_).release();
    form.setContentsMargins(0, 0, 0, 0);
    form.setSpacing(12);
    separator_ = addAskSeparator(form);
    // The row is kept as a member because the pill joins it later. The stretch comes first, so a
    // pill appended at the end lands at the right edge.
    typeRow_ = addRow(form, 12);
    typeLabel_ = addNamedLabel(*typeRow_, QStringLiteral("ai.typeLabel"), false);
    typeRow_->addStretch(1);

    // The call order fixes the vertical order of the blocks, all of which stand above the buttons.
    buildDesktopBlock(form);
    buildWebBlock(form);
    buildInlineBlock(form);

    QBoxLayout* buttons = addRow(form, 10);
    buttons->addStretch(1);
    clearButton_ = addTo<GlimmetButton>(*buttons, QString(), GlimmetButtonStyle::quiet, true);
    clearButton_->setObjectName(QStringLiteral("ai.clearForm"));
    connect(clearButton_, &QAbstractButton::clicked, this, [this] { model_.resetNewTargetForm(); });
    addButton_ = addTo<GlimmetButton>(*buttons, QString(), GlimmetButtonStyle::primary, true);
    addButton_->setObjectName(QStringLiteral("ai.addTarget"));
    // The button depends on canAddCustomTarget() through its enabled state, set in refresh().
    // Return in the web and inline fields goes through submitAddForm() instead and does not pass
    // this button.
    connect(addButton_, &QAbstractButton::clicked, this, [this] { model_.addCustomTarget(); });
}

QString AskAIAddTargetForm::text(const char* chinese, const char* english) const {
    return askText(model_.text(chinese, english));
}

// Puts a label above a line edit inside a holder, returns the edit and hands the label back
// through the reference. The name goes to the edit, and the label gets it with a suffix:
// "ai.newURL" gives "ai.newURLLabel".
QLineEdit* AskAIAddTargetForm::labelledField(QBoxLayout& row, QLabel*& label, AskAIField field,
                                             const QString& name, bool monospaced, std::optional<int> width) {
    auto* holder = addTo<QWidget>(row);
    auto& column = *std::make_unique<QVBoxLayout>(holder).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(4);
    label = addNamedLabel(column, name + QStringLiteral("Label"), false);
    auto* edit = addTo<QLineEdit>(column);
    edit->setObjectName(name);
    edit->setFont(monospaced ? glimmetMonospacedFont(12.5) : glimmetSystemFont(12.5));
    // The three name fields pass the same key, newTargetName, just as they share one name in the
    // model.
    focus_.watch(*edit, field);
    // The width applies to the holder, label included. In the desktop row the name is given 190
    // and stays there, while the desktop file ID is given none and takes the remaining space.
    if (width) {
        holder->setFixedWidth(*width);
    } else {
        row.setStretchFactor(holder, 1);
    }
    return edit;
}

// The chooser row holds both the path chip and the hint, and refresh() shows one or the other
// depending on whether a path is set.
void AskAIAddTargetForm::buildDesktopBlock(QBoxLayout& form) {
    desktopBlock_ = addTo<QWidget>(form);
    auto& desktop = *std::make_unique<QVBoxLayout>(desktopBlock_).release();
    desktop.setContentsMargins(0, 0, 0, 0);
    desktop.setSpacing(10);
    QBoxLayout* chooser = addRow(desktop, 10);
    chooseButton_ = addTo<GlimmetButton>(*chooser, QString(), GlimmetButtonStyle::quiet, true);
    chooseButton_->setObjectName(QStringLiteral("ai.chooseApp"));
    // Connects signal to signal: the click leaves the form as chooseApplication(). The form opens
    // no picker itself and displays whatever path the model holds afterwards.
    connect(chooseButton_, &QAbstractButton::clicked, this, &AskAIAddTargetForm::chooseApplication);
    pathChip_ = addTo<QWidget>(*chooser);
    pathChip_->setObjectName(QStringLiteral("ai.pathChip"));
    auto& chip = *std::make_unique<QHBoxLayout>(pathChip_).release();
    chip.setContentsMargins(8, 3, 8, 3);
    chip.setSpacing(6);
    pathText_ = addNamedLabel(chip, QStringLiteral("ai.pathText"), false);
    // Matches the width refresh() shortens the path to, so the two numbers have to change
    // together.
    pathText_->setMaximumWidth(380);
    pathClear_ = addTo<QPushButton>(chip);
    pathClear_->setObjectName(QStringLiteral("ai.clearPath"));
    pathClear_->setFlat(true);
    pathClear_->setFixedSize(16, 16);
    pathClear_->setCursor(Qt::PointingHandCursor);
    connect(pathClear_, &QPushButton::clicked, this, [this] { model_.clearNewTargetAppPath(); });
    chooseHint_ = addNamedLabel(*chooser, QStringLiteral("ai.chooseHint"), false);
    chooser->addStretch(1);
    QBoxLayout* fields = addRow(desktop, 10);
    desktopNameField_ = labelledField(*fields, desktopNameLabel_, AskAIField::newTargetName,
                                      QStringLiteral("ai.newDesktopName"), false, 190);
    // Typing changes the one shared name in the model, and refresh() copies it into the other two
    // name fields.
    connect(desktopNameField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.setNewTargetName(typed.toStdString()); });
    bundleField_ = labelledField(*fields, bundleLabel_, AskAIField::newTargetBundleID,
                                 QStringLiteral("ai.newBundleID"), true, std::nullopt);
    connect(bundleField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.setNewTargetBundleID(typed.toStdString()); });
    QBoxLayout* toggles = addRow(desktop, 20);
    toggles->setContentsMargins(0, 2, 0, 0);
    // Puts the switch before its label and fills both members through the references;
    // "ai.newAutoSubmit" names the switch and "ai.newAutoSubmitLabel" the text.
    const auto toggle = [](QBoxLayout& row, GlimmetSwitch*& sw, QLabel*& label, const QString& name) {
        QBoxLayout* pair = addRow(row, 8);
        sw = addTo<GlimmetSwitch>(*pair, false);
        sw->setObjectName(name);
        label = addNamedLabel(*pair, name + QStringLiteral("Label"), false);
    };
    toggle(*toggles, newSendNewChat_, newSendNewChatLabel_, QStringLiteral("ai.newSendNewChat"));
    // No comparison with the model is made here: a toggle caused by refresh() would hand the model
    // the value it had just supplied.
    connect(newSendNewChat_, &QAbstractButton::toggled, this,
            [this](bool on) { model_.setNewTargetSendNewChat(on); });
    toggle(*toggles, newAutoSubmit_, newAutoSubmitLabel_, QStringLiteral("ai.newAutoSubmit"));
    connect(newAutoSubmit_, &QAbstractButton::toggled, this,
            [this](bool on) { model_.setNewTargetAutoSubmit(on); });
    toggles->addStretch(1);
}

// Return in either field submits the form, which the desktop block's fields do not do.
void AskAIAddTargetForm::buildWebBlock(QBoxLayout& form) {
    webBlock_ = addTo<QWidget>(form);
    auto& web = *std::make_unique<QVBoxLayout>(webBlock_).release();
    web.setContentsMargins(0, 0, 0, 0);
    web.setSpacing(8);
    QBoxLayout* fields = addRow(web, 10);
    webNameField_ = labelledField(*fields, webNameLabel_, AskAIField::newTargetName,
                                  QStringLiteral("ai.newWebName"), false, 170);
    connect(webNameField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.setNewTargetName(typed.toStdString()); });
    connect(webNameField_, &QLineEdit::returnPressed, this, [this] { model_.submitAddForm(); });
    urlField_ = labelledField(*fields, urlLabel_, AskAIField::newTargetURL, QStringLiteral("ai.newURL"), true,
                              std::nullopt);
    // This example is the same in both languages, so it is set once here and not in refresh().
    urlField_->setPlaceholderText(QStringLiteral("https://chatgpt.com/?q=***"));
    connect(urlField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.setNewTargetURLTemplate(typed.toStdString()); });
    connect(urlField_, &QLineEdit::returnPressed, this, [this] { model_.submitAddForm(); });
    // Symbol and message share a container so that refresh() can hide them together when there is
    // no status.
    urlStatus_ = addTo<QWidget>(web);
    urlStatus_->setObjectName(QStringLiteral("ai.urlStatus"));
    auto& status = *std::make_unique<QHBoxLayout>(urlStatus_).release();
    status.setContentsMargins(0, 0, 0, 0);
    status.setSpacing(6);
    urlStatusSymbol_ = addSymbolLabel(status, 12);
    urlStatusText_ = addNamedLabel(status, QStringLiteral("ai.urlStatusText"), true);
    status.setStretchFactor(urlStatusText_, 1);
}

// The name keeps a width of 170 and the prefix takes the rest of the row.
void AskAIAddTargetForm::buildInlineBlock(QBoxLayout& form) {
    inlineBlock_ = addTo<QWidget>(form);
    auto& row = *std::make_unique<QHBoxLayout>(inlineBlock_).release();
    row.setContentsMargins(0, 0, 0, 0);
    row.setSpacing(10);
    inlineNameField_ = labelledField(row, inlineNameLabel_, AskAIField::newTargetName,
                                     QStringLiteral("ai.newInlineName"), false, 170);
    connect(inlineNameField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.setNewTargetName(typed.toStdString()); });
    connect(inlineNameField_, &QLineEdit::returnPressed, this, [this] { model_.submitAddForm(); });
    newPrefixField_ = labelledField(row, newPrefixLabel_, AskAIField::newTargetPromptPrefix,
                                    QStringLiteral("ai.newPrefix"), false, std::nullopt);
    connect(newPrefixField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_.setNewTargetPromptPrefix(typed.toStdString()); });
    connect(newPrefixField_, &QLineEdit::returnPressed, this, [this] { model_.submitAddForm(); });
}

// Runs at every refresh(). While the language is unchanged it moves the selection and keeps the
// pill; otherwise it replaces the pill, whose titles cannot be changed afterwards.
void AskAIAddTargetForm::rebuildModePill() {
    const bool chinese = model_.isChinese();
    // pillChinese_ starts empty, and an empty optional equals neither true nor false. After an
    // English pill it holds false, so a switch to Chinese compares false with true and falls
    // through to the rebuild.
    if (modePill_ != nullptr && pillChinese_ == chinese) {
        modePill_->setSelection(model_.newTargetMode());
        return;
    }
    pillChinese_ = chinese;
    if (modePill_ != nullptr) {
        // The old pill leaves the layout and disappears at once, but deleteLater() postpones its
        // destruction to the event loop, in case one of its own handlers is still running. With
        // its parent removed, that call is what frees it.
        typeRow_->removeWidget(modePill_);
        modePill_->hide();
        modePill_->setParent(nullptr);
        modePill_->deleteLater();
    }
    const std::vector<AskAILaunchMode> modes(allCases<AskAILaunchMode>().begin(),
                                             allCases<AskAILaunchMode>().end());
    auto pill = std::make_unique<GlimmetModePill<AskAILaunchMode>>(
        modes, model_.newTargetMode(),
        [this](const AskAILaunchMode& mode) { return askText(model_.launchModeLabel(mode)); },
        [this](const AskAILaunchMode& mode) { model_.setNewTargetMode(mode); });
    pill->setObjectName(QStringLiteral("ai.modePill"));
    // The raw pointer is stored before release(). Adding the pill to the row gives it a Qt parent,
    // which owns it from then on.
    modePill_ = pill.get();
    typeRow_->addWidget(pill.release());
}

// Leaves the mode pill alone, so this can run before the first refresh() has created it. The
// header symbol, the chevron and the URL status get their colours in refresh().
void AskAIAddTargetForm::restyle(const GlimmetTheme& theme, const AskColors& colors) {
    setColors(theme.surfaceSubtle(), colors.separator);
    paintAskSeparator(*separator_, colors);
    for (QLineEdit* field :
         {desktopNameField_, bundleField_, webNameField_, urlField_, inlineNameField_, newPrefixField_}) {
        field->setStyleSheet(askFieldStyleSheet(theme, colors, "QLineEdit", 6.5));
    }
    setLabelLook(*title_, 12.5, QFont::DemiBold, colors.heading);
    setLabelLook(*subtitle_, 11, QFont::Normal, theme.muted());
    setLabelLook(*typeLabel_, 12, QFont::Medium, colors.heading);
    for (QLabel* label :
         {desktopNameLabel_, bundleLabel_, webNameLabel_, urlLabel_, inlineNameLabel_, newPrefixLabel_}) {
        setLabelLook(*label, 11.5, QFont::Medium, theme.muted());
    }
    setLabelLook(*chooseHint_, 11, QFont::Normal, theme.muted());
    setLabelLook(*pathText_, 11, QFont::Normal, theme.tealInk(), true);
    // In a style sheet a plain dot after an id starts a class selector, so the dot in the object
    // name "ai.pathChip" has to be escaped or the rule would not match. The backslash is doubled
    // for the C++ literal.
    pathChip_->setStyleSheet(QStringLiteral("#ai\\.pathChip { background: %1; border-radius: 10px; }")
                                 .arg(styleSheetColor(theme.tint())));
    // Asks Qt to paint this plain QWidget's background from the style sheet.
    pathChip_->setAttribute(Qt::WA_StyledBackground, true);
    pathClear_->setIcon(SymbolIcons::icon("xmark.circle.fill", SymbolWeight::regular, 11, theme.muted()));
    pathClear_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    for (QLabel* label : {newSendNewChatLabel_, newAutoSubmitLabel_}) {
        setLabelLook(*label, 12, QFont::Normal, theme.ink());
    }
    chooseButton_->setIcon(
        SymbolIcons::icon("app.badge.plus", SymbolWeight::semibold, 11.5, theme.tealInk()));
}

// Brings every block up to date, hidden ones included, so a block is already correct when the mode
// or the fold brings it into view. Repeating the call without a model change leaves the same
// result.
void AskAIAddTargetForm::refresh() {
    AskAITargetsModel& m = model_;
    const GlimmetTheme theme = glimmetTheme(*this);
    const AskColors colors = askColors(theme);
    const bool expanded = m.isAddFormExpanded();
    setLabelSymbol(*symbol_, expanded ? "minus.circle.fill" : "plus.circle.fill", 13, SymbolWeight::semibold,
                   theme.teal());
    // Drawn at the label's own pixel ratio so that the symbol stays sharp on scaled screens.
    QPixmap chevron = SymbolIcons::pixmap("chevron.down", SymbolWeight::bold, 10, theme.muted(),
                                          chevron_->devicePixelRatioF());
    // One symbol serves both states: turned by 180 degrees, the downward chevron points up while
    // the form is open.
    if (expanded) {
        chevron = chevron.transformed(QTransform().rotate(180));
    }
    chevron_->setPixmap(chevron);
    header_->setProperty("expanded", expanded);
    title_->setText(text("添加自定义 AI 目标", "Add Custom AI Target"));
    subtitle_->setText(text("支持本机应用、自定义网页 URL 或专属提示词模板",
                            "Desktop apps, custom web URLs, or inline API prompt presets"));
    form_->setVisible(expanded);
    typeLabel_->setText(text("目标类型", "Target Type"));
    rebuildModePill();

    const AskAILaunchMode mode = m.newTargetMode();
    // The three tests compare one mode with different values, so at most one block is visible.
    desktopBlock_->setVisible(mode == AskAILaunchMode::desktopApp);
    webBlock_->setVisible(mode == AskAILaunchMode::webURL);
    inlineBlock_->setVisible(mode == AskAILaunchMode::inlineAPI);

    // Writes only on a difference, which keeps the cursor in place while someone types. No focus
    // check is needed for that: after typing "ab", textEdited has already given the model "ab",
    // and the two match. If the model holds anything else, its value replaces the text even in a
    // focused field.
    const auto show = [](QLineEdit* field, const std::string& value) {
        if (field->text().toStdString() != value) {
            field->setText(askText(value));
        }
    };
    // Filling all three fields carries a name across modes: one typed for a desktop application is
    // still there after switching to the web block.
    for (QLineEdit* name : {desktopNameField_, webNameField_, inlineNameField_}) {
        show(name, m.newTargetName());
    }
    show(bundleField_, m.newTargetBundleID());
    show(urlField_, m.newTargetURLTemplate());
    show(newPrefixField_, m.newTargetPromptPrefix());

    chooseButton_->setText(text("选择本机应用…", "Choose Local App…"));
    // Trimming makes a path of nothing but spaces count as empty, so the hint shows and the chip
    // stays hidden.
    const QString path = askText(m.newTargetAppPath()).trimmed();
    pathChip_->setVisible(!path.isEmpty());
    // Cutting in the middle keeps both the start of the path and the file name readable; the
    // tooltip has the full path. The cut is measured in the label's current font, so a font set by
    // restyle() counts from the next refresh().
    pathText_->setText(pathText_->fontMetrics().elidedText(path, Qt::ElideMiddle, 380));
    pathText_->setToolTip(path);
    chooseHint_->setVisible(path.isEmpty());
    chooseHint_->setText(
        text("自动识别应用名称、桌面文件 ID 与路径", "Auto-fills app name, desktop file ID, and path"));
    desktopNameLabel_->setText(text("显示名称", "Name"));
    desktopNameField_->setPlaceholderText(text("如：Kimi 桌面版", "e.g. Cursor / Raycast"));
    bundleLabel_->setText(text("桌面文件 ID（可手动输入）", "Desktop File ID (optional if app path set)"));
    bundleField_->setPlaceholderText(QStringLiteral("com.example.ai-client"));
    newSendNewChatLabel_->setText(text("粘贴前新建对话 (Ctrl+N)", "New Chat Before Paste (Ctrl+N)"));
    newAutoSubmitLabel_->setText(text("粘贴后自动回车发送", "Auto-Submit After Paste"));
    newSendNewChat_->setOn(m.newTargetSendNewChat());
    newAutoSubmit_->setOn(m.newTargetAutoSubmit());

    webNameLabel_->setText(text("名称", "Name"));
    webNameField_->setPlaceholderText(text("如：Kimi 网页", "e.g. Poe / Mistral"));
    urlLabel_->setText(text("网页地址或 URL 模板（支持 *** / {{text}}）",
                            "Web AI URL or Template (supports *** / {{text}})"));
    const URLTemplateStatus status = m.urlTemplateStatus();
    urlStatus_->setVisible(status != URLTemplateStatus::none);
    urlStatus_->setProperty("status", askText(std::string(rawValue(status))));
    urlStatusText_->setText(askText(m.urlTemplateStatusText()));
    // There is no default case, so a status added to the enum needs a branch here; without one the
    // row would keep its previous symbol and colours.
    switch (status) {
        case URLTemplateStatus::invalid:
            setLabelSymbol(*urlStatusSymbol_, "exclamationmark.triangle.fill", 11, SymbolWeight::regular,
                           colors.failure);
            setLabelLook(*urlStatusText_, 11, QFont::Normal, colors.failure);
            break;
        case URLTemplateStatus::withPlaceholder:
            setLabelSymbol(*urlStatusSymbol_, "checkmark.circle.fill", 11, SymbolWeight::regular,
                           colors.success);
            setLabelLook(*urlStatusText_, 11, QFont::Normal, theme.tealInk());
            break;
        case URLTemplateStatus::plainPage:
            setLabelSymbol(*urlStatusSymbol_, "info.circle.fill", 11, SymbolWeight::regular, theme.teal());
            setLabelLook(*urlStatusText_, 11, QFont::Normal, theme.tealInk());
            break;
        // The row was hidden above, so its old look can stay.
        case URLTemplateStatus::none:
            break;
    }

    inlineNameLabel_->setText(text("名称", "Name"));
    inlineNameField_->setPlaceholderText(text("如：代码解释助手", "e.g. Code Explainer"));
    newPrefixLabel_->setText(text("提问前缀（Prompt Prefix）", "Prompt Prefix"));
    newPrefixField_->setPlaceholderText(
        text("如：请用要点总结以下内容：", "e.g. Summarize the key points below:"));

    clearButton_->setText(text("重置", "Clear"));
    addButton_->setText(text("添加", "Add"));
    // This is the one place that updates the button, so typing enables or disables it only once a
    // refresh() follows.
    addButton_->setEnabled(m.canAddCustomTarget());
}

}  // namespace glimmet
