/*
 * Shows and edits the rules that say in which applications and browser domains the pop-up stays
 * silent. The page owns the model and a scroll area; the view inside it builds the whole widget
 * tree from the config and the model, and builds it anew after a change. Apart from the domain
 * field, which adjusts its button and error while one types, controls write to the config or the
 * model and leave the display to the next build. What has to outlast a build, such as the typed
 * domain or a pending focus request, is therefore kept in the model or the view, not in widgets.
 */
#include "app/pages/RulesPage.h"

#include <QGraphicsOpacityEffect>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

#include "app/models/DesktopApplications.h"
#include "app/pages/ApplicationPickerDialog.h"
#include "app/pages/RulesFieldStyleSheet.h"
#include "app/pages/RunningAppChipButton.h"
#include "app/ui/ApplicationIconPixmap.h"
#include "app/ui/FilledLine.h"
#include "app/ui/FlowLayout.h"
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
#include "core/actions/AppRulePolicy.h"

namespace glimmet {
namespace {

QString rulesText(const std::string& text) {
    return QString::fromStdString(text);
}

// The list feeds the tags of the protected card and nothing else: adding a name shows it but does
// not extend the protection.
const std::vector<std::string>& protectedManagerNames() {
    // Those of the built-in protection that exist on Linux.
    static const std::vector<std::string> names{"1Password", "KeePassXC", "Bitwarden", "Enpass"};
    return names;
}

class RulesCanvas final : public QWidget {
  protected:
    // The theme is looked up at each paint, so the background needs no rebuild to take on a new
    // one.
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), glimmetTheme(*this).canvas()); }
};

// A column on a rounded plate, in a new widget added to `column`.
QBoxLayout& addRulesPlate(QBoxLayout& column, QColor fill, QColor border, int spacing, int margin,
                          const char* name) {
    // The plate's layout is turned into a column, as callers stack rows in it. The returned
    // reference belongs to the plate and is good for as long as the plate lives.
    auto* plate = addTo<SurfacePlate>(column, fill, border, 8);
    plate->setObjectName(QString::fromLatin1(name));
    plate->layout().setDirection(QBoxLayout::TopToBottom);
    plate->layout().setContentsMargins(margin, margin, margin, margin);
    plate->layout().setSpacing(spacing);
    return plate->layout();
}

QBoxLayout& addRulesCard(QBoxLayout& column, bool selected, int padding, int spacing, const char* name) {
    auto* card = addTo<GlimmetCard>(column, selected, padding, 12);
    card->setObjectName(QString::fromLatin1(name));
    return card->setColumnContent(spacing);
}

// A flow of widgets in its own holder, so the column gives it the height its width needs.
FlowLayout& addRulesFlow(QBoxLayout& column, double horizontal, double vertical, const char* name) {
    auto* holder = addTo<QWidget>(column);
    holder->setObjectName(QString::fromLatin1(name));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    holder->setSizePolicy(policy);
    return *std::make_unique<FlowLayout>(horizontal, vertical, Qt::AlignTop, holder).release();
}

template <typename W, typename... Args>
W* addToFlow(FlowLayout& flow, Args&&... args) {
    // The widget starts without a parent and is handed to the layout by release, so the returned
    // pointer does not own it. It is good for as long as the flow's holder lives.
    auto widget = std::make_unique<W>(std::forward<Args>(args)...);
    W* raw = widget.get();
    flow.addWidget(widget.release());
    return raw;
}

QWidget* rulesTrashButton(QBoxLayout& row, const GlimmetTheme& theme, const QString& tooltip,
                          const QString& accessible, std::function<void()> action, const char* name) {
    // The closure copies the theme, so the hover colours stay those of the build that made the
    // button. At rest the fill is all but clear and lets the row show through; hovering raises it
    // to 60 percent.
    auto* button = addTo<SurfaceRowButton>(
        row, 6,
        [theme](bool hovered) {
            QColor fill = theme.isDark() ? QColor(21, 34, 41) : QColor(Qt::white);
            fill.setAlphaF(hovered ? 0.6F : 0.001F);
            return SurfaceRowButton::Look{fill, QColor(0, 0, 0, 0)};
        },
        std::move(action));
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedSize(26, 26);
    button->layout().setAlignment(Qt::AlignCenter);
    addTo<SurfaceSymbol>(button->layout(), "trash", 12, SymbolWeight::regular, theme.muted());
    button->setToolTip(tooltip);
    button->setAccessibleName(accessible);
    return button;
}

