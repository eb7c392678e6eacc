/*
 * Builds the AI settings page once and then redraws it from its models whenever they change. User
 * input goes to the endpoint editor as drafts or commands; the editor's changed signal, like the
 * surface's stateChanged, brings control back to refresh, which rewrites texts, colours and
 * enabled states. The polish settings and playground sections run on models of their own, and the
 * playground reaches the page's drafts through hooks. Show and hide events are passed on as appear
 * and disappear, and an event filter tells the editor which field has the focus.
 */
#include "app/ui/pages/AIPage.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/models/AIEndpointBinding.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/Localization.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/pages/AskAITargetsSection.h"
#include "app/ui/pages/PolishPlaygroundSection.h"
#include "app/ui/pages/PolishSettingsSection.h"

namespace glimmet {
namespace {

QString aiText(const std::string& text) {
    return QString::fromStdString(text);
}

// Style sheet form of a colour, with alpha as Qt's integer from 0 to 255: QColor(200, 232, 236,
// 36) gives rgba(200,232,236,36), about 14 % opaque.
QString aiRgba(const QColor& color) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(color.alpha());
}

// The label starts empty: text and colours come later, mostly from refresh and restyle, so that a
// change of language or theme needs no new widgets.
QLabel* addAIPageLabel(QBoxLayout& layout, const QString& objectName, bool wraps) {
    auto* label = addTo<QLabel>(layout);
    label->setObjectName(objectName);
    label->setWordWrap(wraps);
    return label;
}

}  // namespace

// The playground's hooks are handed over before any widget exists. That works because they capture
// the page and read its members when they are called, so the playground model must not call them
// while it is being constructed.
AIPage::AIPage(ControlSurface& surface, QWidget* parent)
    : QWidget(parent),
      surface_(surface),
      editor_(
          std::make_unique<EndpointEditorModel>(surface, aiEndpointBinding(surface, AIEndpointView::aiPage))),
      polishSettings_(std::make_unique<PolishSettingsModel>(surface)),
      polishPlayground_(std::make_unique<PolishPlaygroundModel>(surface, polishPlaygroundHooks())) {
    // build comes first: the connections below need playgroundSection_, and refresh writes to the
    // widgets it creates.
    build();
    connect(editor_.get(), &EndpointEditorModel::changed, this, &AIPage::refresh);
    connect(&surface_, &ControlSurface::stateChanged, this, &AIPage::refresh);
    // A chosen default style is the playground's next style; the playground names the drafts' model.
    connect(polishSettings_.get(), &PolishSettingsModel::defaultStyleSelected, polishPlayground_.get(),
            &PolishPlaygroundModel::setTestStyle);
    // The page's own refresh does not touch the playground section, so the section is connected to
    // both signals separately.
    connect(editor_.get(), &EndpointEditorModel::changed, playgroundSection_,
            &PolishPlaygroundSection::refresh);
    connect(&surface_, &ControlSurface::stateChanged, playgroundSection_, &PolishPlaygroundSection::refresh);
    refresh();
}

// Gives the playground what it needs from the page without knowing the page: storing drafts,
// naming the model and copying text.
PolishPlaygroundModel::Hooks AIPage::polishPlaygroundHooks() {
    PolishPlaygroundModel::Hooks hooks;
    // Every draft of the page is stored first, then a typed key; a key that cannot be stored stops the run.
    hooks.commitDrafts = [this] {
        editor_->commitDrafts(true);
        askAISection_->model().commitDrafts();
        polishSettings_->commitCustomPrompt();
        return editor_->prepareForRequest();
    };
    hooks.effectiveModelName = [this] {
        // Resolved from the draft instead of the stored configuration, so the name follows what is
        // typed before it is saved.
        const AppConfig draft = editor_->draftConfig();
        return surface_.resolveAIConfig(draft.ai.model, draft.translate).model;
    };
    hooks.copyText = [](const std::string& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    };
    return hooks;
}

AIPage::~AIPage() = default;

// Looks up the language at each call, so after a change of language the next refresh shows the
// other text. Both literals must be UTF-8.
QString AIPage::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(isChineseLanguage(surface_.config().language) ? chinese : english);
}

