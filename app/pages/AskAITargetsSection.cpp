#include "app/pages/AskAITargetsSection.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "app/models/DesktopApplications.h"
#include "app/pages/ApplicationPickerDialog.h"
#include "app/pages/DeleteIconButton.h"
#include "app/pages/ElidedLabel.h"
#include "app/ui/ApplicationIconPixmap.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

namespace {

QString askText(const std::string& text) {
    return QString::fromStdString(text);
}

struct AskColors {
    QColor heading;
    QColor separator;
    QColor fieldFill;
    QColor idleBorder;
    QColor success{38, 184, 171};
    QColor failure{229, 72, 77};
};

AskColors askColors(const GlimmetTheme& theme) {
    const bool dark = theme.isDark();
    return AskColors{
        .heading = dark ? QColor(255, 255, 255) : QColor(18, 55, 71),
        .separator = dark ? QColor(200, 232, 236, 26) : QColor(18, 55, 71, 26),
        .fieldFill = dark ? QColor(21, 34, 41) : QColor(255, 255, 255),
        .idleBorder = dark ? QColor(200, 232, 236, 36) : QColor(213, 228, 225),
    };
}

QWidget* addAskSeparator(QBoxLayout& layout) {
    auto* line = addTo<QWidget>(layout);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    return line;
}

QString fieldStyleSheet(const GlimmetTheme& theme, const AskColors& colors, const char* type,
                        double vertical) {
    return QStringLiteral(
               "%1 { color: %2; background: %3; border: 1px solid %4; border-radius: 8px;"
               " padding: %5px 10px; } %1:focus { border: 1.3px solid %6; }")
        .arg(QLatin1String(type), styleSheetColor(theme.ink()), styleSheetColor(colors.fieldFill),
             styleSheetColor(colors.idleBorder))
        .arg(vertical)
        .arg(styleSheetColor(theme.tealBright()));
}

}  // namespace

// The default-target menu: a combo box with the design's chevron.
class AskAITargetPicker final : public QComboBox {
  public:
    QColor chevron;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        const QPixmap arrow =
            SymbolIcons::pixmap("chevron.down", SymbolWeight::bold, 9, chevron, devicePixelRatioF());
        const QSizeF size = arrow.deviceIndependentSize();
        painter.drawPixmap(QPointF(width() - 9 - size.width(), (height() - size.height()) / 2), arrow);
    }
};

// The rows of the target list, built anew from the model when the targets, the filter, the
// active target or the installed states change.
class AskAITargetList final : public RebuildingView {
  public:
    AskAITargetList(AskAITargetsModel& model, QWidget* parent = nullptr)
        : RebuildingView(parent), model_(model) {}

    // Rebuilds after the current event when what the rows show changed.
    void follow(const std::string& signature) {
        if (signature != signature_) {
            signature_ = signature;
            scheduleRebuild();
        }
    }

  protected:
    std::unique_ptr<QWidget> build() override;

  private:
    std::unique_ptr<QWidget> row(const AskAITargetConfig& target, const std::string& activeID,
                                 const GlimmetTheme& theme);

    AskAITargetsModel& model_;
    std::string signature_;
};

std::unique_ptr<QWidget> AskAITargetList::build() {
    auto body = std::make_unique<QWidget>();
    auto& column = *std::make_unique<QVBoxLayout>(body.get()).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(6);
    const GlimmetTheme theme = glimmetTheme(*this);
    const std::string activeID = model_.activeTargetID();
    for (const AskAITargetConfig& target : model_.filteredTargets()) {
        column.addWidget(row(target, activeID, theme).release());
    }
    return body;
}

