#include "app/pages/TranslatePage.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>

#include "app/executors/TranslateExecutor.h"
#include "app/localization/Localization.h"
#include "app/translation/LanguageDetector.h"
#include "app/ui/FilledLine.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {
namespace {

QColor translateRgb(int r, int g, int b, double alpha = 1.0) {
    QColor color(r, g, b);
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

struct TranslateColors {
    QColor heading, line, fieldBorder, red, green, amber;

    explicit TranslateColors(const GlimmetTheme& theme) {
        const bool dark = theme.isDark();
        heading = dark ? translateRgb(255, 255, 255) : translateRgb(18, 55, 71);
        line = dark ? translateRgb(200, 232, 236, 0.1) : translateRgb(18, 55, 71, 0.1);
        fieldBorder = dark ? translateRgb(200, 232, 236, 0.14) : translateRgb(213, 228, 225);
        red = translateRgb(229, 72, 77);
        green = translateRgb(38, 184, 171);
        amber = translateRgb(245, 158, 11);
    }
};

QString qs(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QBoxLayout& translateFill(QWidget& widget, QBoxLayout::Direction direction, int spacing) {
    QBoxLayout& layout = *std::make_unique<QBoxLayout>(direction, &widget).release();
    layout.setContentsMargins(0, 0, 0, 0);
    layout.setSpacing(spacing);
    return layout;
}

// A card of the page's column (padding 16, radius 12) and the stack its content goes in.
QBoxLayout& addTranslateCard(QBoxLayout& column, const char* name, int spacing, GlimmetCard*& card) {
    card = addTo<GlimmetCard>(column, false, 16, 12);
    card->setObjectName(QString::fromLatin1(name));
    auto body = std::make_unique<QWidget>();
    QBoxLayout& stack = translateFill(*body, QBoxLayout::TopToBottom, spacing);
    card->setContent(std::move(body));
    return stack;
}

// A flat page background.
class TranslateCanvas final : public QWidget {
  protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }
};

// One engine card: the whole card is the button; a ring shows the hovered card that is not chosen.
class TranslateEngineCard final : public QAbstractButton {
  public:
    TranslateEngineCard(bool selected, std::function<void(bool inside)> onHover)
        : onHover_(std::move(onHover)), layout_(this) {
        layout_.setContentsMargins(0, 0, 0, 0);
        // Labels inside take their own text colour, not the button's.
        setBackgroundRole(QPalette::Window);
        setCheckable(true);
        setChecked(selected);
        setCursor(Qt::PointingHandCursor);
        card_ = std::make_unique<GlimmetCard>(selected, 14, 12).release();
        card_->setAttribute(Qt::WA_TransparentForMouseEvents);
        layout_.addWidget(card_);
    }
    GlimmetCard& card() { return *card_; }
    QSize sizeHint() const override { return layout_.sizeHint(); }
    QSize minimumSizeHint() const override { return layout_.minimumSize(); }

  protected:
    void paintEvent(QPaintEvent*) override {}
    void enterEvent(QEnterEvent*) override { onHover_(true); }
    void leaveEvent(QEvent*) override { onHover_(false); }

  private:
    std::function<void(bool)> onHover_;
    QHBoxLayout layout_;
    GlimmetCard* card_ = nullptr;
};

// Drawn over an engine card's own drawing: the hover ring.
class TranslateEngineRing final : public QWidget {
  public:
    TranslateEngineRing(QWidget& over, QColor color) : QWidget(&over), color_(color) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(over.rect());
        raise();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(color_);
        pen.setWidthF(1);
        painter.setPen(pen);
        // The card draws inside an 8-px shadow margin.
        painter.drawRoundedRect(QRectF(rect()).adjusted(8.5, 8.5, -8.5, -8.5), 12, 12);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
            if (parentWidget() != nullptr) {
                setGeometry(parentWidget()->rect());
            }
        }
        return QWidget::event(e);
    }

  private:
    QColor color_;
};

// Keeps the ring as large as its card.
class TranslateRingFollower final : public QObject {
  public:
    TranslateRingFollower(QWidget& card, QWidget& ring) : QObject(&card), ring_(ring) {
        card.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize) {
            ring_.setGeometry(static_cast<QWidget*>(watched)->rect());
        }
        return false;
    }

  private:
    QWidget& ring_;
};

// A language menu whose arrow is drawn in the theme's colour.
class TranslateLanguageMenu final : public QComboBox {
  public:
    explicit TranslateLanguageMenu(QColor arrow) : arrow_(arrow) {}

  protected:
    void paintEvent(QPaintEvent* event) override {
        QComboBox::paintEvent(event);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(arrow_);
        pen.setWidthF(1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QPointF centre(width() - 14.0, height() / 2.0);
        painter.drawPolyline(
            QPolygonF{centre + QPointF(-4, -2), centre + QPointF(0, 2), centre + QPointF(4, -2)});
    }

  private:
    QColor arrow_;
};

QString fieldStyle(const GlimmetTheme& theme, const char* type, bool multiLine) {
    const TranslateColors colors(theme);
    return QStringLiteral(
               "%1 { background: %2; color: %3; border: 1px solid %4; border-radius: 8px;"
               " padding: %5; selection-background-color: %6; }"
               "%1:focus { border: 1.3px solid %7; }")
        .arg(QLatin1String(type), theme.surfaceSubtle().name(QColor::HexArgb),
             theme.ink().name(QColor::HexArgb), colors.fieldBorder.name(QColor::HexArgb),
             QLatin1String(multiLine ? "5px 7px" : "6px 9px"),
             colorWithAlpha(theme.tealBright(), 0.35).name(QColor::HexArgb),
             theme.tealBright().name(QColor::HexArgb));
}

}  // namespace