// The line between two rows of a list, starting `inset` points in, past the rows' icons.
void addRulesSeparator(QBoxLayout& rows, int inset, const QColor& color) {
    // The inset is empty space in the same row as the line, so the line fills just the rest of the
    // width.
    QBoxLayout* bar = addRow(rows, 0);
    bar->addSpacing(inset);
    addTo<FilledLine>(*bar, color);
}

}  // namespace

RulesPageDialogs RulesPageDialogs::system(ControlSurface& surface) {
    RulesPageDialogs dialogs;
    // Keeps the surface by reference, so the surface has to outlive these dialogs. As the page
    // only calls a function, its second constructor can be given another chooser.
    dialogs.chooseApplications = [&surface](QWidget& page, const QString& title, const QString& prompt,
                                            std::function<void(std::vector<std::string>)> chosen) {
        ApplicationPickerDialog::open(page, surface, {title, prompt}, true, std::move(chosen));
    };
    return dialogs;
}

// The part of the page that is rebuilt. It holds only references to the page, the surface and the
// model, so it must be destroyed before them; the page's destructor sees to that for itself and
// its model.
class RulesPage::Content final : public RebuildingView {
  public:
    Content(RulesPage& page, ControlSurface& surface, RulesPageModel& model)
        : page_(page), surface_(surface), model_(model) {
        // The model hears of the change first, so the build that follows reads its updated data.
        // The rebuild is scheduled and not run inside the signal, because the change may have been
        // started by a control of the very tree to be replaced.
        connect(&surface_, &ControlSurface::stateChanged, this, [this] {
            model_.stateChanged();
            scheduleRebuild();
        });
    }

    // Set when a domain is committed and cleared by the next build, which gives its new field the
    // focus. It lives in the view because the field that had the focus is replaced by then.
    bool refocusDomain = false;

  protected:
    std::unique_ptr<QWidget> build() override {
        // Theme and texts are taken once per build, so the cards agree with each other. Closures
        // that need them later hold copies.
        const GlimmetTheme theme = glimmetTheme(*this);
        const SurfaceTexts t(surface_.config().language, surface_.config().language);
        auto content = std::make_unique<RulesCanvas>();
        // Constructed with the widget as its parent, the layout is owned by it from the start.
        // That is why the unique pointer is released at once, and why the reference lives as long
        // as the widget.
        auto& column = *std::make_unique<QVBoxLayout>(content.get()).release();
        // The cards keep their shadow room at the sides (the protected card is selected); the
        // column gives it back so the cards' edges line up with the header's.
        column.setContentsMargins(28 - GlimmetCard::shadowRoom, 24, 28 - GlimmetCard::shadowRoom, 24);
        column.setSpacing(16);
        addHeader(column, theme, t);
        addProtectedCard(column, theme, t);
        addApplicationCard(column, theme, t);
        addDomainCard(column, theme, t);
        // Takes up the spare height, so on a tall window the cards stay at the top at their own
        // height.
        column.addStretch(1);
        return content;
    }

  private:
    void addHeader(QBoxLayout& column, const GlimmetTheme& theme, const SurfaceTexts& t) {
        // The subtitle runs under the title and the pill, so it wraps over the full width.
        QBoxLayout* titles = addColumn(column, 3);
        // The page's side margin is 28 less the shadow room; adding that room again here starts
        // the title at 28.
        titles->setContentsMargins(GlimmetCard::shadowRoom, 0, GlimmetCard::shadowRoom, 0);
        QBoxLayout* row = addRow(*titles, 16);
        auto* title = addTo<SurfaceLabel>(*row, rulesText(t.key("应用与网站规则")), 22, QFont::Bold,
                                          headingColor(theme));
        title->setObjectName(QStringLiteral("rules.title"));
        QFont font = title->font();
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
        title->setFont(font);
        row->addStretch(1);
        row->addSpacing(12);
        ControlSurface* surface = &surface_;
        const auto& modes = allCases<AppRuleMode>();
        // The label function keeps its own copy of the texts, as the pill may call it after the
        // build has returned. Picking a mode only writes the config; the application card reads
        // the mode when it is next built.
        auto* pill = addTo<GlimmetModePill<AppRuleMode>>(
            *row, std::vector<AppRuleMode>(modes.begin(), modes.end()), surface_.config().rules.mode,
            [t](const AppRuleMode& mode) {
                // Any mode other than exclude gets the include label, so a third mode would need
                // its own text here.
                return rulesText(t.key(mode == AppRuleMode::exclude ? "排除模式" : "仅包含模式"));
            },
            [surface](const AppRuleMode& mode) {
                surface->updateConfig([mode](AppConfig& config) { config.rules.mode = mode; });
            });
        pill->setObjectName(QStringLiteral("rules.mode"));
        addTo<SurfaceLabel>(
            *titles,
            rulesText(t.key("控制 Glimmet 在哪些 App 或浏览器域名中自动静默（全局快捷键随时可用）。")), 12,
            QFont::Normal, theme.muted(), false, true);
    }