// Makes one of the three endpoint fields and ties it to the editor by its EndpointField value. The
// caller receives an unparented widget and must add it to a layout, which gives it its owner.
QLineEdit* AIPage::makeField(EndpointField field, const QString& objectName) {
    auto edit = std::make_unique<QLineEdit>();
    edit->setObjectName(objectName);
    // eventFilter hears of focus changes through this and recognises the field by the property set
    // below.
    edit->installEventFilter(this);
    QFont font = edit->font();
    font.setFamily(QStringLiteral("monospace"));
    font.setPointSizeF(11);
    edit->setFont(font);
    QLineEdit* raw = edit.get();
    // textEdited comes from the user's typing and not from setText, so refresh can fill the field
    // without the text coming back as an edit.
    connect(raw, &QLineEdit::textEdited, this, [this, field](const QString& typed) {
        switch (field) {
            case EndpointField::baseURL:
                editor_->editBaseURL(typed.toStdString());
                break;
            case EndpointField::model:
                editor_->editModel(typed.toStdString());
                break;
            case EndpointField::apiKey:
                editor_->editKey(typed.toStdString());
                break;
        }
    });
    connect(raw, &QLineEdit::returnPressed, this, [this, field] { editor_->submit(field); });
    raw->setProperty("endpointField", static_cast<int>(field));
    return edit.release();
}