std::unique_ptr<QWidget> AskAITargetList::row(const AskAITargetConfig& target, const std::string& activeID,
                                              const GlimmetTheme& theme) {
    const AskColors colors = askColors(theme);
    const bool active = target.id == activeID;
    const bool custom = !AskAITargetsModel::isBuiltIn(target.id);
    const bool lastEnabled = model_.isLastEnabled(target);
    auto plate = std::make_unique<SurfacePlate>(
        active ? colorWithAlpha(theme.tint(), 0.55) : theme.surfaceSubtle(),
        active ? colorWithAlpha(theme.tealBright(), 0.5) : colors.separator, 8);
    plate->setObjectName(askText("ai.target." + target.id));
    plate->setProperty("active", active);
    QBoxLayout& layout = plate->layout();
    layout.setContentsMargins(11, 8, 11, 8);
    layout.setSpacing(10);
    const QColor dot = active           ? theme.tealBright()
                       : target.enabled ? colorWithAlpha(colors.success, 0.75)
                                        : colorWithAlpha(theme.subtle(), 0.4);
    addTo<GlimmetStatusDot>(layout, dot, 6.5);
    // An installed desktop target shows its application's icon, as the desktop draws it.
    if (const std::optional<ApplicationIcon> icon = model_.targetIcon(target)) {
        const QPixmap pixmap = applicationIconPixmap(*icon);
        if (!pixmap.isNull()) {
            auto* iconLabel = addTo<QLabel>(layout);
            iconLabel->setObjectName(QStringLiteral("ai.targetIcon"));
            iconLabel->setFixedSize(22, 22);
            const qreal ratio = devicePixelRatioF();
            QPixmap scaled =
                pixmap.scaled(QSize(22, 22) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            iconLabel->setPixmap(scaled);
        }
    }
    QBoxLayout* texts = addColumn(layout, 3);
    QBoxLayout* titleLine = addRow(*texts, 6);
    auto* name = addTo<SurfaceLabel>(*titleLine, askText(model_.targetName(target)), 12.5, QFont::DemiBold,
                                     target.enabled ? colors.heading : theme.muted());
    name->setObjectName(QStringLiteral("ai.targetName"));
    addTo<GlimmetMonoTag>(*titleLine, askText(model_.launchModeLabel(target.launchMode)), !active);
    if (target.launchMode == AskAILaunchMode::desktopApp) {
        const bool installed = model_.isTargetInstalled(target);
        auto* chip =
            addTo<SurfacePlate>(*titleLine, installed ? theme.tint() : colors.fieldFill,
                                installed ? colorWithAlpha(theme.tealBright(), 0.35) : colors.separator, 9);
        chip->setObjectName(QStringLiteral("ai.installChip"));
        chip->setProperty("installed", installed);
        chip->layout().setContentsMargins(7, 2, 7, 2);
        chip->layout().setSpacing(4);
        addTo<GlimmetStatusDot>(chip->layout(), installed ? colors.success : theme.subtle(), 5);
        addTo<SurfaceLabel>(
            chip->layout(),
            askText(installed ? model_.text("已安装", "Installed")
                              : DesktopApplications::missingTargetText(target, model_.isChinese())),
            10.5, QFont::DemiBold, installed ? theme.tealInk() : theme.muted());
    }
    if (active) {
        addTo<GlimmetBadge>(*titleLine, askText(model_.text("当前默认", "Active")), false, false);
    }
    if (custom) {
        addTo<GlimmetMonoTag>(*titleLine, askText(model_.text("自定义", "Custom")), true);
    }
    titleLine->addStretch(1);
    // Addresses and desktop files in the code font; a sentence (the inline target's, or that an
    // application has no Linux version) in the system font.
    const bool sentence = target.launchMode == AskAILaunchMode::inlineAPI ||
                          (DesktopApplications::hasNoLinuxBuild(target) && !model_.isTargetInstalled(target));
    const QFont detailFont = sentence ? glimmetSystemFont(11) : glimmetMonospacedFont(11);
    auto* detail = addTo<ElidedLabel>(*texts, askText(model_.targetDetailText(target)), detailFont,
                                      theme.subtle(), Qt::ElideMiddle);
    detail->setObjectName(QStringLiteral("ai.targetDetail"));
    detail->setMinimumWidth(60);
    layout.setStretchFactor(texts, 1);
    layout.addSpacing(8);
    const std::string id = target.id;
    if (!active) {
        auto* setActive = addTo<GlimmetButton>(layout, askText(model_.text("设为默认", "Set Active")),
                                               GlimmetButtonStyle::quiet, true);
        setActive->setObjectName(QStringLiteral("ai.setActive"));
        connect(setActive, &QAbstractButton::clicked, this, [this, id] { model_.chooseTarget(id); });
    }
    if (custom) {
        auto* remove = addTo<DeleteIconButton>(
            layout, askText(model_.text("删除自定义 AI 目标", "Delete Custom AI Target")),
            [this, id] { model_.deleteCustomTarget(id); });
        remove->setObjectName(QStringLiteral("ai.deleteTarget"));
    }
    auto* enabled = addTo<GlimmetSwitch>(layout, target.enabled);
    enabled->setObjectName(QStringLiteral("ai.targetEnabled"));
    enabled->setEnabled(!lastEnabled);
    connect(enabled, &QAbstractButton::toggled, this,
            [this, id](bool on) { model_.setTargetEnabled(id, on); });
    return plate;
}

AskAITargetsSection::DesktopFileChooser AskAITargetsSection::systemDesktopFileChooser(
    ControlSurface& surface) {
    return [&surface](QWidget& owner, const QString& title, const QString& prompt,
                      std::function<void(const std::string&)> chosen) {
        ApplicationPickerDialog::open(
            owner, surface, {title, prompt}, false,
            [chosen = std::move(chosen)](const std::vector<std::string>& files) { chosen(files.front()); });
    };
}

AskAITargetsSection::AskAITargetsSection(ControlSurface& surface, QWidget* parent)
    : QWidget(parent),
      surface_(surface),
      model_(std::make_unique<AskAITargetsModel>(surface)),
      chooser_(systemDesktopFileChooser(surface)) {
    build();
    connect(model_.get(), &AskAITargetsModel::changed, this, &AskAITargetsSection::refresh);
    connect(&surface_, &ControlSurface::stateChanged, this, &AskAITargetsSection::refresh);
    refresh();
}

AskAITargetsSection::~AskAITargetsSection() = default;

QString AskAITargetsSection::text(const char* chinese, const char* english) const {
    return askText(model_->text(chinese, english));
}

void AskAITargetsSection::appear() {
    model_->appear();
    prefixField_->setText(askText(model_->promptPrefixDraft()));
    inlineField_->setPlainText(askText(model_->inlineSystemPromptDraft()));
    list_->rebuildNow();
}

void AskAITargetsSection::disappear() {
    model_->disappear();
}

void AskAITargetsSection::chooseDesktopApp() {
    chooser_(*this,
             text("选择要后台唤醒的本机 AI 桌面应用",
                  "Choose a local AI desktop application to wake and hand off prompts"),
             text("选择应用", "Select App"),
             [this](const std::string& path) { model_->applyChosenDesktopFile(path); });
}

QLineEdit* AskAITargetsSection::makeLineEdit(QBoxLayout& layout, AskAIField field, const QString& objectName,
                                             bool monospaced) {
    auto* edit = addTo<QLineEdit>(layout);
    edit->setObjectName(objectName);
    edit->setProperty("askAIField", static_cast<int>(field));
    edit->installEventFilter(this);
    edit->setFont(monospaced ? glimmetMonospacedFont(12.5) : glimmetSystemFont(12.5));
    return edit;
}

void AskAITargetsSection::build() {
    auto& outer = *std::make_unique<QVBoxLayout>(this).release();
    outer.setContentsMargins(0, 0, 0, 0);
    auto* card = addTo<GlimmetCard>(outer, false, 16, 12);
    card->setObjectName(QStringLiteral("ai.askAICard"));
    auto body = std::make_unique<QWidget>();
    auto& c = *std::make_unique<QVBoxLayout>(body.get()).release();
    c.setContentsMargins(0, 0, 0, 0);
    c.setSpacing(14);

    // 1. Header with the capsule switch.
    QBoxLayout* header = addRow(c, 10);
    headerSymbol_ = addSymbolLabel(*header, 15);
    QBoxLayout* titles = addColumn(*header, 2);
    title_ = addNamedLabel(*titles, QStringLiteral("ai.askAITitle"), false);
    subtitle_ = addNamedLabel(*titles, QStringLiteral("ai.askAISubtitle"), true);
    header->setStretchFactor(titles, 1);
    header->addSpacing(10);
    capsuleBadge_ = addTo<GlimmetBadge>(*header, QString(), false, true);
    capsuleBadge_->setObjectName(QStringLiteral("ai.capsuleBadge"));
    capsuleSwitch_ = addTo<GlimmetSwitch>(*header, true);
    capsuleSwitch_->setObjectName(QStringLiteral("ai.capsuleSwitch"));
    connect(capsuleSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != model_->isShownInCapsule()) {
            model_->setShownInCapsule(on);
        }
    });
    separators_[0] = addAskSeparator(c);

    // 3. Default target.
    QBoxLayout* defaultRow = addRow(c, 12);
    QBoxLayout* defaultTexts = addColumn(*defaultRow, 2);
    defaultTitle_ = addNamedLabel(*defaultTexts, QStringLiteral("ai.defaultTitle"), false);
    defaultExplanation_ = addNamedLabel(*defaultTexts, QStringLiteral("ai.defaultExplanation"), true);
    defaultRow->setStretchFactor(defaultTexts, 1);
    defaultRow->addSpacing(10);
    activeModeTag_ = addTo<GlimmetMonoTag>(*defaultRow, QString(), false);
    activeModeTag_->setObjectName(QStringLiteral("ai.activeModeTag"));
    picker_ = addTo<AskAITargetPicker>(*defaultRow);
    picker_->setCursor(Qt::PointingHandCursor);
    picker_->setObjectName(QStringLiteral("ai.targetPicker"));
    picker_->setFont(glimmetSystemFont(12));
    picker_->setMinimumWidth(165);
    picker_->setMaximumWidth(215);
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        const std::string id = picker_->itemData(index).toString().toStdString();
        if (id != model_->activeTargetID()) {
            model_->chooseTarget(id);
        }
    });

    // 4. List header.
    QBoxLayout* listHeader = addRow(c, 8);
    countLabel_ = addNamedLabel(*listHeader, QStringLiteral("ai.targetCount"), false);
    QBoxLayout* chips = addRow(*listHeader, 5);
    for (const TargetListFilter filter : allCases<TargetListFilter>()) {
        auto* chip = addTo<QPushButton>(*chips);
        chip->setObjectName(askText("ai.filter." + std::string(rawValue(filter))));
        chip->setCursor(Qt::PointingHandCursor);
        connect(chip, &QPushButton::clicked, this, [this, filter] { model_->setFilter(filter); });
        filterChips_[static_cast<std::size_t>(filter)] = chip;
    }
    listHeader->addStretch(1);
    detectButton_ = addTo<GlimmetButton>(*listHeader, QString(), GlimmetButtonStyle::quiet, true);
    detectButton_->setObjectName(QStringLiteral("ai.detectApps"));
    connect(detectButton_, &QAbstractButton::clicked, this, [this] { model_->detectApps(); });

    // 5. Target list.
    list_ = addTo<AskAITargetList>(c, *model_);
    list_->setObjectName(QStringLiteral("ai.targetList"));

    buildActiveBox(c);
    buildAddBox(c);
    card->setContent(std::move(body));
}