    // For information only: the card has no controls and looks at neither the rules nor the model,
    // so it is the same in both modes.
    void addProtectedCard(QBoxLayout& column, const GlimmetTheme& theme, const SurfaceTexts& t) {
        QBoxLayout& card = addRulesCard(column, true, 15, 11, "rules.protected");
        QBoxLayout* header = addRow(card, 10);
        addTo<GlimmetStatusDot>(*header, QColor(38, 184, 171), 7);
        addTo<SurfaceLabel>(*header, rulesText(t.key("系统密码框与密码管理器")), 14, QFont::DemiBold,
                            headingColor(theme));
        addTo<GlimmetMonoTag>(*header, rulesText(t.key("密码输入框 · 强制静默")), false);
        header->addStretch(1);
        header->addSpacing(8);
        addTo<GlimmetBadge>(*header, rulesText(t.key("内置保护")), false, false);
        addTo<SurfaceLabel>(
            card,
            rulesText(t.pair("所有系统密码输入框及下列密码管理器均永久强制静默（自动弹出与全局快捷键均不"
                             "生效），保护凭据不被读取。",
                             "All password fields and the password managers below remain "
                             "permanently silent (both auto-popup and global hotkey) to protect "
                             "credentials.")),
            11.5, QFont::Normal, theme.muted(), false, true);
        FlowLayout& flow = addRulesFlow(card, 7, 6, "rules.protectedNames");
        for (const auto& name : protectedManagerNames()) {
            auto* tag =
                addToFlow<SurfacePlate>(flow, theme.tint(), colorWithAlpha(theme.tealBright(), 0.28), 11);
            tag->layout().setContentsMargins(9, 4, 9, 4);
            tag->layout().setSpacing(5);
            addTo<SurfaceSymbol>(tag->layout(), "lock.shield.fill", 10, SymbolWeight::regular, theme.teal());
            addTo<SurfaceLabel>(tag->layout(), rulesText(name), 11, QFont::Medium, theme.tealInk());
        }
    }