// Creates the widgets once, in the order they appear from top to bottom, and keeps raw pointers to
// those refresh needs. Layouts are released right after construction because the widget passed to
// them owns them.
void AIPage::build() {
    auto& outer = *std::make_unique<QVBoxLayout>(this).release();
    outer.setContentsMargins(0, 0, 0, 0);
    auto* scroll = addTo<QScrollArea>(outer);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Held by the unique_ptr until the scroll area takes it over at the end; content_ stays valid
    // across that handover.
    auto content = std::make_unique<QWidget>();
    content->setObjectName(QStringLiteral("ai.content"));
    // Makes the widget paint its Window colour, which restyle sets to the theme's canvas.
    content->setAutoFillBackground(true);
    content_ = content.get();
    auto& column = *std::make_unique<QVBoxLayout>(content.get()).release();
    column.setContentsMargins(28, 24, 28, 24);
    column.setSpacing(16);
    title_ = addAIPageLabel(column, QStringLiteral("ai.title"), false);
    askAISection_ = addTo<AskAITargetsSection>(column, surface_);
    polishSection_ = addTo<PolishSettingsSection>(column, *polishSettings_);

    auto* card = addTo<GlimmetCard>(column, false, 16, 12);
    card->setObjectName(QStringLiteral("ai.endpointCard"));
    auto body = std::make_unique<QWidget>();
    auto& c = *std::make_unique<QVBoxLayout>(body.get()).release();
    c.setContentsMargins(0, 0, 0, 0);
    c.setSpacing(12);

    QBoxLayout* header = addRow(c, 8);
    QBoxLayout* titles = addColumn(*header, 2);
    cardTitle_ = addAIPageLabel(*titles, QStringLiteral("ai.endpointTitle"), false);
    cardSubtitle_ = addAIPageLabel(*titles, QStringLiteral("ai.endpointSubtitle"), true);
    // The titles take the spare width, which pushes the tag and badge to the right edge.
    header->setStretchFactor(titles, 1);
    lanTag_ = addTo<GlimmetMonoTag>(*header, QString(), false);
    lanTag_->setObjectName(QStringLiteral("ai.lanTag"));
    keyBadge_ = addTo<GlimmetBadge>(*header, QString(), false, true);
    keyBadge_->setObjectName(QStringLiteral("ai.keyBadge"));

    fallbackNote_ = addAIPageLabel(c, QStringLiteral("ai.fallbackNote"), true);
    presetsLabel_ = addAIPageLabel(c, QStringLiteral("ai.presetsLabel"), false);
    auto* chipBox = addTo<QWidget>(c);
    auto& grid = *std::make_unique<QGridLayout>(chipBox).release();
    grid.setContentsMargins(0, 0, 0, 0);
    grid.setSpacing(6);
    const auto& presets = editor_->binding().presets;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        auto chip = std::make_unique<QPushButton>(aiText(presets[i].title));
        chip->setObjectName(aiText("ai.preset." + presets[i].id));
        chip->setCursor(Qt::PointingHandCursor);
        // The slot gets its own copy and does not depend on the binding's list or the loop's
        // index.
        const EndpointPreset preset = presets[i];
        connect(chip.get(), &QPushButton::clicked, this, [this, preset] { editor_->applyPreset(preset); });
        // Added in preset order, because refresh pairs chip and preset by index.
        chips_.push_back(chip.get());
        // Five chips to a row: index 7 lands in row 1, column 2, both counted from 0.
        grid.addWidget(chip.release(), static_cast<int>(i / 5), static_cast<int>(i % 5));
    }

    QBoxLayout* fields = addRow(c, 12);
    QBoxLayout* baseColumn = addColumn(*fields, 5);
    baseURLLabel_ = addAIPageLabel(*baseColumn, QStringLiteral("ai.baseURLLabel"), false);
    baseURLField_ = makeField(EndpointField::baseURL, QStringLiteral("ai.baseURL"));
    baseColumn->addWidget(baseURLField_);
    fields->setStretchFactor(baseColumn, 1);
    auto* modelBox = addTo<QWidget>(*fields);
    // Fixed, so a change in the window's width goes to the base URL column with its stretch of 1.
    modelBox->setFixedWidth(245);
    auto& modelColumn = *std::make_unique<QVBoxLayout>(modelBox).release();
    modelColumn.setContentsMargins(0, 0, 0, 0);
    modelColumn.setSpacing(5);
    QBoxLayout* modelHead = addRow(modelColumn, 6);
    modelLabel_ = addAIPageLabel(*modelHead, QStringLiteral("ai.modelLabel"), false);
    modelHead->addStretch(1);
    fetchButton_ = addTo<QPushButton>(*modelHead);
    fetchButton_->setObjectName(QStringLiteral("ai.fetchModels"));
    fetchButton_->setFlat(true);
    fetchButton_->setCursor(Qt::PointingHandCursor);
    connect(fetchButton_, &QPushButton::clicked, this, [this] { editor_->fetchModels(); });
    QBoxLayout* modelRow = addRow(modelColumn, 5);
    modelField_ = makeField(EndpointField::model, QStringLiteral("ai.model"));
    modelRow->addWidget(modelField_, 1);
    modelMenu_ = addTo<QToolButton>(*modelRow);
    modelMenu_->setObjectName(QStringLiteral("ai.modelMenu"));
    modelMenu_->setText(QStringLiteral("▾"));
    modelMenu_->setFixedSize(28, 30);
    modelMenu_->setPopupMode(QToolButton::InstantPopup);
    // setMenu does not take ownership; the button is the menu's parent and deletes it. refresh
    // fills the menu.
    modelMenu_->setMenu(std::make_unique<QMenu>(modelMenu_).release());
    fetchLine_ = addAIPageLabel(c, QStringLiteral("ai.fetchLine"), true);

    QBoxLayout* keyHead = addRow(c, 6);
    keyTitle_ = addAIPageLabel(*keyHead, QStringLiteral("ai.keyTitle"), false);
    // The same in both languages, so refresh leaves it alone.
    keyTitle_->setText(QStringLiteral("API Key"));
    keyNote_ = addAIPageLabel(*keyHead, QStringLiteral("ai.keyNote"), true);
    keyHead->setStretchFactor(keyNote_, 1);
    QBoxLayout* keyRow = addRow(c, 8);
    keyField_ = makeField(EndpointField::apiKey, QStringLiteral("ai.key"));
    keyField_->setEchoMode(QLineEdit::Password);
    keyRow->addWidget(keyField_, 1);
    saveKeyButton_ = addTo<GlimmetButton>(*keyRow, QString(), GlimmetButtonStyle::primary, true);
    saveKeyButton_->setObjectName(QStringLiteral("ai.saveKey"));
    // The draft is read at the click, so the key saved is the one typed by then.
    connect(saveKeyButton_, &QAbstractButton::clicked, this,
            [this] { editor_->saveKey(editor_->keyDraft()); });
    clearKeyButton_ = addTo<GlimmetButton>(*keyRow, QString(), GlimmetButtonStyle::quiet, true);
    clearKeyButton_->setObjectName(QStringLiteral("ai.clearKey"));
    connect(clearKeyButton_, &QAbstractButton::clicked, this, [this] { editor_->clearKey(); });
    lanHint_ = addAIPageLabel(c, QStringLiteral("ai.lanHint"), true);
    keyStatus_ = addAIPageLabel(c, QStringLiteral("ai.keyStatus"), true);

    QBoxLayout* testRow = addRow(c, 10);
    testButton_ = addTo<GlimmetButton>(*testRow, QString(), GlimmetButtonStyle::quiet, true);
    testButton_->setObjectName(QStringLiteral("ai.testConnection"));
    connect(testButton_, &QAbstractButton::clicked, this, [this] { editor_->testConnection(); });
    testLine_ = addAIPageLabel(*testRow, QStringLiteral("ai.testLine"), true);
    testRow->addStretch(1);

    card->setContent(std::move(body));
    playgroundSection_ = addTo<PolishPlaygroundSection>(column, *polishPlayground_);
    // Takes the height left over in a tall window, so the sections keep together at the top.
    column.addStretch(1);
    scroll->setWidget(content.release());
}