TranslatePagePart::TranslatePagePart(std::function<std::unique_ptr<QWidget>()> builder, QWidget* parent)
    : RebuildingView(parent), builder_(std::move(builder)) {}

std::unique_ptr<QWidget> TranslatePagePart::build() {
    return builder_();
}

TranslatePage::TranslatePage(ControlSurface& surface, QWidget* parent)
    : QWidget(parent),
      surface_(surface),
      model_(std::make_unique<TranslatePageModel>(surface)),
      packs_(surface) {
    setObjectName(QStringLiteral("page.translate"));
    QBoxLayout& outer = translateFill(*this, QBoxLayout::TopToBottom, 0);
    scroll_ = addTo<QScrollArea>(outer);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went with the test's result would move every card sideways.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto canvas = std::make_unique<TranslateCanvas>();
    QBoxLayout& column = translateFill(*canvas, QBoxLayout::TopToBottom, 16);
    // The cards keep their shadow room at the sides (an engine card is selected); the column gives
    // it back so the cards' edges line up with the header's.
    column.setContentsMargins(28 - GlimmetCard::shadowRoom, 24, 28 - GlimmetCard::shadowRoom, 24);

    addPart(column, [this] { return buildHeader(); });
    addPart(column, [this] { return buildEngineCards(); });
    addPart(column, [this] { return buildLanguagesCard(); });
    packsPart_ = addPart(column, [this] { return buildLanguagePacksCard(); });
    buildOpenAICard(column);
    buildDeepLCard(column);
    buildTestPanel(column);
    column.addStretch(1);
    scroll_->setWidget(canvas.release());

    model_->onChange = [this] { refresh(); };
    packs_.onChange = [this] { refresh(); };
    connect(&model_->openAIEndpoint(), &EndpointEditorModel::changed, this, [this] { refresh(); });
    connect(&surface_, &ControlSurface::stateChanged, this, [this] { refresh(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    model_->appear();
    refreshNow();
}

TranslatePage::~TranslatePage() {
    // Leaving the page commits drafts through the surface; nothing may call back into this page.
    disconnect(&surface_, nullptr, this, nullptr);
    disconnect(&model_->openAIEndpoint(), nullptr, this, nullptr);
    disconnect(qApp, nullptr, this, nullptr);
    model_->onChange = nullptr;
    packs_.onChange = nullptr;
    model_.reset();
}

bool TranslatePage::isChinese() const {
    return model_->isChineseUI();
}

QString TranslatePage::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(isChinese() ? chinese : english);
}

QString TranslatePage::localized(const char* key) const {
    return QString::fromStdString(L(key, surface_.config().language));
}

TranslatePagePart* TranslatePage::addPart(QBoxLayout& layout,
                                          std::function<std::unique_ptr<QWidget>()> builder) {
    auto* part = addTo<TranslatePagePart>(layout, std::move(builder));
    parts_.push_back(part);
    return part;
}

void TranslatePage::refresh() {
    if (refreshPending_) {
        return;
    }
    refreshPending_ = true;
    QTimer::singleShot(0, this, [this] {
        if (refreshPending_) {
            refreshNow();
        }
    });
}

void TranslatePage::refreshNow() {
    refreshPending_ = false;
    packs_.refresh();
    for (TranslatePagePart* part : parts_) {
        part->rebuildNow();
    }
    const TranslationEngine engine = model_->engine();
    packsPart_->setVisible(engine == TranslationEngine::apertium);
    openAICard_->setVisible(engine == TranslationEngine::openAICompatible);
    deepLCard_->setVisible(engine == TranslationEngine::deepL);
    syncFields();
    applyFieldStyles();
}

void TranslatePage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && model_) {
        applyFieldStyles();
    }
    // Back from a terminal where a pair was installed: the packs are asked again.
    if (event->type() == QEvent::ActivationChange) {
        if (!isActiveWindow()) {
            leftForAnotherWindow_ = true;
        } else if (leftForAnotherWindow_ && isVisible()) {
            leftForAnotherWindow_ = false;
            packs_.refresh(true);
        }
    }
}

void TranslatePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The page asked when it was built; each later showing (the window back from the tray) asks again.
    if (shownBefore_) {
        packs_.refresh(true);
    }
    shownBefore_ = true;
    leftForAnotherWindow_ = false;
}

void TranslatePage::applyFieldStyles() {
    const GlimmetTheme theme = glimmetTheme(*this);
    // The test panel's buttons lead with a symbol in their label colour; a dotted ring while a test runs.
    const auto lead = [](GlimmetButton* button, std::string_view symbol, SymbolWeight weight, double size) {
        button->setIcon(SymbolIcons::icon(symbol, weight, size, button->labelColor()));
    };
    lead(swapButton_, "arrow.triangle.2.circlepath", SymbolWeight::regular, 11);
    lead(cacheButton_, "trash", SymbolWeight::regular, 10.5);
    lead(testButton_, model_->isTesting() ? "circle.dotted" : "sparkles", SymbolWeight::semibold, 11.5);
    for (QLineEdit* field : {baseURLField_, modelField_, openAIKeyField_, deepLKeyField_}) {
        field->setStyleSheet(fieldStyle(theme, "QLineEdit", false));
        field->setFont(glimmetMonospacedFont(12.5));
    }
    testInputField_->setStyleSheet(fieldStyle(theme, "QPlainTextEdit", true));
    testInputField_->setFont(glimmetSystemFont(13));
}