void AskAITargetsSection::buildActiveBox(QBoxLayout& c) {
    activeBox_ = addTo<SurfacePlate>(c, QColor(), QColor(), 9);
    activeBox_->setObjectName(QStringLiteral("ai.activeBox"));
    QBoxLayout& box = activeBox_->layout();
    box.setDirection(QBoxLayout::TopToBottom);
    box.setContentsMargins(12, 12, 12, 12);
    box.setSpacing(11);
    QBoxLayout* head = addRow(box, 7);
    activeSymbol_ = addSymbolLabel(*head, 13);
    activeTitle_ = addNamedLabel(*head, QStringLiteral("ai.activeTitle"), false);
    head->addStretch(1);
    activeBoxTag_ = addTo<GlimmetMonoTag>(*head, QString(), true);

    QBoxLayout* prefix = addColumn(box, 5);
    prefixLabel_ = addNamedLabel(*prefix, QStringLiteral("ai.prefixLabel"), false);
    prefixField_ = makeLineEdit(*prefix, AskAIField::activePromptPrefix, QStringLiteral("ai.prefix"), false);
    connect(prefixField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_->editPromptPrefix(typed.toStdString()); });
    connect(prefixField_, &QLineEdit::returnPressed, this, [this] { model_->commitActivePromptPrefix(); });

    const auto switchRow = [this](QBoxLayout& column, QLabel*& title, QLabel*& hint, GlimmetSwitch*& toggle,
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
    desktopOptions_ = addTo<QWidget>(box);
    auto& desktop = *std::make_unique<QVBoxLayout>(desktopOptions_).release();
    desktop.setContentsMargins(0, 0, 0, 0);
    desktop.setSpacing(11);
    separators_[1] = addAskSeparator(desktop);
    switchRow(desktop, newChatTitle_, newChatHint_, newChatSwitch_, QStringLiteral("ai.newChat"));
    connect(newChatSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != model_->activeTarget().sendNewChatShortcut) {
            model_->setSendNewChat(on);
        }
    });
    separators_[2] = addAskSeparator(desktop);
    switchRow(desktop, autoSubmitTitle_, autoSubmitHint_, autoSubmitSwitch_, QStringLiteral("ai.autoSubmit"));
    connect(autoSubmitSwitch_, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != model_->activeTarget().autoSubmit) {
            model_->setAutoSubmit(on);
        }
    });

    inlineOptions_ = addTo<QWidget>(box);
    auto& inlineColumn = *std::make_unique<QVBoxLayout>(inlineOptions_).release();
    inlineColumn.setContentsMargins(0, 0, 0, 0);
    inlineColumn.setSpacing(11);
    separators_[3] = addAskSeparator(inlineColumn);
    QBoxLayout* inlineStack = addColumn(inlineColumn, 5);
    inlineLabel_ = addNamedLabel(*inlineStack, QStringLiteral("ai.inlinePromptLabel"), false);
    inlineField_ = addTo<QPlainTextEdit>(*inlineStack);
    inlineField_->setObjectName(QStringLiteral("ai.inlinePrompt"));
    inlineField_->setProperty("askAIField", static_cast<int>(AskAIField::inlineSystemPrompt));
    inlineField_->installEventFilter(this);
    inlineField_->setTabChangesFocus(true);
    const QFont inlineFont = glimmetSystemFont(12.5);
    inlineField_->setFont(inlineFont);
    const int line = QFontMetrics(inlineFont).lineSpacing();
    inlineField_->setFixedHeight(3 * line + 18);
    connect(inlineField_, &QPlainTextEdit::textChanged, this, [this] {
        if (inlineField_->hasFocus()) {
            model_->editInlineSystemPrompt(inlineField_->toPlainText().toStdString());
        }
    });
}

