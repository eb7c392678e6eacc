/*
 * Fills a picker, a list of engine rows and an add form from the config once, at construction, and
 * sends what the person does to the model. Choosing, switching and deleting pass an engine id,
 * while typing stores the drafts in the model. Only the form is refreshed in place: after each
 * edit the Add button and the template line are worked out again from the model's drafts. The
 * picker and the rows are not updated here after a model call.
 */
#include "app/pages/SearchEngineDrawer.h"

#include <QPainter>

#include "app/pages/DeleteIconButton.h"
#include "app/pages/DrawerFieldContainer.h"
#include "app/pages/DrawerMenuPicker.h"
#include "app/pages/DrawerRows.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"

namespace glimmet {
namespace {

QString engineText(bool zh, const char* chinese, const char* english) {
    return QString::fromUtf8(zh ? chinese : english);
}

// One line in the monospaced font, cut in the middle when the row is narrow.
class MiddleElidedLabel final : public QWidget {
  public:
    // The Ignored width policy keeps a long URL from widening the row: the label takes whatever
    // width the layout has left. The tooltip still carries the whole text.
    MiddleElidedLabel(QString text, QColor color) : text_(std::move(text)), color_(color) {
        setFont(glimmetMonospacedFont(11));
        setToolTip(text_);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text_), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {40, fontMetrics().height()}; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(color_);
        // Elided anew on each paint from the current width, so resizing needs no extra handling
        // and text_ stays complete. Cutting the middle keeps both the start of the address and its
        // end, where a query placeholder often sits.
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text_, Qt::ElideMiddle, width()));
    }

  private:
    QString text_;
    QColor color_;
};

}  // namespace