void TranslatePage::syncFields() {
    syncing_ = true;
    const auto setIfDifferent = [](QLineEdit* field, const std::string& value) {
        const QString text = QString::fromStdString(value);
        if (field->text() != text) {
            field->setText(text);
        }
    };
    const EndpointEditorModel& endpoint = model_->openAIEndpoint();
    setIfDifferent(baseURLField_, endpoint.baseURLDraft());
    setIfDifferent(modelField_, endpoint.modelDraft());
    setIfDifferent(openAIKeyField_, endpoint.keyDraft());
    setIfDifferent(deepLKeyField_, model_->key(KeyAccount::deepLAPIKey).draft());
    const QString input = QString::fromStdString(model_->testInput());
    if (testInputField_->toPlainText() != input) {
        testInputField_->setPlainText(input);
    }
    syncing_ = false;

    baseURLField_->setPlaceholderText(qs(endpoint.binding().defaultBaseURL));
    modelField_->setPlaceholderText(qs(endpoint.binding().defaultModel));
    // The placeholder names the store that really holds the key.
    const auto savedKeyPlaceholder = [this](KeyAccount account, const QString& empty) {
        switch (model_->key(account).location()) {
            case KeyLocation::keyring:
                return text("钥匙环已保存密钥（输入新密钥可更新）",
                            "Key saved in the system keyring (enter a new key to replace)");
            case KeyLocation::file:
                return text("私有文件已保存密钥（输入新密钥可更新）",
                            "Key saved in a private file (enter a new key to replace)");
            case KeyLocation::none:
                break;
        }
        return empty;
    };
    openAIKeyField_->setPlaceholderText(
        savedKeyPlaceholder(KeyAccount::openAIAPIKey, QStringLiteral("sk-…")));
    deepLKeyField_->setPlaceholderText(savedKeyPlaceholder(
        KeyAccount::deepLAPIKey,
        QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx") + qs(TranslatePageModel::deepLFreeKeySuffix)));
    testInputField_->setPlaceholderText(localized("输入示例文本测试翻译效果…"));

    openAISave_->setEnabled(endpoint.canSaveKey());
    openAIClear_->setEnabled(model_->hasOpenAIKey());
    deepLSave_->setEnabled(model_->key(KeyAccount::deepLAPIKey).canSave());
    deepLClear_->setEnabled(model_->hasDeepLKey());
    const bool testing = model_->isTesting();
    swapButton_->setEnabled(!testing);
    cacheButton_->setEnabled(!testing);
    testButton_->setEnabled(model_->canRunTest());
    // As wide as its wider label, so it stays under the pointer while a test runs.
    int runWidth = 0;
    for (const QString& label : {localized("译文生成中…"), localized("测试翻译")}) {
        testButton_->setText(label);
        runWidth = std::max(runWidth, testButton_->sizeHint().width());
    }
    testButton_->setMinimumWidth(runWidth);
    testButton_->setText(testing ? localized("译文生成中…") : localized("测试翻译"));
    swapButton_->setText(text("切换中/英示例", "Swap EN/ZH Sample"));
    cacheButton_->setText(text("清空缓存", "Clear Cache"));
    cacheButton_->setToolTip(text("清空翻译 LRU 缓存以便对比冷启动与缓存命中耗时",
                                  "Clear translation LRU cache to benchmark cold vs cached latency"));
    openAISave_->setText(qs(model_->key(KeyAccount::openAIAPIKey).saveButtonTitle()));
    deepLSave_->setText(qs(model_->key(KeyAccount::deepLAPIKey).saveButtonTitle()));
    for (GlimmetButton* clear : {openAIClear_, deepLClear_}) {
        clear->setText(text("清除 Key", "Clear Key"));
    }
    for (GlimmetButton* button :
         {openAISave_, openAIClear_, deepLSave_, deepLClear_, swapButton_, cacheButton_, testButton_}) {
        button->updateGeometry();
    }
}

void TranslatePage::focusMoved(QWidget* now) {
    std::optional<TranslateInputField> field;
    if (now == baseURLField_) {
        field = TranslateInputField::openAIBaseURL;
    } else if (now == modelField_) {
        field = TranslateInputField::openAIModel;
    } else if (now == openAIKeyField_) {
        field = TranslateInputField::openAIKey;
    } else if (now == deepLKeyField_) {
        field = TranslateInputField::deepLKey;
    } else if (now == testInputField_) {
        field = TranslateInputField::testInput;
    }
    model_->setFocusedField(field);
}

void TranslatePage::setEngineHovered(TranslationEngine engine, bool inside) {
    if (inside) {
        hoveredEngine_ = engine;
    } else if (hoveredEngine_ == engine) {
        hoveredEngine_.reset();
    }
    // Only the rings change: redrawing the cards under the pointer would send new enter events.
    for (const auto& [ringEngine, ring] : rings_) {
        if (ring) {
            ring->setVisible(hoveredEngine_ == ringEngine);
        }
    }
}

void TranslatePage::copyTestResult(const std::string& result) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(result));
    surface_.showNotice(L("已复制译文", surface_.config().language));
}

std::unique_ptr<QWidget> TranslatePage::buildHeader() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto header = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*header, QBoxLayout::LeftToRight, 16);
    row.setContentsMargins(GlimmetCard::shadowRoom, 0, GlimmetCard::shadowRoom, 0);
    QBoxLayout* titles = addColumn(row, 3);
    auto* title = addTo<SurfaceLabel>(*titles, localized("即时翻译"), 22, QFont::Bold, colors.heading);
    title->setObjectName(QStringLiteral("translate.title"));
    QFont font = title->font();
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title->setFont(font);
    addTo<SurfaceLabel>(
        *titles,
        localized("划词即在选区下方展开轻量译文气泡，零打断阅读，支持本地 Apple Translation 与自带 LLM "
                  "Key。"),
        12, QFont::Normal, theme.muted(), false, true);
    row.setStretchFactor(titles, 1);
    row.addSpacing(12);
    QBoxLayout* tagColumn = addColumn(row, 0);
    tagColumn->setContentsMargins(0, 2, 0, 0);
    auto* tag = addTo<GlimmetMonoTag>(
        *tagColumn,
        text("目标语言：", "Target: ") + QString::fromStdString(surface_.config().translate.targetLanguage),
        false);
    tag->setObjectName(QStringLiteral("translate.targetTag"));
    tagColumn->addStretch(1);
    return header;
}