void AskAITargetsSection::buildAddBox(QBoxLayout& c) {
    addBox_ = addTo<SurfacePlate>(c, QColor(), QColor(), 9);
    addBox_->setObjectName(QStringLiteral("ai.addBox"));
    QBoxLayout& box = addBox_->layout();
    box.setDirection(QBoxLayout::TopToBottom);
    box.setContentsMargins(12, 12, 12, 12);
    box.setSpacing(12);

    auto* header = addTo<SurfaceRowButton>(
        box, 6,
        [](bool) {
            return SurfaceRowButton::Look{QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)};
        },
        [this] { model_->toggleAddForm(); });
    header->setObjectName(QStringLiteral("ai.addHeader"));
    header->setCursor(Qt::PointingHandCursor);
    addHeader_ = header;
    QBoxLayout& headRow = header->layout();
    headRow.setSpacing(8);
    addSymbol_ = addSymbolLabel(headRow, 15);
    addTitle_ = addNamedLabel(headRow, QStringLiteral("ai.addTitle"), false);
    headRow.addStretch(1);
    addSubtitle_ = addNamedLabel(headRow, QStringLiteral("ai.addSubtitle"), false);
    addChevron_ = addSymbolLabel(headRow, 12);

    addForm_ = addTo<QWidget>(box);
    addForm_->setObjectName(QStringLiteral("ai.addForm"));
    auto& form = *std::make_unique<QVBoxLayout>(addForm_).release();
    form.setContentsMargins(0, 0, 0, 0);
    form.setSpacing(12);
    separators_[4] = addAskSeparator(form);
    typeRow_ = addRow(form, 12);
    typeLabel_ = addNamedLabel(*typeRow_, QStringLiteral("ai.typeLabel"), false);
    typeRow_->addStretch(1);

    const auto labelled = [this](QBoxLayout& row, QLabel*& label, AskAIField field, const QString& name,
                                 bool monospaced, std::optional<int> width) -> QLineEdit* {
        auto* holder = addTo<QWidget>(row);
        auto& column = *std::make_unique<QVBoxLayout>(holder).release();
        column.setContentsMargins(0, 0, 0, 0);
        column.setSpacing(4);
        label = addNamedLabel(column, name + QStringLiteral("Label"), false);
        QLineEdit* edit = makeLineEdit(column, field, name, monospaced);
        if (width) {
            holder->setFixedWidth(*width);
        } else {
            row.setStretchFactor(holder, 1);
        }
        return edit;
    };
    const auto nameEdited = [this](const QString& typed) { model_->setNewTargetName(typed.toStdString()); };

    // Desktop applications.
    desktopBlock_ = addTo<QWidget>(form);
    auto& desktop = *std::make_unique<QVBoxLayout>(desktopBlock_).release();
    desktop.setContentsMargins(0, 0, 0, 0);
    desktop.setSpacing(10);
    QBoxLayout* chooser = addRow(desktop, 10);
    chooseButton_ = addTo<GlimmetButton>(*chooser, QString(), GlimmetButtonStyle::quiet, true);
    chooseButton_->setObjectName(QStringLiteral("ai.chooseApp"));
    connect(chooseButton_, &QAbstractButton::clicked, this, [this] { chooseDesktopApp(); });
    pathChip_ = addTo<QWidget>(*chooser);
    pathChip_->setObjectName(QStringLiteral("ai.pathChip"));
    auto& chip = *std::make_unique<QHBoxLayout>(pathChip_).release();
    chip.setContentsMargins(8, 3, 8, 3);
    chip.setSpacing(6);
    pathText_ = addNamedLabel(chip, QStringLiteral("ai.pathText"), false);
    pathText_->setMaximumWidth(380);
    pathClear_ = addTo<QPushButton>(chip);
    pathClear_->setObjectName(QStringLiteral("ai.clearPath"));
    pathClear_->setFlat(true);
    pathClear_->setFixedSize(16, 16);
    pathClear_->setCursor(Qt::PointingHandCursor);
    connect(pathClear_, &QPushButton::clicked, this, [this] { model_->clearNewTargetAppPath(); });
    chooseHint_ = addNamedLabel(*chooser, QStringLiteral("ai.chooseHint"), false);
    chooser->addStretch(1);
    QBoxLayout* desktopFields = addRow(desktop, 10);
    desktopNameField_ = labelled(*desktopFields, desktopNameLabel_, AskAIField::newTargetName,
                                 QStringLiteral("ai.newDesktopName"), false, 190);
    connect(desktopNameField_, &QLineEdit::textEdited, this, nameEdited);
    bundleField_ = labelled(*desktopFields, bundleLabel_, AskAIField::newTargetBundleID,
                            QStringLiteral("ai.newBundleID"), true, std::nullopt);
    connect(bundleField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_->setNewTargetBundleID(typed.toStdString()); });
    QBoxLayout* toggles = addRow(desktop, 20);
    toggles->setContentsMargins(0, 2, 0, 0);
    const auto toggle = [](QBoxLayout& row, GlimmetSwitch*& sw, QLabel*& label, const QString& name) {
        QBoxLayout* pair = addRow(row, 8);
        sw = addTo<GlimmetSwitch>(*pair, false);
        sw->setObjectName(name);
        label = addNamedLabel(*pair, name + QStringLiteral("Label"), false);
    };
    toggle(*toggles, newSendNewChat_, newSendNewChatLabel_, QStringLiteral("ai.newSendNewChat"));
    connect(newSendNewChat_, &QAbstractButton::toggled, this,
            [this](bool on) { model_->setNewTargetSendNewChat(on); });
    toggle(*toggles, newAutoSubmit_, newAutoSubmitLabel_, QStringLiteral("ai.newAutoSubmit"));
    connect(newAutoSubmit_, &QAbstractButton::toggled, this,
            [this](bool on) { model_->setNewTargetAutoSubmit(on); });
    toggles->addStretch(1);

    // Web pages.
    webBlock_ = addTo<QWidget>(form);
    auto& web = *std::make_unique<QVBoxLayout>(webBlock_).release();
    web.setContentsMargins(0, 0, 0, 0);
    web.setSpacing(8);
    QBoxLayout* webFields = addRow(web, 10);
    webNameField_ = labelled(*webFields, webNameLabel_, AskAIField::newTargetName,
                             QStringLiteral("ai.newWebName"), false, 170);
    connect(webNameField_, &QLineEdit::textEdited, this, nameEdited);
    connect(webNameField_, &QLineEdit::returnPressed, this, [this] { model_->submitAddForm(); });
    urlField_ = labelled(*webFields, urlLabel_, AskAIField::newTargetURL, QStringLiteral("ai.newURL"), true,
                         std::nullopt);
    urlField_->setPlaceholderText(QStringLiteral("https://chatgpt.com/?q=***"));
    connect(urlField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_->setNewTargetURLTemplate(typed.toStdString()); });
    connect(urlField_, &QLineEdit::returnPressed, this, [this] { model_->submitAddForm(); });
    urlStatus_ = addTo<QWidget>(web);
    urlStatus_->setObjectName(QStringLiteral("ai.urlStatus"));
    auto& status = *std::make_unique<QHBoxLayout>(urlStatus_).release();
    status.setContentsMargins(0, 0, 0, 0);
    status.setSpacing(6);
    urlStatusSymbol_ = addSymbolLabel(status, 12);
    urlStatusText_ = addNamedLabel(status, QStringLiteral("ai.urlStatusText"), true);
    status.setStretchFactor(urlStatusText_, 1);

    // Inline answers.
    inlineBlock_ = addTo<QWidget>(form);
    auto& inlineRow = *std::make_unique<QHBoxLayout>(inlineBlock_).release();
    inlineRow.setContentsMargins(0, 0, 0, 0);
    inlineRow.setSpacing(10);
    inlineNameField_ = labelled(inlineRow, inlineNameLabel_, AskAIField::newTargetName,
                                QStringLiteral("ai.newInlineName"), false, 170);
    connect(inlineNameField_, &QLineEdit::textEdited, this, nameEdited);
    connect(inlineNameField_, &QLineEdit::returnPressed, this, [this] { model_->submitAddForm(); });
    newPrefixField_ = labelled(inlineRow, newPrefixLabel_, AskAIField::newTargetPromptPrefix,
                               QStringLiteral("ai.newPrefix"), false, std::nullopt);
    connect(newPrefixField_, &QLineEdit::textEdited, this,
            [this](const QString& typed) { model_->setNewTargetPromptPrefix(typed.toStdString()); });
    connect(newPrefixField_, &QLineEdit::returnPressed, this, [this] { model_->submitAddForm(); });

    QBoxLayout* buttons = addRow(form, 10);
    buttons->addStretch(1);
    clearButton_ = addTo<GlimmetButton>(*buttons, QString(), GlimmetButtonStyle::quiet, true);
    clearButton_->setObjectName(QStringLiteral("ai.clearForm"));
    connect(clearButton_, &QAbstractButton::clicked, this, [this] { model_->resetNewTargetForm(); });
    addButton_ = addTo<GlimmetButton>(*buttons, QString(), GlimmetButtonStyle::primary, true);
    addButton_->setObjectName(QStringLiteral("ai.addTarget"));
    connect(addButton_, &QAbstractButton::clicked, this, [this] { model_->addCustomTarget(); });
}

