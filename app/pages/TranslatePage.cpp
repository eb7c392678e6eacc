/*
 * Builds the scrolling translation page once and then keeps it in step with its models. Parts are
 * redrawn whole from builder callbacks, while the text fields are created once and updated in
 * place, so a redraw does not disturb typing. Changes in the page model, the language packs, the
 * endpoint editor or the control surface lead to refresh(), which folds a burst of them into one
 * refreshNow() on a later event loop turn. That call rebuilds the parts, shows what belongs to the
 * chosen engine, then syncs texts, button states and styles. Focus moves go the other way, from
 * the application into the model.
 */
#include "app/pages/TranslatePage.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTimer>
#include <algorithm>

#include "app/localization/Localization.h"
#include "app/pages/TranslatePageStyle.h"
#include "app/pages/TranslatePageWidgets.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

TranslatePagePart::TranslatePagePart(std::function<std::unique_ptr<QWidget>()> builder, QWidget* parent)
    : RebuildingView(parent), builder_(std::move(builder)) {}

// Ownership of the result passes to the caller, so the builder has to make a new widget on every
// call rather than hand back a kept one.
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
    // Kept apart from the other parts because refreshNow() shows it for one engine only.
    packsPart_ = addPart(column, [this] { return buildLanguagePacksCard(); });
    // By the end of these three calls every field and button pointer must be set: syncFields() and
    // applyFieldStyles() use them without null checks, and the first refreshNow() below reaches
    // both.
    buildOpenAICard(column);
    buildDeepLCard(column);
    buildTestPanel(column);
    column.addStretch(1);
    // QScrollArea takes ownership here, hence the release(). The canvas is handed over after its
    // layout is filled, as QScrollArea expects a widget that already has its layout.
    scroll_->setWidget(canvas.release());

    model_->onChange = [this] { refresh(); };
    packs_.onChange = [this] { refresh(); };
    connect(&model_->openAIEndpoint(), &EndpointEditorModel::changed, this, [this] { refresh(); });
    connect(&surface_, &ControlSurface::stateChanged, this, [this] { refresh(); });
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    // The callbacks are connected before appear(), so a change it reports schedules a refresh.
    // refreshNow() then draws at once and clears the pending flag, and a timer queued meanwhile
    // finds nothing left to do.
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
    // Reset by hand so that whatever the model does on its way out runs with the callbacks already
    // cut and the page's other members still alive.
    model_.reset();
}

bool TranslatePage::isChinese() const {
    return model_->isChineseUI();
}

QString TranslatePage::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(isChinese() ? chinese : english);
}

// The key is the Chinese source text itself, looked up for the configured language; text() instead
// carries both wordings at the call site.
QString TranslatePage::localized(const char* key) const {
    return QString::fromStdString(L(key, surface_.config().language));
}

// Parts are redrawn in the order they are added and are not removed from parts_, so a part must
// live as long as the page can refresh. Don't call this from a builder: refreshNow() is walking
// parts_ at that moment, and growing the vector would invalidate its iterators.
TranslatePagePart* TranslatePage::addPart(QBoxLayout& layout,
                                          std::function<std::unique_ptr<QWidget>()> builder) {
    auto* part = addTo<TranslatePagePart>(layout, std::move(builder));
    parts_.push_back(part);
    return part;
}

// Deferred rather than immediate because the call often starts in a signal of a button or switch
// inside a part, and a rebuild would replace that widget while its handler is still running. Three
// changes in a row queue one timer, so the page is drawn once.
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
    // Cleared first, so a change reported during the redraw can queue another pass instead of
    // being swallowed by the flag.
    refreshPending_ = false;
    packs_.refresh();
    for (TranslatePagePart* part : parts_) {
        part->rebuildNow();
    }
    // At most one of the three is visible. The hidden cards keep their fields, and syncFields()
    // still updates them, so switching engines needs no rebuilding of fields.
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
        // Only a return from another window counts: the flag is set on deactivation and used up on
        // the next activation. If the page is hidden at that moment the flag stays set, and
        // showEvent() does the asking and clears it.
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
    // The flag for the other window is dropped too, so the activation that follows a showing does
    // not ask a second time.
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
    // The symbol depends on isTesting(), so this has to run after a test starts or ends, not just
    // after a palette change.
    lead(testButton_, model_->isTesting() ? "circle.dotted" : "sparkles", SymbolWeight::semibold, 11.5);
    for (QLineEdit* field : {baseURLField_, modelField_, openAIKeyField_, deepLKeyField_}) {
        field->setStyleSheet(translateFieldStyle(theme, "QLineEdit", false));
        field->setFont(glimmetMonospacedFont(12.5));
    }
    testInputField_->setStyleSheet(translateFieldStyle(theme, "QPlainTextEdit", true));
    testInputField_->setFont(glimmetSystemFont(13));
}

void TranslatePage::syncFields() {
    syncing_ = true;
    const auto setIfDifferent = [](QLineEdit* field, const std::string& value) {
        const QString text = QString::fromStdString(value);
        // setText() moves the cursor to the end and drops the selection, so a field that already
        // holds the draft is left alone. While the user types in the middle of a word, draft and
        // field agree and the cursor stays put.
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
    // setPlainText() would also reset the cursor and the undo history, so equal text is skipped
    // here as well.
    if (testInputField_->toPlainText() != input) {
        testInputField_->setPlainText(input);
    }
    syncing_ = false;

    baseURLField_->setPlaceholderText(translateString(endpoint.binding().defaultBaseURL));
    modelField_->setPlaceholderText(translateString(endpoint.binding().defaultModel));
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
        KeyAccount::deepLAPIKey, QStringLiteral("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx") +
                                     translateString(TranslatePageModel::deepLFreeKeySuffix)));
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
    // Both labels are measured by setting them in turn. With hints of 120 and 90 pixels the
    // minimum becomes 120 whichever label is shown; the loop leaves the last label on the button,
    // so the right one is set again below.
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
    openAISave_->setText(translateString(model_->key(KeyAccount::openAIAPIKey).saveButtonTitle()));
    deepLSave_->setText(translateString(model_->key(KeyAccount::deepLAPIKey).saveButtonTitle()));
    for (GlimmetButton* clear : {openAIClear_, deepLClear_}) {
        clear->setText(text("清除 Key", "Clear Key"));
    }
    for (GlimmetButton* button :
         {openAISave_, openAIClear_, deepLSave_, deepLClear_, swapButton_, cacheButton_, testButton_}) {
        button->updateGeometry();
    }
}

// The signal covers the whole application, so the widget may belong to another window, or be null
// when the application loses focus. Anything but the five fields leaves the optional empty, which
// tells the model that no field is being edited.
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
        // Enter and leave may arrive in either order. Moving from card A to card B with B's enter
        // first sets B, and A's late leave then matches nothing and keeps B's ring.
        hoveredEngine_ = engine;
    } else if (hoveredEngine_ == engine) {
        hoveredEngine_.reset();
    }
    // Only the rings change: redrawing the cards under the pointer would send new enter events.
    for (const auto& [ringEngine, ring] : rings_) {
        // A ring is deleted along with the cards on a redraw, and its QPointer then reads null.
        if (ring) {
            ring->setVisible(hoveredEngine_ == ringEngine);
        }
    }
}

void TranslatePage::copyTestResult(const std::string& result) {
    QGuiApplication::clipboard()->setText(QString::fromStdString(result));
    surface_.showNotice(L("已复制译文", surface_.config().language));
}

}  // namespace glimmet