std::unique_ptr<QWidget> TranslatePage::buildEngineCards() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto cards = std::make_unique<QWidget>();
    QBoxLayout& column = translateFill(*cards, QBoxLayout::TopToBottom, 9);
    rings_.clear();
    for (const TranslationEngine engine : allCases<TranslationEngine>()) {
        const bool selected = model_->engine() == engine;
        auto* button = addTo<TranslateEngineCard>(
            column, selected, [this, engine](bool inside) { setEngineHovered(engine, inside); });
        button->setObjectName(QStringLiteral("translate.engine.") + qs(rawValue(engine)));
        connect(button, &QAbstractButton::clicked, this, [this, engine] { model_->selectEngine(engine); });
        // The chosen card never shows the ring.
        if (!selected) {
            auto ring =
                std::make_unique<TranslateEngineRing>(*button, colorWithAlpha(theme.tealBright(), 0.42));
            ring->setObjectName(QStringLiteral("translate.engineRing.") + qs(rawValue(engine)));
            ring->setVisible(hoveredEngine_ == engine);
            std::make_unique<TranslateRingFollower>(*button, *ring).release();
            rings_.emplace_back(engine, ring.release());
        }

        auto body = std::make_unique<QWidget>();
        QBoxLayout& row = translateFill(*body, QBoxLayout::LeftToRight, 12);
        QBoxLayout* lead = addRow(row, 10);
        if (selected) {
            addTo<GlimmetStatusDot>(*lead, theme.tealBright(), 7);
        }
        // The engine's one name, as every page and the bubble show it.
        const std::string_view name = displayName(engine, isChinese());
        const QString title = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
        QString subtitle;
        switch (engine) {
            case TranslationEngine::apertium:
                subtitle = localized("免费 · 零外传");
                break;
            case TranslationEngine::openAICompatible:
                // Names the store the key really goes to.
                subtitle = model_->key(KeyAccount::openAIAPIKey).keyringUsable()
                               ? text("钥匙环存储 · 兼容 OpenAI / DeepSeek / Ollama",
                                      "Keyring · OpenAI / DeepSeek / Ollama")
                               : text("私有文件存储 · 兼容 OpenAI / DeepSeek / Ollama",
                                      "Private File · OpenAI / DeepSeek / Ollama");
                break;
            case TranslationEngine::deepL:
                subtitle = text("精准长文翻译 · 支持 Free / Pro", "High-Accuracy · Free / Pro");
                break;
        }
        addTo<SurfaceLabel>(*lead, title, 14, selected ? QFont::DemiBold : QFont::Medium, colors.heading);
        addTo<GlimmetMonoTag>(*lead, subtitle, !selected)
            ->setObjectName(QStringLiteral("translate.engineSubtitle.") + qs(rawValue(engine)));
        row.addStretch(1);
        row.addSpacing(8);
        QBoxLayout* trailing = addRow(row, 8);
        const EngineKeyStatus status = model_->keyStatus(engine);
        if (engine == TranslationEngine::apertium) {
            // Still selectable where the system has no on-device translation, but it says so.
            if (const auto reason = surface_.onDeviceTranslationUnavailableReason()) {
                auto* unavailable =
                    addTo<SurfaceLabel>(*trailing, text("本机不可用", "Unavailable here"), 12, QFont::Medium,
                                        selected ? colors.amber : theme.muted());
                unavailable->setObjectName(QStringLiteral("translate.onDeviceUnavailable"));
                unavailable->setToolTip(QString::fromStdString(*reason));
            } else if (!selected) {
                addTo<SurfaceLabel>(*trailing, text("系统原生", "Built-in"), 12, QFont::Medium,
                                    theme.muted());
            }
        }
        if (status != EngineKeyStatus::none) {
            QBoxLayout* key = addRow(*trailing, 5);
            QColor dot = theme.subtle();
            QColor ink = theme.muted();
            QString label = localized("未配置");
            QFont::Weight weight = QFont::Medium;
            switch (status) {
                case EngineKeyStatus::saved:
                    dot = colors.green;
                    ink = theme.tealInk();
                    label = text("已配置 Key", "Key Saved");
                    weight = QFont::DemiBold;
                    break;
                case EngineKeyStatus::lanDirect:
                    dot = theme.tealBright();
                    ink = theme.tealInk();
                    label = text("局域网直连", "LAN Direct");
                    weight = QFont::DemiBold;
                    break;
                case EngineKeyStatus::missingSelected:
                    dot = colors.amber;
                    ink = colors.amber;
                    break;
                case EngineKeyStatus::missingIdle:
                case EngineKeyStatus::none:
                    break;
            }
            addTo<GlimmetStatusDot>(*key, dot, 6);
            auto* keyText = addTo<SurfaceLabel>(*key, label, 11.5, weight, ink);
            keyText->setObjectName(QStringLiteral("translate.keyStatus.") + qs(rawValue(engine)));
        }
        if (selected) {
            auto* badge = addTo<GlimmetBadge>(*trailing, localized("当前引擎"), false, false);
            badge->setObjectName(QStringLiteral("translate.currentBadge"));
        }
        button->card().setContent(std::move(body));
    }
    return cards;
}