void AskAITargetsSection::rebuildModePill() {
    // The pill's titles are fixed when it is made, so a new language makes a new pill.
    if (modePill_ != nullptr && pillLanguage_ == surface_.config().language) {
        modePill_->setSelection(model_->newTargetMode());
        return;
    }
    pillLanguage_ = surface_.config().language;
    if (modePill_ != nullptr) {
        typeRow_->removeWidget(modePill_);
        modePill_->hide();
        modePill_->setParent(nullptr);
        modePill_->deleteLater();
    }
    const std::vector<AskAILaunchMode> modes(allCases<AskAILaunchMode>().begin(),
                                             allCases<AskAILaunchMode>().end());
    auto pill = std::make_unique<GlimmetModePill<AskAILaunchMode>>(
        modes, model_->newTargetMode(),
        [this](const AskAILaunchMode& mode) { return askText(model_->launchModeLabel(mode)); },
        [this](const AskAILaunchMode& mode) { model_->setNewTargetMode(mode); });
    pill->setObjectName(QStringLiteral("ai.modePill"));
    modePill_ = pill.get();
    typeRow_->addWidget(pill.release());
}

void AskAITargetsSection::restyle() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const AskColors colors = askColors(theme);
    setLabelLook(*title_, 13.5, QFont::DemiBold, colors.heading);
    setLabelLook(*subtitle_, 11.5, QFont::Normal, theme.muted());
    setLabelSymbol(*headerSymbol_, "sparkles", 13, SymbolWeight::semibold, theme.teal());
    for (QWidget* line : separators_) {
        line->setStyleSheet(QStringLiteral("background: %1;").arg(styleSheetColor(colors.separator)));
    }
    setLabelLook(*defaultTitle_, 13, QFont::Medium, colors.heading);
    setLabelLook(*defaultExplanation_, 11.5, QFont::Normal, theme.muted());
    setLabelLook(*countLabel_, 12, QFont::DemiBold, theme.muted());
    picker_->chevron = theme.muted();
    picker_->setStyleSheet(
        QStringLiteral(
            "QComboBox { color: %1; background: %2; border: 1px solid %3; border-radius: 7px;"
            " padding: 3px 22px 3px 9px; min-height: 20px; }"
            " QComboBox::drop-down { border: none; width: 20px; } QComboBox::down-arrow { image: none; }"
            " QComboBox QAbstractItemView { background: %2; color: %1; border: 1px solid %3;"
            " selection-background-color: %4; selection-color: %5; outline: none; }")
            .arg(styleSheetColor(theme.ink()), styleSheetColor(colors.fieldFill),
                 styleSheetColor(colors.idleBorder), styleSheetColor(theme.tint()),
                 styleSheetColor(theme.tealInk())));
    for (SurfacePlate* plate : {activeBox_, addBox_}) {
        plate->setColors(theme.surfaceSubtle(), colors.separator);
    }
    setLabelSymbol(*activeSymbol_, "slider.horizontal.3", 11.5, SymbolWeight::semibold, theme.teal());
    setLabelLook(*activeTitle_, 12.5, QFont::DemiBold, colors.heading);
    for (QLabel* label : {prefixLabel_, inlineLabel_}) {
        setLabelLook(*label, 12, QFont::Medium, colors.heading);
    }
    for (QLabel* label : {newChatTitle_, autoSubmitTitle_}) {
        setLabelLook(*label, 12.5, QFont::Medium, colors.heading);
    }
    for (QLabel* label : {newChatHint_, autoSubmitHint_}) {
        setLabelLook(*label, 11, QFont::Normal, theme.muted());
    }
    prefixField_->setStyleSheet(fieldStyleSheet(theme, colors, "QLineEdit", 7));
    inlineField_->setStyleSheet(fieldStyleSheet(theme, colors, "QPlainTextEdit", 4));
    for (QLineEdit* field :
         {desktopNameField_, bundleField_, webNameField_, urlField_, inlineNameField_, newPrefixField_}) {
        field->setStyleSheet(fieldStyleSheet(theme, colors, "QLineEdit", 6.5));
    }
    setLabelLook(*addTitle_, 12.5, QFont::DemiBold, colors.heading);
    setLabelLook(*addSubtitle_, 11, QFont::Normal, theme.muted());
    setLabelLook(*typeLabel_, 12, QFont::Medium, colors.heading);
    for (QLabel* label :
         {desktopNameLabel_, bundleLabel_, webNameLabel_, urlLabel_, inlineNameLabel_, newPrefixLabel_}) {
        setLabelLook(*label, 11.5, QFont::Medium, theme.muted());
    }
    setLabelLook(*chooseHint_, 11, QFont::Normal, theme.muted());
    setLabelLook(*pathText_, 11, QFont::Normal, theme.tealInk(), true);
    pathChip_->setStyleSheet(QStringLiteral("#ai\\.pathChip { background: %1; border-radius: 10px; }")
                                 .arg(styleSheetColor(theme.tint())));
    pathChip_->setAttribute(Qt::WA_StyledBackground, true);
    pathClear_->setIcon(SymbolIcons::icon("xmark.circle.fill", SymbolWeight::regular, 11, theme.muted()));
    pathClear_->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    for (QLabel* label : {newSendNewChatLabel_, newAutoSubmitLabel_}) {
        setLabelLook(*label, 12, QFont::Normal, theme.ink());
    }
    chooseButton_->setIcon(
        SymbolIcons::icon("app.badge.plus", SymbolWeight::semibold, 11.5, theme.tealInk()));
    detectButton_->setIcon(SymbolIcons::icon("arrow.clockwise", SymbolWeight::semibold, 10, theme.tealInk()));
}

