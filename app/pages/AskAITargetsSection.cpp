/*
 * Builds the card's widgets once, without texts, and fills them from the model and the config in a
 * single refresh that can be repeated at will. Signals from the model and the surface, and palette
 * changes, all lead to that refresh. Input goes the other way: handlers write to the model, and
 * the display follows from the next refresh. The target rows are the exception, rebuilt only when
 * a signature composed during the refresh differs from the last one.
 */
#include "app/pages/AskAITargetsSection.h"

#include <QEvent>
#include <QVBoxLayout>

#include "app/pages/ApplicationPickerDialog.h"
#include "app/pages/AskAIActiveTargetBox.h"
#include "app/pages/AskAIAddTargetForm.h"
#include "app/pages/AskAITargetList.h"
#include "app/pages/AskAITargetPicker.h"
#include "app/pages/AskAITargetsStyle.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

// The returned function keeps a reference to the surface, which must outlive it. The dialog
// reports a list of files, but the caller's callback takes one path, so the first is passed on;
// this relies on the list holding at least one.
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
    // The widgets must exist before the first refresh, which uses their pointers unchecked, and
    // the model must exist before them, because the list, the box and the form take a reference to
    // it.
    build();
    connect(model_.get(), &AskAITargetsModel::changed, this, &AskAITargetsSection::refresh);
    connect(&surface_, &ControlSurface::stateChanged, this, &AskAITargetsSection::refresh);
    refresh();
}

AskAITargetsSection::~AskAITargetsSection() = default;

QString AskAITargetsSection::text(const char* chinese, const char* english) const {
    return askText(model_->text(chinese, english));
}

// The model goes first so that the drafts and rows are read from its state after appearing. The
// list is rebuilt at once here, without comparing signatures.
void AskAITargetsSection::appear() {
    model_->appear();
    activeBox_->showDrafts();
    list_->rebuildNow();
}

void AskAITargetsSection::disappear() {
    model_->disappear();
}

// The callback may run long after this returns. It can capture this section because the section is
// also the owner passed in, and the chooser calls back only while the owner exists.
void AskAITargetsSection::chooseDesktopApp() {
    chooser_(*this,
             text("选择要后台唤醒的本机 AI 桌面应用",
                  "Choose a local AI desktop application to wake and hand off prompts"),
             text("选择应用", "Select App"),
             [this](const std::string& path) { model_->applyChosenDesktopFile(path); });
}

// Creates each widget with an empty text and keeps plain pointers to those that later change; the
// widget tree owns them. Colours and wording belong in the refresh, as anything set here would not
// follow a change of language or theme.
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
    separator_ = addAskSeparator(c);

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
    // Qt emits this signal for the person's choice only, not for index changes made in code. It
    // also comes when the current entry is picked again, so the ids are compared before the model
    // is told.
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
    // Chips are stored at the numeric value of their filter, and the refresh finds them by the
    // same index. The array has four places, so the filter's values must stay within 0 to 3; a
    // further case needs a larger array.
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

    activeBox_ = addTo<AskAIActiveTargetBox>(c, *model_);
    addForm_ = addTo<AskAIAddTargetForm>(c, *model_);
    // The form only asks for an application. The chooser lives in this section, and the chosen
    // path goes to the model, not back to the form.
    connect(addForm_, &AskAIAddTargetForm::chooseApplication, this, &AskAITargetsSection::chooseDesktopApp);
    // The card takes over the body only now that it is complete. The pointers saved above stay
    // valid, since the widgets themselves do not move.
    card->setContent(std::move(body));
}

// Sets the looks that depend on the theme alone. The filter chips are styled in the refresh
// instead, because their colours also depend on which one is selected.
void AskAITargetsSection::restyle() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const AskColors colors = askColors(theme);
    setLabelLook(*title_, 13.5, QFont::DemiBold, colors.heading);
    setLabelLook(*subtitle_, 11.5, QFont::Normal, theme.muted());
    setLabelSymbol(*headerSymbol_, "sparkles", 13, SymbolWeight::semibold, theme.teal());
    paintAskSeparator(*separator_, colors);
    setLabelLook(*defaultTitle_, 13, QFont::Medium, colors.heading);
    setLabelLook(*defaultExplanation_, 11.5, QFont::Normal, theme.muted());
    setLabelLook(*countLabel_, 12, QFont::DemiBold, theme.muted());
    picker_->setChevronColor(theme.muted());
    // The style sheet removes the native arrow, leaving the one the picker paints itself. The
    // right padding of 22 pixels keeps long names clear of the 20-pixel drop-down area where it
    // sits.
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
    activeBox_->restyle(theme, colors);
    addForm_->restyle(theme, colors);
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

    // One copy of the active target serves the explanation, the mode tag, the picker's index and
    // the signature, so they agree within a refresh.
    const AskAITargetConfig active = m.activeTarget();
    defaultTitle_->setText(text("默认提问目标", "Default Ask AI Target"));
    defaultExplanation_->setText(askText(m.launchModeExplanation(active.launchMode)));
    activeModeTag_->setText(askText(m.launchModeLabel(active.launchMode)));
    {
        // Clearing and refilling moves the current index several times. The blocker keeps the
        // picker's signals silent meanwhile and lifts at the end of this block.
        const QSignalBlocker quiet(picker_);
        picker_->clear();
        for (const AskAITargetConfig& target : m.pickerTargets()) {
            picker_->addItem(askText(m.targetName(target)), askText(target.id));
        }
        // If the active target is not among the picker's entries, the search gives -1 and the
        // picker shows no selection instead of a wrong one.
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
        // The separator character keeps neighbouring fields apart: without it, id "ab" with name
        // "c" would read the same as id "a" with name "bc". The closing sign is the enabled state,
        // so switching a target off turns its "+" into "-" and the rows are rebuilt. Targets
        // hidden by the filter count as well.
        signature += "|" + target.id + "\x1f" + target.name + "\x1f" +
                     std::string(rawValue(target.launchMode)) + "\x1f" + target.bundleIdentifier + "\x1f" +
                     target.appPath + "\x1f" + target.urlTemplate + "\x1f" + target.promptPrefix +
                     (target.enabled ? "+" : "-");
    }
    // When detection finds an application, its entry goes from "=0" to "=1", which is enough to
    // rebuild the rows and their install chips.
    for (const auto& [id, installed] : m.installedAppStatus()) {
        signature += "|" + id + (installed ? "=1" : "=0");
    }
    // An application's icon is read aside and comes with a later change.
    for (const AskAITargetConfig& target : config.ai.askAI.targets) {
        if (target.launchMode == AskAILaunchMode::desktopApp && m.targetIcon(target)) {
            // Only the presence of an icon is recorded. Once it has arrived, the string grows by
            // this part and the row is built again with the icon.
            signature += "|icon:" + target.id;
        }
    }
    // Capsule and picker changes that leave the signature equal cost no rebuild here, while the
    // box and the form below are refreshed each time.
    list_->follow(signature);

    activeBox_->refresh();
    addForm_->refresh();
}

void AskAITargetsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Refreshing sets style sheets and may itself bring on another palette change. The flag lets a
    // nested one pass without a second refresh, which could otherwise recurse without end.
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        restyling_ = true;
        refresh();
        restyling_ = false;
    }
}

}  // namespace glimmet