std::unique_ptr<QWidget> TranslatePage::buildLanguagesCard() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto card = std::make_unique<GlimmetCard>(false, 16, 12);
    auto body = std::make_unique<QWidget>();
    QBoxLayout& column = translateFill(*body, QBoxLayout::TopToBottom, 14);
    QBoxLayout* heading = addRow(column, 8);
    addTo<SurfaceSymbol>(*heading, "globe", 13, SymbolWeight::semibold, theme.teal());
    addTo<SurfaceLabel>(*heading, localized("语言与行为"), 13.5, QFont::DemiBold, colors.heading);
    heading->addStretch(1);

    const auto addRowWith = [&](const QString& label, const QString& help) {
        QBoxLayout* row = addRow(column, 12);
        QBoxLayout* texts = addColumn(*row, 2);
        addTo<SurfaceLabel>(*texts, label, 13, QFont::Medium, colors.heading);
        addTo<SurfaceLabel>(*texts, help, 11.5, QFont::Normal, theme.muted(), false, true);
        row->setStretchFactor(texts, 1);
        row->addSpacing(12);
        return row;
    };
    const auto addMenu = [&](QBoxLayout* row, const std::string& stored, const QString& name,
                             void (TranslatePageModel::*setter)(const std::string&)) {
        auto* menu = addTo<TranslateLanguageMenu>(*row, theme.muted());
        menu->setObjectName(name);
        menu->setFixedWidth(210);
        menu->setFont(glimmetSystemFont(12.5));
        menu->setStyleSheet(
            QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 8px;"
                           " padding: 4px 10px; }"
                           "QComboBox::drop-down { border: none; width: 22px; }"
                           "QComboBox::down-arrow { image: none; }"
                           "QComboBox QAbstractItemView { background: %4; color: %2; border: 1px solid %3;"
                           " selection-background-color: %5; selection-color: %6; }")
                .arg(theme.surfaceSubtle().name(QColor::HexArgb), theme.ink().name(QColor::HexArgb),
                     colors.fieldBorder.name(QColor::HexArgb), theme.surface().name(QColor::HexArgb),
                     theme.tint().name(QColor::HexArgb), theme.tealInk().name(QColor::HexArgb)));
        menu->setAccessibleName(name);
        for (const auto& option : TranslatePageModel::languageOptions(stored)) {
            menu->addItem(QString::fromStdString(option.name + " (" + option.code + ")"),
                          QString::fromStdString(option.code));
        }
        menu->setCurrentIndex(menu->findData(QString::fromStdString(stored)));
        connect(menu, &QComboBox::activated, this, [this, menu, setter](int index) {
            (model_.get()->*setter)(menu->itemData(index).toString().toStdString());
        });
    };
    const TranslateConfig& translate = surface_.config().translate;
    QBoxLayout* target = addRowWith(
        localized("目标语言"),
        text("划选非目标语言文本时默认翻译至此语言", "Default translation target for foreign selections"));
    addMenu(target, translate.targetLanguage, QStringLiteral("translate.targetLanguage"),
            &TranslatePageModel::setTargetLanguage);
    addTo<FilledLine>(column, colors.line);
    QBoxLayout* secondary = addRowWith(
        localized("备用语言"), text("划选中文内容时自动互译的目标语言（默认 English）",
                                    "Target language when selected text is Chinese (default English)"));
    addMenu(secondary, translate.secondaryLanguage, QStringLiteral("translate.secondaryLanguage"),
            &TranslatePageModel::setSecondaryLanguage);
    addTo<FilledLine>(column, colors.line);
    QBoxLayout* bubble =
        addRowWith(text("优先在选区下方展开就地译文气泡", "Show inline translation bubble below selection"),
                   text("关闭后点击翻译将直接把译文复制到剪贴板，不弹出译文气泡",
                        "When off, translating copies the result directly to the clipboard"));
    auto* toggle = addTo<GlimmetSwitch>(*bubble, translate.showInlineBubble);
    toggle->setObjectName(QStringLiteral("translate.inlineBubble"));
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { model_->setShowInlineBubble(on); });
    card->setContent(std::move(body));
    return card;
}

// The on-device engine's packs into the target and the secondary language, in place of an endpoint.
std::unique_ptr<QWidget> TranslatePage::buildLanguagePacksCard() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    const bool zh = isChinese();
    auto card = std::make_unique<GlimmetCard>(false, 16, 12);
    card->setObjectName(QStringLiteral("translate.languagePacks"));
    auto body = std::make_unique<QWidget>();
    QBoxLayout& column = translateFill(*body, QBoxLayout::TopToBottom, 12);
    QBoxLayout* heading = addRow(column, 8);
    addTo<SurfaceSymbol>(*heading, "square.and.arrow.down", 13, SymbolWeight::semibold, theme.teal());
    addTo<SurfaceLabel>(*heading, text("Apertium 语言包", "Apertium Language Pairs"), 13.5, QFont::DemiBold,
                        colors.heading);
    heading->addStretch(1);
    auto* again = addTo<GlimmetButton>(*heading, QString(), GlimmetButtonStyle::quiet, true);
    again->setObjectName(QStringLiteral("translate.refreshPacks"));
    again->setIcon(SymbolIcons::icon("arrow.clockwise", SymbolWeight::semibold, 11, theme.inkStrong()));
    again->setToolTip(text("重新检查已安装的语言包", "Check the installed pairs again"));
    connect(again, &QAbstractButton::clicked, this, [this] { packs_.refresh(true); });

    if (const auto reason = surface_.onDeviceTranslationUnavailableReason()) {
        addTo<SurfaceLabel>(column, qs(*reason), 12, QFont::Medium, colors.amber, false, true)
            ->setObjectName(QStringLiteral("translate.packsUnavailable"));
        card->setContent(std::move(body));
        return card;
    }
    addTo<SurfaceLabel>(column,
                        text("本机翻译由 Apertium 完成：每个语言对是一个软件包，安装后即可离线翻译。",
                             "Apertium translates on this machine: each language pair is a package, "
                             "and an installed pair works offline."),
                        11.5, QFont::Normal, theme.muted(), false, true);
    for (const LanguagePacksModel::Into& into : packs_.intos()) {
        addTo<FilledLine>(column, colors.line);
        addTo<SurfaceLabel>(column, qs(LanguagePacksModel::intoTitle(into.target, zh)), 12.5, QFont::DemiBold,
                            colors.heading);
        if (!into.packs) {
            addTo<SurfaceLabel>(column, text("正在检查…", "Checking…"), 12, QFont::Normal, theme.muted());
            continue;
        }
        const std::vector<LanguagePacksModel::Pack> rows = LanguagePacksModel::shown(*into.packs);
        if (rows.empty()) {
            addTo<SurfaceLabel>(column, qs(LanguagePacksModel::noPairText(into.target, zh)), 12,
                                QFont::Medium, colors.amber, false, true)
                ->setObjectName(QStringLiteral("translate.noPair.") + qs(into.target));
            continue;
        }
        for (const LanguagePacksModel::Pack& pack : rows) {
            QBoxLayout* row = addRow(column, 8);
            addTo<GlimmetStatusDot>(*row, pack.installed ? colors.green : colors.amber, 6);
            addTo<SurfaceLabel>(*row, qs(LanguagePacksModel::pairTitle(pack, zh)), 12.5, QFont::Medium,
                                colors.heading);
            row->addStretch(1);
            auto* state = addTo<SurfaceLabel>(*row,
                                              qs(pack.installed ? LanguagePacksModel::installedText(zh)
                                                                : LanguagePacksModel::missingText(pack, zh)),
                                              11.5, pack.installed ? QFont::DemiBold : QFont::Medium,
                                              pack.installed ? theme.tealInk() : colors.amber);
            state->setObjectName(QStringLiteral("translate.pack.") + qs(pack.source + "-" + pack.target));
            state->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
    }
    card->setContent(std::move(body));
    return card;
}

