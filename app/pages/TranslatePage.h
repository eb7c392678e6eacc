#pragma once

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/models/ControlSurface.h"
#include "app/models/LanguagePacksModel.h"
#include "app/models/TranslatePageModel.h"
#include "app/ui/SurfaceWidgets.h"

class QLineEdit;
class QPlainTextEdit;
class QScrollArea;

namespace glimmet {

class GlimmetButton;
class GlimmetCard;

// A part of the translate page drawn anew from the model; the page's text fields live outside
// such parts, so typing and focus survive every redraw.
class TranslatePagePart final : public RebuildingView {
  public:
    explicit TranslatePagePart(std::function<std::unique_ptr<QWidget>()> builder, QWidget* parent = nullptr);

  protected:
    std::unique_ptr<QWidget> build() override;

  private:
    std::function<std::unique_ptr<QWidget>()> builder_;
};

// The translation page: engine, languages and inline bubble, the chosen engine's endpoint card and
// the test translation. Created when the page is selected and destroyed when another one is.
// Defined across: TranslatePage.cpp (the frame) and a file a card (TranslatePageHeader.cpp,
// …EngineCards, …LanguagesCard, …LanguagePacksCard, …OpenAICard, …DeepLCard, …TestCard,
// …KeyRows), since every card is drawn anew from the one model into the page's fields that outlive
// each redraw (typing and focus survive it).
class TranslatePage final : public QWidget {
  public:
    explicit TranslatePage(ControlSurface& surface, QWidget* parent = nullptr);
    ~TranslatePage() override;

    TranslatePageModel& model() { return *model_; }
    // Redraws every part now (tests, shots).
    void refreshNow();
    void copyTestResult(const std::string& text);
    std::optional<TranslationEngine> hoveredEngine() const { return hoveredEngine_; }
    void setEngineHovered(TranslationEngine engine, bool inside);

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    bool isChinese() const;
    QString text(const char* chinese, const char* english) const;
    QString localized(const char* key) const;
    void refresh();
    void applyFieldStyles();
    void syncFields();
    void focusMoved(QWidget* now);
    TranslatePagePart* addPart(QBoxLayout& layout, std::function<std::unique_ptr<QWidget>()> builder);

    std::unique_ptr<QWidget> buildHeader();
    std::unique_ptr<QWidget> buildEngineCards();
    std::unique_ptr<QWidget> buildLanguagesCard();
    std::unique_ptr<QWidget> buildLanguagePacksCard();
    QBoxLayout& addCredentialsHeading(QWidget& header, KeyAccount account, const QString& keyringTitle,
                                      const QString& fileTitle, const char* objectName);
    std::unique_ptr<QWidget> buildOpenAIHeader();
    std::unique_ptr<QWidget> buildPresets();
    std::unique_ptr<QWidget> buildKeyLabel(const char* label, KeyAccount account);
    std::unique_ptr<QWidget> buildOpenAIHint();
    std::unique_ptr<QWidget> buildKeyStoreStatus();
    // The stored key belongs to another address than the one set, with the button that confirms it.
    std::unique_ptr<QWidget> buildKeyHeldElsewhere();
    std::unique_ptr<QWidget> buildDeepLHeader();
    std::unique_ptr<QWidget> buildDeepLSwitch();
    std::unique_ptr<QWidget> buildTestHeader();
    std::unique_ptr<QWidget> buildTestResult();

    void buildOpenAICard(QBoxLayout& column);
    void buildDeepLCard(QBoxLayout& column);
    void buildTestPanel(QBoxLayout& column);
    QLineEdit* addKeyRow(QBoxLayout& column, KeyAccount account, GlimmetButton*& save, GlimmetButton*& clear);

    ControlSurface& surface_;
    std::unique_ptr<TranslatePageModel> model_;
    LanguagePacksModel packs_;
    std::optional<TranslationEngine> hoveredEngine_;
    std::vector<TranslatePagePart*> parts_;
    TranslatePagePart* packsPart_ = nullptr;
    std::vector<std::pair<TranslationEngine, QPointer<QWidget>>> rings_;
    QScrollArea* scroll_ = nullptr;
    GlimmetCard* openAICard_ = nullptr;
    GlimmetCard* deepLCard_ = nullptr;
    QLineEdit* baseURLField_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    QLineEdit* openAIKeyField_ = nullptr;
    QLineEdit* deepLKeyField_ = nullptr;
    QPlainTextEdit* testInputField_ = nullptr;
    GlimmetButton* openAISave_ = nullptr;
    GlimmetButton* openAIClear_ = nullptr;
    GlimmetButton* deepLSave_ = nullptr;
    GlimmetButton* deepLClear_ = nullptr;
    GlimmetButton* swapButton_ = nullptr;
    GlimmetButton* cacheButton_ = nullptr;
    GlimmetButton* testButton_ = nullptr;
    bool refreshPending_ = false;
    bool shownBefore_ = false;
    bool leftForAnotherWindow_ = false;
    bool syncing_ = false;
};

}  // namespace glimmet