// Sets fonts and colours from the current theme. The theme is read anew at each call, so calling
// this after a palette change is enough to recolour these widgets; colours that depend on the
// editor's state are left to refresh.
void AIPage::restyle() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const QColor heading = theme.isDark() ? QColor(255, 255, 255) : QColor(18, 55, 71);
    const auto font = [](QLabel* label, double points, QFont::Weight weight) {
        QFont f = label->font();
        f.setPointSizeF(points);
        f.setWeight(weight);
        label->setFont(f);
    };
    const auto color = [](QLabel* label, const QColor& c) {
        label->setStyleSheet(QStringLiteral("color: %1;").arg(aiRgba(c)));
    };
    font(title_, 20, QFont::Bold);
    color(title_, heading);
    font(cardTitle_, 13.5, QFont::DemiBold);
    color(cardTitle_, heading);
    for (QLabel* label : {cardSubtitle_, presetsLabel_}) {
        font(label, 11.5, QFont::Normal);
        color(label, theme.muted());
    }
    // Set through the palette, as a plain colour rule in a style sheet here would also reach the
    // child widgets.
    QPalette canvas = content_->palette();
    canvas.setColor(QPalette::Window, theme.canvas());
    content_->setPalette(canvas);
    for (QLabel* label : {baseURLLabel_, modelLabel_, keyTitle_}) {
        font(label, 12, QFont::Medium);
        color(label, heading);
    }
    font(keyNote_, 11, QFont::Normal);
    color(keyNote_, theme.muted());
    const QColor idleBorder = theme.isDark() ? QColor(200, 232, 236, 36) : QColor(213, 228, 225);
    const QString fieldStyle =
        QStringLiteral(
            "QLineEdit { color: %1; background: %2; border: 1px solid %3; border-radius: 8px;"
            " padding: 6px 10px; } QLineEdit:focus { border: 1.3px solid %4; }")
            .arg(aiRgba(theme.ink()), aiRgba(theme.surfaceSubtle()), aiRgba(idleBorder),
                 aiRgba(theme.tealBright()));
    for (QLineEdit* field : {baseURLField_, modelField_, keyField_}) {
        field->setStyleSheet(fieldStyle);
    }
    // The border is the bright teal again at alpha 90 of 255, about 35 %.
    fallbackNote_->setStyleSheet(QStringLiteral("color: %1; background: %2; border: 1px solid %3;"
                                                " border-radius: 8px; padding: 6px 10px;")
                                     .arg(aiRgba(theme.tealInk()), aiRgba(theme.tint()),
                                          aiRgba(QColor(theme.tealBright().red(), theme.tealBright().green(),
                                                        theme.tealBright().blue(), 90))));
    fetchButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; font-size: 10.5pt; }")
                                    .arg(aiRgba(theme.tealInk())));
    // The button's own text is the arrow, so Qt's menu indicator is hidden.
    modelMenu_->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3;"
                       " border-radius: 8px; } QToolButton::menu-indicator { image: none; }")
            .arg(aiRgba(theme.tealInk()), aiRgba(theme.tint()), aiRgba(theme.tealBright())));
}