void TranslatePage::buildOpenAICard(QBoxLayout& column) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    QBoxLayout& stack = addTranslateCard(column, "translate.openAICard", 14, openAICard_);
    addPart(stack, [this] { return buildOpenAIHeader(); });
    addPart(stack, [this] { return buildPresets(); });

    QBoxLayout* fields = addRow(stack, 12);
    fields->setAlignment(Qt::AlignTop);
    const auto addField = [&](const QString& label, const QString& name) {
        QBoxLayout* fieldColumn = addColumn(*fields, 5);
        addPart(*fieldColumn, [this, label] {
            const TranslateColors c(glimmetTheme(*this));
            return std::make_unique<SurfaceLabel>(label, 12, QFont::Medium, c.heading);
        });
        auto* field = addTo<QLineEdit>(*fieldColumn);
        field->setObjectName(name);
        return std::pair{fieldColumn, field};
    };
    auto [baseColumn, baseField] = addField(localized("接口地址（Base URL）"), "translate.baseURL");
    fields->setStretchFactor(baseColumn, 1);
    baseURLField_ = baseField;
    auto [modelColumn, modelField] = addField(localized("模型名称"), "translate.model");
    modelField_ = modelField;
    modelField_->setFixedWidth(210);
    EndpointEditorModel& endpoint = model_->openAIEndpoint();
    connect(baseURLField_, &QLineEdit::textEdited, this,
            [&endpoint](const QString& typed) { endpoint.editBaseURL(typed.toStdString()); });
    connect(modelField_, &QLineEdit::textEdited, this,
            [&endpoint](const QString& typed) { endpoint.editModel(typed.toStdString()); });
    connect(baseURLField_, &QLineEdit::returnPressed, this,
            [&endpoint] { endpoint.submit(EndpointField::baseURL); });
    connect(modelField_, &QLineEdit::returnPressed, this,
            [&endpoint] { endpoint.submit(EndpointField::model); });

    addTo<FilledLine>(stack, colors.line);
    QBoxLayout* keys = addColumn(stack, 6);
    addPart(*keys, [this] { return buildKeyLabel("API Key", KeyAccount::openAIAPIKey); });
    openAIKeyField_ = addKeyRow(*keys, KeyAccount::openAIAPIKey, openAISave_, openAIClear_);
    addPart(*keys, [this] { return buildOpenAIHint(); });
    addPart(*keys, [this] { return buildKeyStoreStatus(); });
}

QLineEdit* TranslatePage::addKeyRow(QBoxLayout& column, KeyAccount account, GlimmetButton*& save,
                                    GlimmetButton*& clear) {
    const QString prefix = account == KeyAccount::deepLAPIKey ? QStringLiteral("translate.deepLKey")
                                                              : QStringLiteral("translate.openAIKey");
    QBoxLayout* row = addRow(column, 8);
    auto* field = addTo<QLineEdit>(*row);
    field->setObjectName(prefix);
    field->setEchoMode(QLineEdit::Password);
    row->setStretchFactor(field, 1);
    save = addTo<GlimmetButton>(*row, qs(model_->key(account).saveButtonTitle()), GlimmetButtonStyle::primary,
                                true);
    save->setObjectName(prefix + QStringLiteral(".save"));
    clear = addTo<GlimmetButton>(*row, text("清除 Key", "Clear Key"), GlimmetButtonStyle::quiet, true);
    clear->setObjectName(prefix + QStringLiteral(".clear"));
    clear->setDestructive(true);
    APIKeyEditorModel& key = model_->key(account);
    connect(field, &QLineEdit::textEdited, this,
            [&key](const QString& typed) { key.edit(typed.toStdString()); });
    connect(field, &QLineEdit::returnPressed, this, [&key] { key.saveDraft(); });
    connect(save, &QAbstractButton::clicked, this, [&key] { key.saveDraft(); });
    connect(clear, &QAbstractButton::clicked, this, [&key] { key.clear(); });
    return field;
}

