#include "app/pages/AIPage.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QScrollArea>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/localization/Localization.h"
#include "app/pages/AIModelSection.h"
#include "app/pages/AskAITargetsSection.h"
#include "app/pages/PolishPlaygroundSection.h"
#include "app/pages/PolishSettingsSection.h"
#include "app/ui/GlimmetAppearance.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

// A section's card: not selected, 16 points of padding, 12 of corner radius.
GlimmetCard* addAIPageCard(QBoxLayout& column, const QString& objectName, std::unique_ptr<QWidget> body) {
    auto* card = addTo<GlimmetCard>(column, false, 16, 12);
    card->setObjectName(objectName);
    card->setContent(std::move(body));
    return card;
}

}  // namespace

AIPage::AIPage(ControlSurface& surface, QWidget* parent)
    : QWidget(parent),
      surface_(surface),
      polishSettings_(std::make_unique<PolishSettingsModel>(surface)),
      modelSection_(std::make_unique<AIModelSectionModel>(surface)),
      polishPlayground_(std::make_unique<PolishPlaygroundModel>(surface, polishPlaygroundHooks())) {
    build();
    connect(modelSection_.get(), &AIModelSectionModel::changed, this, &AIPage::refresh);
    connect(&surface_, &ControlSurface::stateChanged, this, [this] {
        modelCard_->refresh();
        refresh();
    });
    // A chosen default style is the playground's next style; the playground names the drafts' model.
    connect(polishSettings_.get(), &PolishSettingsModel::defaultStyleSelected, polishPlayground_.get(),
            &PolishPlaygroundModel::setTestStyle);
    connect(modelSection_.get(), &AIModelSectionModel::changed, playgroundSection_,
            &PolishPlaygroundSection::refresh);
    connect(&surface_, &ControlSurface::stateChanged, playgroundSection_, &PolishPlaygroundSection::refresh);
    connect(qApp, &QApplication::focusChanged, this, &AIPage::focusMoved);
    refresh();
}

AIPage::~AIPage() {
    // Nothing may call back into a page that is going.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(&surface_, nullptr, this, nullptr);
    if (shown_) {
        shown_ = false;
        disappear();
    }
}

PolishPlaygroundModel::Hooks AIPage::polishPlaygroundHooks() {
    PolishPlaygroundModel::Hooks hooks;
    hooks.commitDrafts = [this] { return commitAllDrafts(); };
    hooks.effectiveModelName = [this] { return modelSection_->effectiveModelName(); };
    hooks.copyText = [](const std::string& text) {
        QClipboard* clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(QString::fromStdString(text));
    };
    return hooks;
}

QString AIPage::text(const char* chinese, const char* english) const {
    return QString::fromUtf8(isChineseLanguage(surface_.config().language) ? chinese : english);
}

void AIPage::build() {
    auto& outer = *std::make_unique<QVBoxLayout>(this).release();
    outer.setContentsMargins(0, 0, 0, 0);
    auto* scroll = addTo<QScrollArea>(outer);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto content = std::make_unique<QWidget>();
    content->setObjectName(QStringLiteral("ai.content"));
    content->setAutoFillBackground(true);
    content_ = content.get();
    auto& column = *std::make_unique<QVBoxLayout>(content.get()).release();
    // The cards keep their shadow room at the sides; the column gives it back so the cards' edges
    // line up with the header's.
    column.setContentsMargins(28 - GlimmetCard::shadowRoom, 24, 28 - GlimmetCard::shadowRoom, 24);
    column.setSpacing(16);

    // Header: the title and subtitle, then the active target and the model requests would use.
    QBoxLayout* header = addRow(column, 16);
    header->setContentsMargins(GlimmetCard::shadowRoom, 0, GlimmetCard::shadowRoom, 0);
    header->setAlignment(Qt::AlignTop);
    QBoxLayout* titles = addColumn(*header, 3);
    title_ = addTo<QLabel>(*titles);
    title_->setObjectName(QStringLiteral("ai.title"));
    subtitle_ = addTo<QLabel>(*titles);
    subtitle_->setObjectName(QStringLiteral("ai.subtitle"));
    subtitle_->setWordWrap(true);
    header->setStretchFactor(titles, 1);
    header->addSpacing(12);
    QBoxLayout* tagColumn = addColumn(*header, 0);
    tagColumn->addSpacing(2);
    headerTag_ = addTo<GlimmetMonoTag>(*tagColumn, QString(), false);
    headerTag_->setObjectName(QStringLiteral("ai.headerTag"));
    tagColumn->addStretch(1);

    // (1) Ask-AI targets, ending with the add-target form.
    askAISection_ = addTo<AskAITargetsSection>(column, surface_);

    // (2) Text polish settings.
    polishSection_ = addTo<PolishSettingsSection>(column, *polishSettings_);

    // (3) AI model endpoint, ending with the tuning and connection-test rows.
    auto modelCard = std::make_unique<AIModelSection>(*modelSection_);
    modelCard_ = modelCard.get();
    addAIPageCard(column, QStringLiteral("ai.endpointCard"), std::move(modelCard));

    // (4) Live polish playground.
    playgroundSection_ = addTo<PolishPlaygroundSection>(column, *polishPlayground_);

    column.addStretch(1);
    scroll->setWidget(content.release());
}

void AIPage::refresh() {
    const GlimmetTheme theme = glimmetTheme(*this);
    QPalette canvas = content_->palette();
    canvas.setColor(QPalette::Window, theme.canvas());
    content_->setPalette(canvas);
    const QColor heading = theme.isDark() ? QColor(255, 255, 255) : QColor(18, 55, 71);
    QFont titleFont = glimmetSystemFont(22, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    setLabelLook(*title_, titleFont, heading);
    setLabelLook(*subtitle_, glimmetSystemFont(12), theme.muted());
    title_->setText(text("AI 助手与润色", "AI Assistant & Polish"));
    subtitle_->setText(
        text("配置后台唤醒的 AI 目标与文本润色模型，划词即可一键提问或自动润色长文。",
             "Configure background AI targets and text polishing models — ask AI or refine long "
             "passages right from any selection."));
    headerTag_->setText(QString::fromStdString(modelSection_->headerTag()));
}

void AIPage::appear() {
    // In the page's order; the warm-up last, with the drafts in place.
    askAISection_->appear();
    polishSettings_->appear();
    modelSection_->appear();
    polishPlayground_->appear();
    surface_.warmupAIConnection();
}

void AIPage::disappear() {
    // Every section stores its drafts and abandons what it runs, in the page's order.
    modelSection_->disappear();
    askAISection_->disappear();
    polishSettings_->disappear();
    polishPlayground_->disappear();
}

bool AIPage::commitAllDrafts() {
    modelSection_->editor().commitDrafts(true);
    askAISection_->model().commitDrafts();
    polishSettings_->commitCustomPrompt();
    return modelSection_->storeTypedKey();
}

void AIPage::focusMoved(QWidget* from, QWidget* to) {
    modelCard_->focusMoved(from, to);
}

void AIPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window restored from the task bar is no visit to the page.
    if (!shown_ && !event->spontaneous()) {
        shown_ = true;
        appear();
    }
}

void AIPage::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Minimising the window is not leaving the page: drafts and running tests stay.
    if (shown_ && !event->spontaneous()) {
        shown_ = false;
        disappear();
    }
}

void AIPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && !restyling_) {
        restyling_ = true;
        refresh();
        restyling_ = false;
    }
}

}  // namespace glimmet