// The model is held by reference and must outlive the drawer, because the signal handlers call it
// later. The theme is copied, and the config is needed only while the constructor runs.
SearchEngineDrawer::SearchEngineDrawer(ActionDrawersModel& model, const AppConfig& config,
                                       const GlimmetTheme& theme)
    : model_(model), theme_(theme), zh_(model.isChineseUI()) {
    setObjectName(QStringLiteral("drawer.search"));
    QBoxLayout& column = DrawerRows::column(*this, 14);

    // Header with the default-engine picker.
    QBoxLayout* header =
        DrawerRows::settingRow(column, theme, engineText(zh_, "默认搜索引擎", "Default Search Engine"),
                               engineText(zh_, "点击胶囊中的「搜索」按钮时默认使用的搜索引擎",
                                          "Used when tapping Search in the floating capsule"));
    std::vector<DrawerMenuPicker::Entry> entries;
    // The picker offers just the engines the model calls selectable, whereas the list further down
    // shows a row for each entry of rows().
    for (const SearchEngineConfig& engine : SearchEngineDrawerModel::selectableSearchEngines(config)) {
        entries.push_back({DrawerRows::text(engine.displayName(zh_)), engine.id});
    }
    auto* picker =
        addTo<DrawerMenuPicker>(*header, theme, std::move(entries), config.activeSearchEngine().id, 160, 220,
                                [this](const std::string& id) { model_.setActiveSearchEngine(id); });
    picker->setObjectName(QStringLiteral("enginePicker"));

    // The stored engines.
    QBoxLayout* section = addColumn(column, 8);
    addTo<SurfaceLabel>(*section, engineText(zh_, "搜索引擎列表", "Search Engines"), 11.5, QFont::DemiBold,
                        theme.muted());
    QBoxLayout* list = addColumn(*section, 6);
    for (const SearchEngineDrawerModel::Row& row : SearchEngineDrawerModel::rows(config)) {
        addEngineRow(*list, row);
    }

    // The add form.
    auto* card = addTo<SurfacePlate>(column, theme.surfaceSubtle(), theme.lineSoft(), 9);
    card->setObjectName(QStringLiteral("addEngineCard"));
    QBoxLayout& form = *addColumn(card->layout(), 10);
    card->layout().setContentsMargins(12, 12, 12, 12);
    addTo<SurfaceLabel>(form, engineText(zh_, "添加自定义搜索引擎", "Add Custom Search Engine"), 12,
                        QFont::DemiBold, theme.inkStrong());
    QBoxLayout* fields = addRow(form, 10);
    // Both fields start from the model's drafts, so a drawer that is built again shows what was
    // typed before.
    auto name = makeDrawerLineEdit(theme, DrawerRows::text(model_.newEngineName()),
                                   engineText(zh_, "名称（如 Perplexity）", "Name (e.g. Perplexity)"), false);
    name->setObjectName(QStringLiteral("newEngineName"));
    auto urlTemplate = makeDrawerLineEdit(
        theme, DrawerRows::text(model_.newEngineTemplate()),
        engineText(zh_, "URL 模板，含 *** 占位符", "URL template with *** placeholder"), true);
    urlTemplate->setObjectName(QStringLiteral("newEngineTemplate"));
    // Signals are connected while the two owning pointers still hold the fields; they are moved
    // into their containers below and cannot be used after that. Return calls the model even when
    // the Add button is disabled, so submitNewSearchEngine can meet a draft that
    // canAddSearchEngine turns down.
    for (QLineEdit* field : {name.get(), urlTemplate.get()}) {
        connect(field, &QLineEdit::returnPressed, this, [this] { model_.submitNewSearchEngine(); });
    }
    // The draft has to reach the model first, because showDraftState reads it back from there.
    // textEdited reports typing only, not text set by code.
    connect(name.get(), &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setNewEngineName(text.toStdString());
        showDraftState();
    });
    connect(urlTemplate.get(), &QLineEdit::textEdited, this, [this](const QString& text) {
        model_.setNewEngineTemplate(text.toStdString());
        showDraftState();
    });
    addTo<DrawerFieldContainer>(*fields, theme, 150, std::move(name));
    addTo<DrawerFieldContainer>(*fields, theme, std::nullopt, std::move(urlTemplate));
    addButton_ =
        addTo<GlimmetButton>(*fields, engineText(zh_, "添加", "Add"), GlimmetButtonStyle::primary, true);
    addButton_->setObjectName(QStringLiteral("addEngine"));
    connect(addButton_, &QAbstractButton::clicked, this, [this] { model_.addSearchEngine(); });

    templateLine_ = addTo<QWidget>(form);
    templateLine_->setObjectName(QStringLiteral("templateLine"));
    // The layout installs itself on templateLine_, which then owns it; release() keeps the
    // unique_ptr from deleting it a second time.
    QHBoxLayout& line = *std::make_unique<QHBoxLayout>(templateLine_).release();
    line.setContentsMargins(0, 0, 0, 0);
    line.setSpacing(6);
    templateSymbol_ = addTo<QLabel>(line);
    templateSymbol_->setFixedSize(12, 12);
    templateText_ = addTo<SurfaceLabel>(line, QString(), 11, QFont::Normal, theme.muted(), false, true);
    templateText_->setObjectName(QStringLiteral("templateText"));
    line.setStretchFactor(templateText_, 1);
    // Must come last: it uses the button, line, symbol and text members, which are null until the
    // form has been built.
    showDraftState();
}