// The key symbol and the card title, which names where the key is kept; the caller adds the tags
// after the stretch.
QBoxLayout& TranslatePage::addCredentialsHeading(QWidget& header, KeyAccount account,
                                                 const QString& keyringTitle, const QString& fileTitle,
                                                 const char* objectName) {
    const GlimmetTheme theme = glimmetTheme(*this);
    QBoxLayout& row = translateFill(header, QBoxLayout::LeftToRight, 8);
    addTo<SurfaceSymbol>(row, "key.horizontal.fill", 13, SymbolWeight::semibold, theme.teal());
    auto* title = addTo<SurfaceLabel>(row, model_->key(account).keyringUsable() ? keyringTitle : fileTitle,
                                      13.5, QFont::DemiBold, TranslateColors(theme).heading);
    title->setObjectName(QString::fromLatin1(objectName));
    row.addStretch(1);
    row.addSpacing(8);
    return row;
}

std::unique_ptr<QWidget> TranslatePage::buildOpenAIHeader() {
    auto header = std::make_unique<QWidget>();
    QBoxLayout& row = addCredentialsHeading(
        *header, KeyAccount::openAIAPIKey,
        text("OpenAI 兼容接口与钥匙环凭据", "OpenAI-Compatible Endpoint & Keyring Credentials"),
        text("OpenAI 兼容接口与私有文件凭据", "OpenAI-Compatible Endpoint & Private File Credentials"),
        "translate.openAITitle");
    const bool local = model_->openAIEndpoint().draftIsLocalOrLAN();
    if (local) {
        auto* tag = addTo<GlimmetMonoTag>(row, text("局域网直连 · 绕过代理", "LAN Direct · No Proxy"), false);
        tag->setObjectName(QStringLiteral("translate.lanTag"));
    }
    const bool hasKey = model_->hasOpenAIKey();
    const QString badgeText = hasKey  ? text("已配置 Key", "Key Saved")
                              : local ? text("Key 可选", "Key Optional")
                                      : localized("未配置");
    auto* badge = addTo<GlimmetBadge>(row, badgeText, !hasKey && !local, true);
    badge->setObjectName(QStringLiteral("translate.openAIBadge"));
    return header;
}

std::unique_ptr<QWidget> TranslatePage::buildPresets() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto presets = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*presets, QBoxLayout::LeftToRight, 6);
    addTo<SurfaceLabel>(row, text("快捷预设：", "Presets:"), 11.5, QFont::Medium, theme.muted());
    EndpointEditorModel& endpoint = model_->openAIEndpoint();
    for (const EndpointPreset& preset : endpoint.binding().presets) {
        const bool selected = endpoint.isPresetSelected(preset);
        auto look = [selected, theme, colors](bool) {
            return SurfaceRowButton::Look{selected ? theme.tint() : theme.surfaceSubtle(),
                                          selected ? colorWithAlpha(theme.tealBright(), 0.6) : colors.line};
        };
        auto* chip =
            addTo<SurfaceRowButton>(row, 10, look, [&endpoint, preset] { endpoint.applyPreset(preset); });
        chip->setObjectName(QStringLiteral("translate.preset.") + qs(preset.title));
        chip->setCheckable(true);
        chip->setChecked(selected);
        chip->layout().setContentsMargins(9, 3, 9, 3);
        addTo<SurfaceLabel>(chip->layout(), qs(preset.title), 11, selected ? QFont::DemiBold : QFont::Medium,
                            selected ? theme.tealInk() : theme.muted(), true);
    }
    row.addStretch(1);
    return presets;
}

std::unique_ptr<QWidget> TranslatePage::buildKeyLabel(const char* label, KeyAccount account) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    auto widget = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 6);
    addTo<SurfaceLabel>(row, localized(label), 12, QFont::Medium, colors.heading);
    addTo<SurfaceSymbol>(row, "lock.shield.fill", 11, SymbolWeight::regular, theme.teal());
    auto* note = addTo<SurfaceLabel>(row, QString::fromStdString(model_->key(account).storageNote()), 11,
                                     QFont::Normal, theme.muted(), false, true);
    note->setObjectName(QStringLiteral("translate.keyNote"));
    row.setStretchFactor(note, 1);
    return widget;
}

std::unique_ptr<QWidget> TranslatePage::buildOpenAIHint() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const bool local = model_->openAIEndpoint().draftIsLocalOrLAN();
    auto widget = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 6);
    row.setContentsMargins(0, 2, 0, 0);
    addTo<SurfaceSymbol>(row, local ? "bolt.horizontal.fill" : "network", 10.5, SymbolWeight::semibold,
                         local ? theme.teal() : theme.subtle());
    auto* hint = addTo<SurfaceLabel>(
        row,
        text("局域网或本地模型接口可留空 API Key，直连模式自动绕过系统代理",
             "API Key can be left blank for LAN or local model endpoints; direct mode "
             "automatically bypasses system proxies."),
        11, local ? QFont::Medium : QFont::Normal, local ? theme.tealInk() : theme.subtle(), false, true);
    row.setStretchFactor(hint, 1);
    return widget;
}

std::unique_ptr<QWidget> TranslatePage::buildKeyStoreStatus() {
    const KeyStatusLine& status = model_->keyStatusLine();
    const auto& message = status.message;
    if (!message) {
        return std::make_unique<QWidget>();
    }
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    const bool error = status.isError;
    auto widget = std::make_unique<QWidget>();
    widget->setObjectName(QStringLiteral("translate.keychainStatus"));
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 6);
    row.setContentsMargins(0, 2, 0, 0);
    addTo<SurfaceSymbol>(row, error ? "exclamationmark.triangle.fill" : "checkmark.circle.fill", 11.5,
                         SymbolWeight::regular, error ? colors.red : colors.green);
    auto* label = addTo<SurfaceLabel>(row, QString::fromStdString(*message), 11.5, QFont::Normal,
                                      error ? colors.red : theme.tealInk(), false, true);
    label->setObjectName(QStringLiteral("translate.keychainStatusText"));
    row.setStretchFactor(label, 1);
    return widget;
}