    // One card serves both modes. The flag read here picks the title, the description, the empty
    // text and the state shown on each row, while the model supplies the list that goes with the
    // mode.
    void addApplicationCard(QBoxLayout& column, const GlimmetTheme& theme, const SurfaceTexts& t) {
        QBoxLayout& card = addRulesCard(column, false, 16, 14, "rules.applications");
        const bool exclude = model_.isExcludeMode();
        const std::vector<std::string> list = model_.activeBundleIDs();

        QBoxLayout* header = addRow(card, 12);
        QBoxLayout* left = addColumn(*header, 2);
        QBoxLayout* titleRow = addRow(*left, 8);
        addTo<SurfaceLabel>(*titleRow,
                            rulesText(exclude ? t.pair("排除列表", "Exclusion List")
                                              : t.pair("仅在以下 App 生效", "Active Only in These Apps")),
                            14, QFont::DemiBold, headingColor(theme))
            ->setObjectName(QStringLiteral("rules.listTitle"));
        addTo<GlimmetMonoTag>(*titleRow, rulesText(std::to_string(list.size()) + t.pair(" 个应用", " apps")),
                              list.empty())
            ->setObjectName(QStringLiteral("rules.count"));
        titleRow->addStretch(1);
        addTo<SurfaceLabel>(
            *left,
            rulesText(exclude ? t.pair("在列表中配置的 App 内划词将自动静默，画布、虚拟机或游戏防误触。",
                                       "Auto-popup pauses inside listed apps to avoid interrupting "
                                       "canvas, VM, or gaming workflows.")
                              : t.pair("仅包含模式已启用：Glimmet 仅在以下 App 中自动弹出，其余 App "
                                       "保持静默。",
                                       "Include-only mode: Glimmet auto-pops only in the apps listed "
                                       "below.")),
            11.5, QFont::Normal, theme.muted(), false, true)
            ->setObjectName(QStringLiteral("rules.description"));
        // The text column takes the spare width and wraps in it; the button keeps its own size.
        header->setStretchFactor(left, 1);
        header->addSpacing(10);
        auto* picker = addTo<GlimmetButton>(*header, rulesText("+ " + t.pair("选择 App…", "Choose App…")),
                                            GlimmetButtonStyle::primary, true);
        picker->setObjectName(QStringLiteral("rules.choose"));
        RulesPage* page = &page_;
        // The page opens the dialog, not this view's build, because a rebuild may replace the
        // button while the dialog is still open. With the button as context, the connection goes
        // when the button does.
        connect(picker, &QAbstractButton::clicked, picker, [page] { page->presentApplicationPicker(); });

        addRunningBox(card, theme, t);
        if (!list.empty()) {
            QBoxLayout& rows = addRulesPlate(card, colorWithAlpha(theme.surfaceSubtle(), 0.45),
                                             separatorColor(theme), 0, 0, "rules.list");
            for (std::size_t i = 0; i < list.size(); ++i) {
                if (i > 0) {
                    // Drawn before each row but the first, so three rows get two lines. The 46
                    // lies between the icon's right edge at 12 + 28 = 40 and the name's start at
                    // 40 + 12 = 52.
                    addRulesSeparator(rows, 46, separatorColor(theme));
                }
                addRuleRow(rows, theme, t, list[i], exclude);
            }
        } else {
            QBoxLayout& empty = addRulesPlate(card, colorWithAlpha(theme.surfaceSubtle(), 0.6),
                                              separatorColor(theme), 0, 12, "rules.empty");
            QBoxLayout* row = addRow(empty, 10);
            addTo<SurfaceSymbol>(*row, "app.badge", 16, SymbolWeight::regular, theme.subtle());
            QBoxLayout* texts = addColumn(*row, 2);
            addTo<SurfaceLabel>(*texts, rulesText(t.key("暂无应用规则")), 12.5, QFont::Medium, theme.muted());
            // An empty list means opposite things in the two modes: with exclude no listed
            // application is silenced, with include-only the pop-up is paused everywhere. The text
            // has to make that plain.
            addTo<SurfaceLabel>(
                *texts,
                rulesText(exclude ? t.pair("点击上方正在运行的应用或「选择 App…」添加需要静默的应用。",
                                           "Click a running app above or \"Choose App…\" to silence "
                                           "specific apps.")
                                  : t.pair("仅包含列表为空时，所有应用的自动弹出均会静默。请添加至少一个"
                                           "应用。",
                                           "While the include list is empty, auto-popup stays paused "
                                           "everywhere. Add at least one app.")),
                11.5, QFont::Normal, theme.subtle(), false, true)
                ->setObjectName(QStringLiteral("rules.emptyText"));
            row->setStretchFactor(texts, 1);
        }
    }

    void addRunningBox(QBoxLayout& card, const GlimmetTheme& theme, const SurfaceTexts& t) {
        QBoxLayout& box =
            addRulesPlate(card, theme.surfaceSubtle(), separatorColor(theme), 8, 11, "rules.running");
        QBoxLayout* row = addRow(box, 6);
        addTo<SurfaceLabel>(
            *row, rulesText(t.pair("当前运行中的应用（点击快速添加）", "Running Apps (Click to quick-add)")),
            11.5, QFont::Medium, theme.muted());
        row->addStretch(1);
        row->addSpacing(8);
        // Plain pointers are enough for the closures below: the model and the view both outlive
        // the buttons built here.
        RulesPageModel* model = &model_;
        RebuildingView* view = this;
        auto* refresh = addTo<SurfaceRowButton>(
            *row, 6,
            [](bool) {
                // Clear whether hovered or not, so the button reads as plain text with a symbol.
                return SurfaceRowButton::Look{QColor(0, 0, 0, 0), QColor(0, 0, 0, 0)};
            },
            [model, view] {
                // Refreshing the model does not touch the chips, which are made only during a
                // build, so a rebuild has to be asked for as well, and after the refresh.
                model->refreshRunningApps();
                view->scheduleRebuild();
            });
        refresh->setObjectName(QStringLiteral("rules.refresh"));
        refresh->layout().setSpacing(4);
        addTo<SurfaceSymbol>(refresh->layout(), "arrow.clockwise", 10.5, SymbolWeight::regular,
                             theme.muted());
        addTo<SurfaceLabel>(refresh->layout(), rulesText(t.key("刷新")), 11, QFont::Medium, theme.muted());

        const auto& apps = model_.runningApps();
        // Without candidates the box ends with a sentence, and no empty flow is added.
        if (apps.empty()) {
            auto* text =
                addTo<SurfaceLabel>(box,
                                    rulesText(t.pair("当前运行的常规桌面应用均已在规则列表中。",
                                                     "All currently running desktop apps are already in "
                                                     "this list.")),
                                    11.5, QFont::Normal, theme.subtle(), false, true);
            text->setContentsMargins(0, 2, 0, 2);
            text->setObjectName(QStringLiteral("rules.noRunning"));
            return;
        }
        FlowLayout& flow = addRulesFlow(box, 7, 7, "rules.chips");
        for (const auto& app : apps) {
            // The chip's closure runs long after this loop, when the model may have replaced its
            // list, so it keeps its own copy of the identifier.
            const std::string id = app.bundleID;
            // Unlike the refresh button, a chip asks for no rebuild. The page depends on the
            // surface's stateChanged to show the added row.
            addToFlow<RunningAppChipButton>(flow, app, theme, [model, id] { model->addBundleIDs({id}); });
        }
    }