// Rewrites the page from the editor's drafts and the stored configuration, and can run as often as
// needed once build is done. It must not edit the drafts: the editor's changed signal leads back
// here.
void AIPage::refresh() {
    restyle();
    const GlimmetTheme theme = glimmetTheme(*this);
    const EndpointEditorModel& e = *editor_;
    const AppConfig& config = surface_.config();
    const bool chinese = isChineseLanguage(config.language);
    title_->setText(text("AI 助手", "AI Assistant"));
    cardTitle_->setText(text("AI API 模型配置", "AI API Model Configuration"));
    cardSubtitle_->setText(text("供「文本润色」与「问 AI（内置 API 模式）」共用，支持任意 OpenAI 兼容接口",
                                "Shared by Text Polish and Ask AI (Inline API mode) — works with any "
                                "OpenAI-compatible endpoint"));
    // Draft endpoint with the stored translate settings: the tag, badge and note describe what the
    // drafts would lead to, before anything is saved.
    const ResolvedAIConfig resolved = surface_.resolveAIConfig(e.draftConfig().ai.model, config.translate);
    // While the translate settings stand in, the resolved endpoint decides; a local address in the
    // draft then does not count.
    const bool lanDirect = resolved.isUsingTranslateFallback ? resolved.isLocalOrLAN : e.draftIsLocalOrLAN();
    lanTag_->setText(text("局域网直连 · 绕过代理", "LAN Direct · No Proxy"));
    lanTag_->setVisible(lanDirect);
    const bool hasTranslateKey = surface_.apiKeyLocation(KeyAccount::openAIAPIKey) != KeyLocation::none;
    const AIKeyBadge badge = aiKeyBadge(config.ai.model.useTranslateOpenAIConfig, e.hasKey(), hasTranslateKey,
                                        resolved, lanDirect, chinese);
    keyBadge_->setText(aiText(badge.text));
    keyBadge_->setMuted(badge.muted);
    fallbackNote_->setText(
        text("尚未单独保存 AI 专用 Key，请求时将自动继承「即时翻译」的 OpenAI 密钥。",
             "No dedicated AI API key saved — automatically inheriting Instant Translate's "
             "OpenAI key."));
    fallbackNote_->setVisible(resolved.isUsingTranslateFallback);
    presetsLabel_->setText(text("快捷预设：", "Presets:"));
    const auto& presets = e.binding().presets;
    // Chips and presets share their index, so the binding must keep the list it had when build
    // ran.
    for (std::size_t i = 0; i < chips_.size(); ++i) {
        const bool selected = e.isPresetSelected(presets[i]);
        chips_[i]->setStyleSheet(
            QStringLiteral(
                "QPushButton { font-family: monospace; font-size: 11pt; font-weight: %1; color: %2;"
                " background: %3; border: 1px solid %4; border-radius: 11px; padding: 4px 8px; }")
                .arg(selected ? 600 : 500)
                .arg(aiRgba(selected ? theme.tealInk() : theme.muted()),
                     aiRgba(selected ? theme.tint() : theme.surfaceSubtle()),
                     aiRgba(selected ? theme.tealBright() : theme.line())));
        chips_[i]->setProperty("selected", selected);
    }
    baseURLLabel_->setText(text("接口地址（Base URL）", "Endpoint Base URL"));
    modelLabel_->setText(text("模型名称", "Model Name"));
    // A field the user is in keeps what is typed; the others show the drafts.
    const auto show = [](QLineEdit* field, const std::string& value) {
        // setText resets the cursor, selection and undo history, so it is kept away from the field
        // in use and from one that already matches.
        if (!field->hasFocus() && field->text().toStdString() != value) {
            field->setText(QString::fromStdString(value));
        }
    };
    show(baseURLField_, e.baseURLDraft());
    show(modelField_, e.modelDraft());
    // The key draft follows every keystroke; it differs only after a save or a clear emptied it.
    if (keyField_->text().toStdString() != e.keyDraft()) {
        keyField_->setText(QString::fromStdString(e.keyDraft()));
    }
    baseURLField_->setPlaceholderText(aiText(e.binding().defaultBaseURL));
    modelField_->setPlaceholderText(aiText(e.binding().defaultModel));
    fetchButton_->setText(e.isFetchingModels() ? text("获取中…", "Fetching…")
                                               : text("⟳ 拉取列表", "⟳ Fetch"));
    // Disabled while a fetch runs, so a second click cannot start another.
    fetchButton_->setEnabled(!e.isFetchingModels());
    fetchButton_->setToolTip(text("从 /models 或 Ollama /api/tags 拉取可用模型",
                                  "Fetch available models from /models or Ollama /api/tags"));
    modelMenu_->setVisible(!e.availableModels().empty());
    QMenu* menu = modelMenu_->menu();
    // Deletes the actions of the last refresh with their connections; without it the list would
    // grow at each call.
    menu->clear();
    for (const std::string& model : e.availableModels()) {
        QAction* item = menu->addAction(aiText(model));
        item->setCheckable(true);
        // A model typed by hand that is not in the list leaves all entries unchecked.
        item->setChecked(model == e.modelDraft());
        connect(item, &QAction::triggered, this, [this, model] { editor_->selectModel(model); });
    }
    const QString count = QString::number(static_cast<qulonglong>(e.availableModels().size()));
    modelMenu_->setToolTip(chinese ? QStringLiteral("从已获取的 %1 个模型中选择").arg(count)
                                   : QStringLiteral("Pick from %1 fetched models").arg(count));
    fetchLine_->setVisible(e.fetchMessage().has_value());
    if (e.fetchMessage()) {
        fetchLine_->setText((e.fetchIsError() ? QStringLiteral("⚠ ") : QStringLiteral("✓ ")) +
                            aiText(*e.fetchMessage()));
        fetchLine_->setStyleSheet(QStringLiteral("color: %1;")
                                      .arg(aiRgba(e.fetchIsError() ? QColor(229, 72, 77) : theme.tealInk())));
    }
    keyNote_->setText(aiText(e.keyStorageNote()));
    // A dedicated key comes before the inherited one, and the bare format hint is shown when
    // neither applies.
    if (e.hasKey()) {
        keyField_->setPlaceholderText(
            text("钥匙环已保存 AI 密钥（输入新密钥可更新）", "AI key saved (enter a new key to replace)"));
    } else if (resolved.isUsingTranslateFallback) {
        keyField_->setPlaceholderText(text("当前自动继承翻译密钥（也可填入独立 AI Key）",
                                           "Using Translate key (or enter a dedicated AI key)"));
    } else {
        keyField_->setPlaceholderText(QStringLiteral("sk-…"));
    }
    saveKeyButton_->setText(text("保存密钥", "Save Key"));
    saveKeyButton_->setEnabled(e.canSaveKey());
    clearKeyButton_->setText(text("清除 Key", "Clear Key"));
    clearKeyButton_->setEnabled(e.hasKey());
    lanHint_->setText(
        text("Ollama / 局域网模型可留空 API Key，直连模式自动绕过系统代理",
             "Ollama & LAN model endpoints can leave API Key blank; direct mode bypasses system "
             "proxies."));
    lanHint_->setStyleSheet(
        QStringLiteral("color: %1;").arg(aiRgba(lanDirect ? theme.tealInk() : theme.subtle())));
    keyStatus_->setVisible(e.keyStatusMessage().has_value());
    if (e.keyStatusMessage()) {
        keyStatus_->setText((e.keyStatusIsError() ? QStringLiteral("⚠ ") : QStringLiteral("✓ ")) +
                            aiText(*e.keyStatusMessage()));
        keyStatus_->setStyleSheet(
            QStringLiteral("color: %1;")
                .arg(aiRgba(e.keyStatusIsError() ? QColor(229, 72, 77) : theme.tealInk())));
    }
    testButton_->setText(e.isTestingConnection() ? text("正在测试…", "Testing…")
                                                 : text("测试连接", "Test Connection"));
    testButton_->setEnabled(!e.isTestingConnection());
    testLine_->setVisible(e.testMessage().has_value());
    if (e.testMessage()) {
        testLine_->setText(aiText(*e.testMessage()));
        // Unlike the fetch and key lines, this one gets no mark in front; the colour set here
        // tells success from failure.
        testLine_->setStyleSheet(QStringLiteral("color: %1;")
                                     .arg(aiRgba(e.testSucceeded() ? theme.tealInk() : QColor(229, 72, 77))));
    }
}