void TranslatePage::buildDeepLCard(QBoxLayout& column) {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    QBoxLayout& stack = addTranslateCard(column, "translate.deepLCard", 14, deepLCard_);
    addPart(stack, [this] { return buildDeepLHeader(); });
    addPart(stack, [this] { return buildDeepLSwitch(); });
    addTo<FilledLine>(stack, colors.line);
    QBoxLayout* keys = addColumn(stack, 6);
    addPart(*keys, [this] { return buildKeyLabel("DeepL API Key", KeyAccount::deepLAPIKey); });
    deepLKeyField_ = addKeyRow(*keys, KeyAccount::deepLAPIKey, deepLSave_, deepLClear_);
    addPart(*keys, [this] { return buildKeyStoreStatus(); });
}

std::unique_ptr<QWidget> TranslatePage::buildDeepLHeader() {
    auto header = std::make_unique<QWidget>();
    QBoxLayout& row = addCredentialsHeading(
        *header, KeyAccount::deepLAPIKey,
        text("DeepL API 端点与钥匙环凭据", "DeepL API Endpoint & Keyring Credentials"),
        text("DeepL API 端点与私有文件凭据", "DeepL API Endpoint & Private File Credentials"),
        "translate.deepLTitle");
    const bool hasKey = model_->hasDeepLKey();
    auto* badge = addTo<GlimmetBadge>(row, hasKey ? text("已配置 Key", "Key Saved") : localized("未配置"),
                                      !hasKey, true);
    badge->setObjectName(QStringLiteral("translate.deepLBadge"));
    return header;
}

std::unique_ptr<QWidget> TranslatePage::buildDeepLSwitch() {
    const GlimmetTheme theme = glimmetTheme(*this);
    const TranslateColors colors(theme);
    const QString freeHost = qs(TranslateExecutor::deepLFreeHost);
    const QString paidHost = qs(TranslateExecutor::deepLPaidHost);
    const QString suffix = qs(TranslatePageModel::deepLFreeKeySuffix);
    auto widget = std::make_unique<QWidget>();
    QBoxLayout& row = translateFill(*widget, QBoxLayout::LeftToRight, 12);
    QBoxLayout* texts = addColumn(row, 2);
    addTo<SurfaceLabel>(*texts,
                        text("使用 DeepL Free API", "Use DeepL Free API") + QStringLiteral(" (") + freeHost +
                            QStringLiteral(")"),
                        13, QFont::Medium, colors.heading);
    const QString hint =
        isChinese()
            ? QStringLiteral("关闭后将请求 Pro 端点（%1）；Free 密钥通常以 %2 结尾").arg(paidHost, suffix)
            : QStringLiteral(
                  "Turn off to use the Pro endpoint (%1); Free keys typically "
                  "end with %2")
                  .arg(paidHost, suffix);
    addTo<SurfaceLabel>(*texts, hint, 11.5, QFont::Normal, theme.muted(), false, true);
    row.setStretchFactor(texts, 1);
    row.addSpacing(12);
    auto* toggle = addTo<GlimmetSwitch>(row, surface_.config().translate.deepLUseFreeAPI);
    toggle->setObjectName(QStringLiteral("translate.deepLFree"));
    connect(toggle, &QAbstractButton::toggled, this, [this](bool on) { model_->setDeepLUseFreeAPI(on); });
    return widget;
}

void TranslatePage::buildTestPanel(QBoxLayout& column) {
    GlimmetCard* card = nullptr;
    QBoxLayout& stack = addTranslateCard(column, "translate.testPanel", 12, card);
    addPart(stack, [this] { return buildTestHeader(); });

    testInputField_ = addTo<QPlainTextEdit>(stack);
    testInputField_->setObjectName(QStringLiteral("translate.testInput"));
    testInputField_->setTabChangesFocus(true);
    const auto fitLines = [this] {
        const QFontMetrics metrics(glimmetSystemFont(13, QFont::Normal));
        const int lines = std::clamp(testInputField_->document()->lineCount(), 2, 5);
        testInputField_->setFixedHeight(lines * metrics.lineSpacing() + 24);
    };
    fitLines();
    connect(testInputField_, &QPlainTextEdit::textChanged, this, [this, fitLines] {
        fitLines();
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
    row.addSpacing(8);
    auto* tag = addTo<GlimmetMonoTag>(row, QString::fromStdString(model_->testEngineLabel()), true);
    tag->setObjectName(QStringLiteral("translate.testEngine"));
    return header;
}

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
        if (output) {
            auto* copy = addTo<GlimmetButton>(*facts, localized("复制译文"), GlimmetButtonStyle::quiet, true);
            copy->setObjectName(QStringLiteral("translate.copyResult"));
            copy->setIcon(SymbolIcons::icon("doc.on.doc", SymbolWeight::regular, 11, theme.inkStrong()));
            connect(copy, &QAbstractButton::clicked, this,
                    [this, translated = output->translatedText] { copyTestResult(translated); });
        }
        QString shown = QString::fromStdString(output ? output->translatedText : model.testStreamingText())
                            .toHtmlEscaped()
                            .replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        if (model.isStreaming()) {
            shown += QStringLiteral("<span style=\"color:%1; font-size:12pt; font-weight:600;\"> ▍</span>")
                         .arg(theme.tealBright().name());
        }
        auto* textLabel = addTo<QLabel>(stack);
        textLabel->setObjectName(QStringLiteral("translate.resultText"));
        textLabel->setTextFormat(Qt::RichText);
        textLabel->setWordWrap(true);
        textLabel->setFont(glimmetSystemFont(13.5, QFont::Normal));
        textLabel->setText(QStringLiteral("<div style=\"line-height:130%; color:%1;\">%2</div>")
                               .arg(colors.heading.name(), shown));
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
    return std::make_unique<QWidget>();
}

}  // namespace glimmet