void AskAITargetsSection::refresh() {
    restyle();
    const GlimmetTheme theme = glimmetTheme(*this);
    const AskColors colors = askColors(theme);
    AskAITargetsModel& m = *model_;
    const AppConfig& config = surface_.config();

    title_->setText(text("问 AI（后台唤醒目标）", "Ask AI (Target & Handoff)"));
    subtitle_->setText(
        text("划词点击「问 AI」后自动唤醒桌面客户端、打开网页 AI 或通过内置 API 就地流式解答",
             "Wake a desktop AI app, open a web AI URL, or stream an inline API answer from any "
             "selection"));
    const bool inCapsule = m.isShownInCapsule();
    capsuleBadge_->setText(inCapsule ? text("胶囊已启用", "In Capsule") : text("已隐藏", "Hidden"));
    capsuleBadge_->setMuted(!inCapsule);
    // The switches' handlers compare with the settings, so showing a value writes nothing.
    capsuleSwitch_->setOn(inCapsule);

    const AskAITargetConfig active = m.activeTarget();
    defaultTitle_->setText(text("默认提问目标", "Default Ask AI Target"));
    defaultExplanation_->setText(askText(m.launchModeExplanation(active.launchMode)));
    activeModeTag_->setText(askText(m.launchModeLabel(active.launchMode)));
    {
        const QSignalBlocker quiet(picker_);
        picker_->clear();
        for (const AskAITargetConfig& target : m.pickerTargets()) {
            picker_->addItem(askText(m.targetName(target)), askText(target.id));
        }
        picker_->setCurrentIndex(picker_->findData(askText(active.id)));
        picker_->setAccessibleName(text("默认提问目标", "Default Ask AI Target"));
    }

    const QString count = QString::number(static_cast<qulonglong>(m.targetCount()));
    countLabel_->setText(model_->isChinese() ? QStringLiteral("全部目标（%1）").arg(count)
                                             : QStringLiteral("Targets (%1)").arg(count));
    for (const TargetListFilter filter : allCases<TargetListFilter>()) {
        QPushButton* chip = filterChips_[static_cast<std::size_t>(filter)];
        const bool selected = filter == m.filter();
        chip->setText(askText(m.filterTitle(filter)));
        chip->setProperty("selected", selected);
        chip->setFont(glimmetSystemFont(11, selected ? QFont::DemiBold : QFont::Medium));
        chip->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2;"
                           " border: 1px solid %3; border-radius: 10px; padding: 3px 9px; }")
                .arg(styleSheetColor(selected ? theme.tealInk() : theme.muted()),
                     styleSheetColor(selected ? theme.tint() : theme.surfaceSubtle()),
                     styleSheetColor(selected ? colorWithAlpha(theme.tealBright(), 0.6) : colors.separator)));
    }
    detectButton_->setText(text("检测已装应用", "Detect Apps"));

    // The rows change only with what they show.
    std::string signature = std::string(rawValue(m.filter())) + "|" + active.id + "|" + config.language +
                            "|" + (theme.isDark() ? "d" : "l");
    for (const AskAITargetConfig& target : config.ai.askAI.targets) {
        signature += "|" + target.id + "\x1f" + target.name + "\x1f" +
                     std::string(rawValue(target.launchMode)) + "\x1f" + target.bundleIdentifier + "\x1f" +
                     target.appPath + "\x1f" + target.urlTemplate + "\x1f" + target.promptPrefix +
                     (target.enabled ? "+" : "-");
    }
    for (const auto& [id, installed] : m.installedAppStatus()) {
        signature += "|" + id + (installed ? "=1" : "=0");
    }
    list_->follow(signature);

    refreshActiveBox();
    refreshAddForm();
}