// shown_ pairs each appear with one disappear, so a repeated show event does not reach the models
// a second time.
void AIPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!shown_) {
        shown_ = true;
        askAISection_->appear();
        editor_->appear();
        polishSettings_->appear();
        polishPlayground_->appear();
    }
}

void AIPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (shown_) {
        shown_ = false;
        editor_->disappear();
        askAISection_->disappear();
        polishSettings_->disappear();
        polishPlayground_->disappear();
    }
}

// Colours are written into style sheets, so a new palette needs a full refresh. restyling_ stops a
// palette change raised during that refresh from starting another.
void AIPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        restyling_ = true;
        refresh();
        restyling_ = false;
    }
}

// Watches the three endpoint fields and keeps the editor's focused field current. The event is
// passed on to the base class, so the field still handles its own focus.
bool AIPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
        const QVariant field = watched->property("endpointField");
        if (field.isValid()) {
            if (event->type() == QEvent::FocusIn) {
                editor_->setFocusedField(static_cast<EndpointField>(field.toInt()));
            } else if (editor_->focusedField() == static_cast<EndpointField>(field.toInt())) {
                // Cleared only while this field is still the recorded one: if the next field has
                // already reported its focus, that entry stays.
                editor_->setFocusedField(std::nullopt);
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace glimmet