// Adds one plate to the list: status dot, name with its tags above the address, then the buttons
// and the switch. The active row has a badge in place of the Set Active button, and a custom row
// also gets a tag and a delete button. The engine id ends each object name, so an id of "abc"
// gives "engineRow.abc" and "engineSwitch.abc".
void SearchEngineDrawer::addEngineRow(QBoxLayout& list, const SearchEngineDrawerModel::Row& row) {
    const SearchEngineConfig& engine = row.engine;
    const QString id = QString::fromStdString(engine.id);
    auto* plate =
        addTo<SurfacePlate>(list, row.isActive ? colorWithAlpha(theme_.tint(), 0.55) : theme_.surfaceSubtle(),
                            row.isActive ? colorWithAlpha(theme_.tealBright(), 0.45) : theme_.lineSoft(), 8);
    plate->setObjectName(QStringLiteral("engineRow.%1").arg(id));
    plate->layout().setContentsMargins(10, 8, 10, 8);
    plate->layout().setSpacing(10);
    // Being active is tested before being enabled, so an active engine that is switched off would
    // keep the bright dot while its name turns muted.
    QColor dot = row.isActive     ? theme_.tealBright()
                 : engine.enabled ? colorWithAlpha(theme_.teal(), 0.55)
                                  : colorWithAlpha(theme_.subtle(), 0.4);
    addTo<GlimmetStatusDot>(plate->layout(), dot, 6);
    QBoxLayout* texts = addColumn(plate->layout(), 2);
    QBoxLayout* title = addRow(*texts, 6);
    addTo<SurfaceLabel>(*title, DrawerRows::text(engine.displayName(zh_)), 12.5, QFont::DemiBold,
                        engine.enabled ? theme_.inkStrong() : theme_.muted());
    if (row.isActive) {
        addTo<GlimmetBadge>(*title, engineText(zh_, "当前默认", "Active"), false, false)
            ->setObjectName(QStringLiteral("activeBadge.%1").arg(id));
    }
    if (row.isCustom) {
        addTo<GlimmetMonoTag>(*title, engineText(zh_, "自定义", "Custom"), true);
    }
    title->addStretch(1);
    auto* address = addTo<MiddleElidedLabel>(*texts, DrawerRows::text(engine.urlTemplate), theme_.subtle());
    address->setObjectName(QStringLiteral("engineTemplate.%1").arg(id));
    plate->layout().setStretchFactor(texts, 1);
    if (!row.isActive) {
        auto* setActive = addTo<GlimmetButton>(plate->layout(), engineText(zh_, "设为默认", "Set Active"),
                                               GlimmetButtonStyle::quiet, true);
        setActive->setObjectName(QStringLiteral("setActive.%1").arg(id));
        // The id is copied into the handler, as the row reference is valid only during this call.
        connect(setActive, &QAbstractButton::clicked, this,
                [this, engineID = engine.id] { model_.setActiveSearchEngine(engineID); });
    }
    if (row.isCustom) {
        auto* remove = addTo<DeleteIconButton>(
            plate->layout(), engineText(zh_, "删除自定义搜索引擎", "Delete Custom Engine"),
            [this, engineID = engine.id] { model_.deleteSearchEngine(engineID); });
        remove->setObjectName(QStringLiteral("deleteEngine.%1").arg(id));
    }
    auto* toggle = addTo<GlimmetSwitch>(plate->layout(), engine.enabled);
    toggle->setObjectName(QStringLiteral("engineSwitch.%1").arg(id));
    // The row flagged as the last enabled one shows its switch but locks it, so the person cannot
    // turn that engine off here.
    toggle->setEnabled(!row.isLastEnabled);
    // Connected after the switch received its initial value, so building a row never writes back
    // to the model.
    connect(toggle, &QAbstractButton::toggled, this,
            [this, engineID = engine.id](bool value) { model_.setSearchEngineEnabled(engineID, value); });
}

void SearchEngineDrawer::showDraftState() {
    addButton_->setEnabled(model_.canAddSearchEngine());
    const auto state = SearchEngineDrawerModel::templateState(model_.newEngineTemplate());
    templateLine_->setVisible(state.has_value());
    // No state means there is nothing to say about the template: the line is hidden and its old
    // symbol and text are left alone.
    if (!state) {
        return;
    }
    struct Look {
        const char* symbol;
        QColor symbolColor;
        QColor textColor;
    };
    // Any state other than placeholder and prefix gets the danger look, which a newly added
    // enumerator would also fall into.
    const Look look = *state == SearchEngineDrawerModel::TemplateState::placeholder
                          ? Look{"checkmark.circle.fill", theme_.success(), theme_.tealInk()}
                      : *state == SearchEngineDrawerModel::TemplateState::prefix
                          ? Look{"info.circle.fill", theme_.warning(), theme_.muted()}
                          : Look{"exclamationmark.triangle.fill", theme_.danger(), theme_.danger()};
    templateSymbol_->setPixmap(
        SymbolIcons::pixmap(look.symbol, SymbolWeight::regular, 11, look.symbolColor, devicePixelRatioF()));
    templateText_->setText(DrawerRows::text(SearchEngineDrawerModel::templateStateText(*state, zh_)));
    templateText_->setColor(look.textColor);
    // Exposes the state as the enumerator's number, so reordering TemplateState changes the values
    // seen by readers of this property.
    templateText_->setProperty("state", static_cast<int>(*state));
}

}  // namespace glimmet