void AskAITargetsSection::refreshActiveBox() {
    AskAITargetsModel& m = *model_;
    const AskAITargetConfig active = m.activeTarget();
    const std::string activeName = m.targetName(active);
    activeTitle_->setText(model_->isChinese() ? askText("当前目标「" + activeName + "」行为配置")
                                              : askText("Active Target Settings — " + activeName));
    activeBoxTag_->setText(askText(m.launchModeLabel(active.launchMode)));
    prefixLabel_->setText(text("提问前缀（Prompt Prefix）", "Prompt Prefix"));
    prefixField_->setPlaceholderText(
        text("留空直接发送选中文本，或填入如：请解释以下内容：",
             "Leave blank to send selection directly, or enter e.g. Explain this:"));
    // A field the person is typing in keeps its text; otherwise it shows the draft.
    if (!prefixField_->hasFocus() && prefixField_->text().toStdString() != m.promptPrefixDraft()) {
        prefixField_->setText(askText(m.promptPrefixDraft()));
    }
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
    if (!inlineField_->hasFocus() &&
        inlineField_->toPlainText().toStdString() != m.inlineSystemPromptDraft()) {
        inlineField_->setPlainText(askText(m.inlineSystemPromptDraft()));
    }
}

void AskAITargetsSection::refreshAddForm() {
    AskAITargetsModel& m = *model_;
    const GlimmetTheme theme = glimmetTheme(*this);
    const AskColors colors = askColors(theme);
    const bool expanded = m.isAddFormExpanded();
    setLabelSymbol(*addSymbol_, expanded ? "minus.circle.fill" : "plus.circle.fill", 13,
                   SymbolWeight::semibold, theme.teal());
    QPixmap chevron = SymbolIcons::pixmap("chevron.down", SymbolWeight::bold, 10, theme.muted(),
                                          addChevron_->devicePixelRatioF());
    if (expanded) {
        chevron = chevron.transformed(QTransform().rotate(180));
    }
    addChevron_->setPixmap(chevron);
    addHeader_->setProperty("expanded", expanded);
    addTitle_->setText(text("添加自定义 AI 目标", "Add Custom AI Target"));
    addSubtitle_->setText(text("支持本机应用、自定义网页 URL 或专属提示词模板",
                               "Desktop apps, custom web URLs, or inline API prompt presets"));
    addForm_->setVisible(expanded);
    typeLabel_->setText(text("目标类型", "Target Type"));
    rebuildModePill();

    const AskAILaunchMode mode = m.newTargetMode();
    desktopBlock_->setVisible(mode == AskAILaunchMode::desktopApp);
    webBlock_->setVisible(mode == AskAILaunchMode::webURL);
    inlineBlock_->setVisible(mode == AskAILaunchMode::inlineAPI);

    const auto show = [](QLineEdit* field, const std::string& value) {
        if (field->text().toStdString() != value) {
            field->setText(askText(value));
        }
    };
    for (QLineEdit* name : {desktopNameField_, webNameField_, inlineNameField_}) {
        show(name, m.newTargetName());
    }
    show(bundleField_, m.newTargetBundleID());
    show(urlField_, m.newTargetURLTemplate());
    show(newPrefixField_, m.newTargetPromptPrefix());

    chooseButton_->setText(text("选择本机应用…", "Choose Local App…"));
    const QString path = askText(m.newTargetAppPath()).trimmed();
    pathChip_->setVisible(!path.isEmpty());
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
    addButton_->setEnabled(m.canAddCustomTarget());
}

void AskAITargetsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        restyling_ = true;
        refresh();
        restyling_ = false;
    }
}

bool AskAITargetsSection::eventFilter(QObject* watched, QEvent* event) {
    if (watched == inlineField_ && event->type() == QEvent::KeyPress) {
        // Return stores the prompt; Shift+Return starts a new line.
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            !key->modifiers().testFlag(Qt::ShiftModifier)) {
            model_->commitInlineSystemPrompt();
            return true;
        }
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const QVariant field = watched->property("askAIField");
        if (field.isValid()) {
            const auto which = static_cast<AskAIField>(field.toInt());
            if (event->type() == QEvent::FocusIn) {
                model_->setFocusedField(which);
            } else if (model_->focusedField() == which) {
                model_->setFocusedField(std::nullopt);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace glimmet