    void addRuleRow(QBoxLayout& rows, const GlimmetTheme& theme, const SurfaceTexts& t,
                    const std::string& entry, bool exclude) {
        // The entry is the string stored in the rules; the data is what could be found out about
        // it. The row displays the data but acts on the entry.
        const ResolvedAppMetadata data = model_.displayData(entry);
        auto* rowWidget = addTo<QWidget>(rows);
        rowWidget->setObjectName(QStringLiteral("rules.row"));
        // Assistive tools get the entry itself as the row's name, except for a foreign identifier,
        // where the resolved name is used.
        rowWidget->setAccessibleName(
            rulesText(RulesPageModel::isForeignIdentifier(entry) ? data.displayName : entry));
        QHBoxLayout& row = *std::make_unique<QHBoxLayout>(rowWidget).release();
        row.setContentsMargins(12, 9, 12, 9);
        row.setSpacing(12);
        // No icon and an icon that yields a null pixmap are treated alike: both lead to the
        // placeholder.
        const QPixmap pixmap = data.icon ? applicationIconPixmap(*data.icon) : QPixmap();
        if (!pixmap.isNull()) {
            auto* icon = addTo<QLabel>(row);
            icon->setObjectName(QStringLiteral("rules.row.icon"));
            icon->setFixedSize(28, 28);
            // Scaled in device pixels and then marked with the ratio. At ratio 2 the pixmap
            // becomes at most 56 by 56 pixels yet is drawn at 28 by 28, which keeps it sharp;
            // without the mark it would be laid out at twice the size.
            const qreal ratio = devicePixelRatioF();
            QPixmap scaled =
                pixmap.scaled(QSize(28, 28) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            scaled.setDevicePixelRatio(ratio);
            icon->setPixmap(scaled);
        } else {
            // The same 28 by 28 as an icon, so the names of all rows start at the same place.
            auto* plate = addTo<SurfacePlate>(row, theme.surfaceSubtle(), QColor(0, 0, 0, 0), 6);
            plate->setObjectName(QStringLiteral("rules.row.placeholder"));
            plate->setFixedSize(28, 28);
            plate->layout().setAlignment(Qt::AlignCenter);
            addTo<SurfaceSymbol>(plate->layout(), "app.dashed", 14, SymbolWeight::regular, theme.muted());
        }
        QBoxLayout* texts = addColumn(row, 2);
        QBoxLayout* nameRow = addRow(*texts, 6);
        addTo<SurfaceLabel>(*nameRow, rulesText(data.displayName), 13, QFont::DemiBold, headingColor(theme))
            ->setObjectName(QStringLiteral("rules.row.name"));
        if (!data.isInstalled) {
            auto* badge = addTo<SurfacePlate>(*nameRow, theme.surfaceSubtle(), QColor(0, 0, 0, 0), 8);
            badge->setObjectName(QStringLiteral("rules.row.notInstalled"));
            badge->layout().setContentsMargins(6, 1, 6, 1);
            addTo<SurfaceLabel>(badge->layout(),
                                rulesText(DesktopApplications::missingText(data.bundleID, t.isChinese())), 10,
                                QFont::Medium, theme.subtle());
        }
        nameRow->addStretch(1);
        // An identifier in the code font; what a foreign one is, in words.
        addTo<SurfaceLabel>(*texts, rulesText(model_.identityLine(entry)), 11, QFont::Normal, theme.muted(),
                            !RulesPageModel::isForeignIdentifier(entry))
            ->setObjectName(QStringLiteral("rules.row.identity"));
        // The texts take the spare width, which lines up the state and the remove button at the
        // right edge of each row.
        row.setStretchFactor(texts, 1);
        row.addSpacing(10);
        addTo<SurfaceLabel>(row, rulesText(t.key(exclude ? "已排除" : "已包含")), 11.5, QFont::Medium,
                            exclude ? theme.muted() : theme.tealInk())
            ->setObjectName(QStringLiteral("rules.row.state"));
        RulesPageModel* model = &model_;
        // Removal passes the stored entry and not the resolved identifier, so it names exactly
        // what the list holds. The closure copies it, since the parameter refers to a list that is
        // gone once the card is built.
        rulesTrashButton(
            row, theme, rulesText(t.key("删除")), rulesText(t.key("删除") + " " + data.displayName),
            [model, entry] { model->removeBundleID(entry); }, "rules.row.remove");
    }

    void addDomainCard(QBoxLayout& column, const GlimmetTheme& theme, const SurfaceTexts& t) {
        QBoxLayout& card = addRulesCard(column, false, 16, 14, "rules.domains");
        // Read for this build alone. The closures below copy the domain they need and go through
        // the surface or the model when they run.
        const auto& rules = surface_.config().rules;
        const bool on = rules.enableBrowserDomainRules;
        ControlSurface* surface = &surface_;

        QBoxLayout* header = addRow(card, 12);
        QBoxLayout* left = addColumn(*header, 2);
        QBoxLayout* titleRow = addRow(*left, 8);
        addTo<SurfaceSymbol>(*titleRow, "globe", 13, SymbolWeight::semibold,
                             on ? theme.teal() : theme.subtle());
        addTo<SurfaceLabel>(*titleRow, rulesText(t.key("浏览器域名规则")), 14, QFont::DemiBold,
                            headingColor(theme));
        // The flag is false only when the rules are switched on and there is at least one. Three
        // rules with the switch off give true, as no rules at all do.
        addTo<GlimmetMonoTag>(
            *titleRow,
            rulesText(std::to_string(rules.excludedBrowserDomains.size()) + t.pair(" 条规则", " rules")),
            !(on && !rules.excludedBrowserDomains.empty()))
            ->setObjectName(QStringLiteral("rules.domainCount"));
        titleRow->addStretch(1);
        addTo<SurfaceLabel>(
            *left,
            rulesText(t.pair("自动匹配子域名（如 docs.figma.com），覆盖 Chrome、Firefox 等浏览器。",
                             "Subdomains match automatically (such as docs.figma.com); covers "
                             "Chrome, Firefox and other browsers.")),
            11.5, QFont::Normal, theme.muted(), false, true);
        header->setStretchFactor(left, 1);
        header->addSpacing(10);
        addTo<SurfaceLabel>(*header, rulesText(t.key(on ? "已启用" : "已禁用")), 11.5, QFont::Medium,
                            on ? theme.tealInk() : theme.muted());
        auto* toggle = addTo<GlimmetSwitch>(*header, on);
        toggle->setObjectName(QStringLiteral("rules.domainSwitch"));
        // Connected after the switch has received its initial state, so building the card cannot
        // write to the config.
        connect(toggle, &QAbstractButton::toggled, toggle, [surface](bool enabled) {
            surface->updateConfig(
                [enabled](AppConfig& config) { config.rules.enableBrowserDomainRules = enabled; });
        });

        QBoxLayout* input = addColumn(card, 5);
        QBoxLayout* inputRow = addRow(*input, 8);
        // The text comes from the model, which is told of each edit below, so a half-typed domain
        // survives a rebuild.
        auto* field = addTo<QLineEdit>(*inputRow, rulesText(model_.domainInput()));
        field->setObjectName(QStringLiteral("rules.domainInput"));
        field->setPlaceholderText(rulesText(t.pair("输入域名，例如 figma.com 或 notion.so",
                                                   "Enter a domain, such as figma.com or notion.so")));
        field->setStyleSheet(rulesFieldStyleSheet(theme));
        field->setFont(glimmetSystemFont(12.5));
        inputRow->setStretchFactor(field, 1);
        auto* add =
            addTo<GlimmetButton>(*inputRow, rulesText(t.key("添加")), GlimmetButtonStyle::primary, true);
        add->setObjectName(QStringLiteral("rules.domainAdd"));
        add->setEnabled(model_.canAddDomain());
        // Stays null when there is no error to show; the edit handler tests for that before hiding
        // it.
        SurfaceLabel* error = nullptr;
        if (model_.domainInputError()) {
            error = addTo<SurfaceLabel>(*input, rulesText(*model_.domainInputError()), 11, QFont::Normal,
                                        QColor(229, 72, 77), false, true);
            error->setObjectName(QStringLiteral("rules.domainError"));
        }
        RulesPageModel* model = &model_;
        // Works on the existing widgets, as a rebuild at each key would replace the field while
        // one types. The signal textEdited reports only the user's own edits, not text set by
        // code. The button and the label come from the same build as the field and are replaced
        // along with it.
        connect(field, &QLineEdit::textEdited, field, [model, add, error](const QString& text) {
            // Stored first, because canAddDomain takes no argument and can judge only what the
            // model holds.
            model->setDomainInput(text.toStdString());
            add->setEnabled(model->canAddDomain());
            if (error != nullptr) {
                error->hide();
            }
        });
        // Shared by the Return key and the button. Return gets here even while the button is
        // disabled, so addDomainRule has to cope with input that canAddDomain turns down. The
        // rebuild is requested explicitly because a refused domain may leave just an error in the
        // model and no change in the config to announce.
        const auto commit = [this, model] {
            // Set before the model is called, so that a rebuild caused by the call already finds
            // it.
            refocusDomain = true;
            model->addDomainRule();
            scheduleRebuild();
        };
        connect(field, &QLineEdit::returnPressed, field, commit);
        connect(add, &QAbstractButton::clicked, add, commit);
        if (refocusDomain) {
            // Cleared at once so that one commit moves the focus once; later rebuilds, say after a
            // switch elsewhere, leave it alone.
            refocusDomain = false;
            // The field is not yet part of the shown page while the build runs, so taking the
            // focus waits for the event loop. With the field as context, the call is dropped if
            // the field is deleted first.
            QTimer::singleShot(0, field, [field] { field->setFocus(); });
        }

        // Rows or empty text and the hint share one holder, so that a single effect can dim them
        // together.
        auto* listBlock = addTo<QWidget>(card);
        listBlock->setObjectName(QStringLiteral("rules.domainList"));
        QVBoxLayout& block = *std::make_unique<QVBoxLayout>(listBlock).release();
        block.setContentsMargins(0, 0, 0, 0);
        block.setSpacing(10);
        // Switched off, the list is dimmed but not disabled: rules can still be added and removed,
        // and they stay in the config for when the switch is turned on again.
        if (!on) {
            auto effect = std::make_unique<QGraphicsOpacityEffect>();
            effect->setOpacity(0.55);
            // The widget takes ownership of the effect, hence the release.
            listBlock->setGraphicsEffect(effect.release());
        }
        if (!rules.excludedBrowserDomains.empty()) {
            QBoxLayout& rows = addRulesPlate(block, colorWithAlpha(theme.surfaceSubtle(), 0.45),
                                             separatorColor(theme), 0, 0, "rules.domainRows");
            bool first = true;
            for (const auto& domain : rules.excludedBrowserDomains) {
                if (!first) {
                    addRulesSeparator(rows, 38, separatorColor(theme));
                }
                first = false;
                auto* rowWidget = addTo<QWidget>(rows);
                rowWidget->setObjectName(QStringLiteral("rules.domainRow"));
                QHBoxLayout& row = *std::make_unique<QHBoxLayout>(rowWidget).release();
                row.setContentsMargins(12, 8, 12, 8);
                row.setSpacing(10);
                addTo<SurfaceSymbol>(row, "globe", 12.5, SymbolWeight::regular, theme.teal(), 18);
                addTo<SurfaceLabel>(row, rulesText(domain), 12.5, QFont::Medium, headingColor(theme), true);
                // Shows the subdomain pattern next to the rule: for figma.com the tag reads
                // *.figma.com. It is display only; the stored rule has no such prefix added.
                addTo<GlimmetMonoTag>(row, rulesText("*." + domain), true);
                row.addStretch(1);
                row.addSpacing(8);
                // The tooltip is the same on each row, so the accessible name adds the domain to
                // tell the buttons apart. The closure copies the domain, as the loop variable
                // refers to an element that may be gone when the button is clicked.
                rulesTrashButton(
                    row, theme, rulesText(t.key("删除")), rulesText(t.key("删除") + " " + domain),
                    [model, domain] { model->removeDomainRule(domain); }, "rules.domainRemove");
            }
        } else {
            QBoxLayout& empty = addRulesPlate(block, colorWithAlpha(theme.surfaceSubtle(), 0.6),
                                              separatorColor(theme), 0, 12, "rules.domainEmpty");
            QBoxLayout* row = addRow(empty, 10);
            addTo<SurfaceSymbol>(*row, "network.slash", 16, SymbolWeight::regular, theme.subtle());
            QBoxLayout* texts = addColumn(*row, 2);
            addTo<SurfaceLabel>(*texts, rulesText(t.key("暂无域名规则")), 12.5, QFont::Medium, theme.muted());
            addTo<SurfaceLabel>(
                *texts,
                rulesText(t.pair("建议添加在线画布与文档编辑器的域名（如 figma.com、docs.google.com），"
                                 "避免划词弹窗干扰。",
                                 "Add the domains of online canvases and document editors (such as "
                                 "figma.com or docs.google.com) to keep the pop-up out of the way.")),
                11.5, QFont::Normal, theme.subtle(), false, true);
            row->setStretchFactor(texts, 1);
        }
        // Added after either branch, so the hint closes the card whether or not there are rules.
        QBoxLayout* hint = addRow(block, 6);
        addTo<SurfaceSymbol>(*hint, "info.circle", 11, SymbolWeight::regular, theme.teal());
        auto* hintText =
            addTo<SurfaceLabel>(*hint,
                                rulesText(t.pair("规则自动匹配子域名，例如 figma.com 也覆盖 www.figma.com。",
                                                 "Rules match subdomains too: figma.com also covers "
                                                 "www.figma.com.")),
                                11.5, QFont::Normal, theme.muted(), false, true);
        hint->setStretchFactor(hintText, 1);
    }

    RulesPage& page_;
    ControlSurface& surface_;
    RulesPageModel& model_;
};

// Passes on to the other constructor with the real application picker.
RulesPage::RulesPage(ControlSurface& surface, QWidget* parent)
    : RulesPage(surface, RulesPageDialogs::system(surface), parent) {}

RulesPage::RulesPage(ControlSurface& surface, RulesPageDialogs dialogs, QWidget* parent)
    : QWidget(parent), surface_(surface), dialogs_(std::move(dialogs)), model_(surface), layout_(this) {
    setObjectName(QStringLiteral("page.rules"));
    layout_.setContentsMargins(0, 0, 0, 0);
    layout_.addWidget(&scroll_);
    scroll_.setFrameShape(QFrame::NoFrame);
    scroll_.setWidgetResizable(true);
    scroll_.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto content = std::make_unique<Content>(*this, surface_, model_);
    // The scroll area owns the view from setWidget on; this pointer is kept only for calling it
    // and is valid until the destructor takes the view back.
    content_ = content.get();
    scroll_.setWidget(content.release());
    // The model is told before the first build, so the build sees whatever this call updates.
    // Building right away means the page has its content as soon as it is constructed.
    model_.pageShown();
    content_->rebuildNow();
}

RulesPage::~RulesPage() {
    // The scroll area is a member: its child must go while the page still exists.
    const std::unique_ptr<QWidget> content(scroll_.takeWidget());
}

QWidget* RulesPage::body() const {
    return content_->body();
}

void RulesPage::rebuildNow() {
    content_->rebuildNow();
}

QColor RulesPage::headingColor(const GlimmetTheme& theme) {
    return theme.isDark() ? QColor(Qt::white) : QColor(18, 55, 71);
}

// At 10 percent, the line is a faint trace of the light theme's heading colour, or of a pale teal
// on a dark one.
QColor RulesPage::separatorColor(const GlimmetTheme& theme) {
    return colorWithAlpha(theme.isDark() ? QColor(200, 232, 236) : QColor(18, 55, 71), 0.1);
}

// Runs at each show, the first included, since the state may have moved on while the page was
// hidden. The constructor has already built once, so here a scheduled rebuild is enough and the
// old content stays up until then.
void RulesPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.pageShown();
    content_->scheduleRebuild();
}

void RulesPage::presentApplicationPicker() {
    // A page built without a chooser ignores the request; calling an empty std::function would
    // throw.
    if (!dialogs_.chooseApplications) {
        return;
    }
    // The callback captures the page, so a chooser must not call it once the page is gone. It may
    // come much later, after several rebuilds, which is why it goes through the page's members and
    // not through widgets of one build.
    dialogs_.chooseApplications(*this, rulesText(model_.pickerMessage()), rulesText(model_.pickerPrompt()),
                                [this](std::vector<std::string> chosen) {
                                    // Nothing chosen leaves the rules as they are and saves a
                                    // rebuild.
                                    if (chosen.empty()) {
                                        return;
                                    }
                                    model_.handlePickedApplications(chosen);
                                    content_->scheduleRebuild();
                                });
}

}  // namespace glimmet
