/*
 * Builds the software update card of the settings page from the surface's update state and config.
 * The constructor stacks the header, the version row, the automatic check rows, the section for
 * the current state and the skipped version row, each added by its own method to one shared
 * column. The widgets are filled from the values found at construction, and no method here
 * rewrites them afterwards. Clicks travel the other way: each handler holds a pointer to the
 * control surface and calls it, so the surface has to outlive the card. Strings are picked through
 * texts_ and turned into Qt strings just before they reach a widget.
 */
#include "app/ui/SoftwareUpdateCard.h"

#include <QPainter>
#include <QProgressBar>
#include <QScrollArea>

#include "app/models/SoftwareUpdateCardTexts.h"
#include "app/models/UpdateIntervalOption.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/GlimmetBadge.h"
#include "app/ui/GlimmetButton.h"
#include "app/ui/GlimmetCard.h"
#include "app/ui/GlimmetFonts.h"
#include "app/ui/GlimmetModePill.h"
#include "app/ui/GlimmetMonoTag.h"
#include "app/ui/GlimmetPainting.h"
#include "app/ui/GlimmetStatusDot.h"
#include "app/ui/GlimmetSwitch.h"
#include "app/ui/SurfaceWidgets.h"
#include "app/update/UpdateManager.h"

namespace glimmet {
namespace {

// fromStdString reads the bytes as UTF-8, which the Chinese literals and the arrow in the button
// titles depend on.
QString updateCardText(const std::string& text) {
    return QString::fromStdString(text);
}

// These three stay the same on light and dark themes. The danger colour here paints the error
// section, while the header's error badge takes its red from the theme.
const QColor kUpdateDanger(229, 72, 77);
const QColor kUpdateAmber(245, 158, 11);
const QColor kUpdateVerifiedTeal(38, 184, 171);

// A small indeterminate spinner.
std::unique_ptr<QProgressBar> makeUpdateBusyIndicator() {
    // Callers release the pointer straight into a layout, which then gives the bar its parent.
    // Until that happens the unique_ptr owns it.
    auto bar = std::make_unique<QProgressBar>();
    // Equal minimum and maximum put a QProgressBar into its busy animation. With a real range it
    // would show a fixed amount instead.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(16, 6);
    return bar;
}

// A tinted capsule with a dot, for the warning and error badges.
class UpdateTintedBadge final : public QWidget {
  public:
    // The dot and the text use the full colour and the capsule behind them the same colour at
    // fillAlpha, so one colour argument sets the whole badge.
    UpdateTintedBadge(const QString& text, QColor color, double fillAlpha) : text_(text), color_(color) {
        fill_ = withOpacity(color, fillAlpha);
        // The design's sizes are in the same units as every other badge's, not printer points.
        setFont(glimmetSystemFont(11, QFont::DemiBold));
        // The plain badge made in addHeader gets this same object name, so a lookup by name finds
        // the header badge whichever look was chosen.
        setObjectName(QStringLiteral("update.badge"));
        setAccessibleName(text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // The width is the text plus 9 of padding at each end plus 11 for the dot and its gap. Text 40
    // wide gives 40 + 18 + 11 = 69. paintEvent repeats these numbers, so change both together or
    // the text is clipped or sits off balance.
    QSize sizeHint() const override {
        return {QFontMetrics(font()).horizontalAdvance(text_) + 18 + 11, QFontMetrics(font()).height() + 6};
    }
    QString text() const { return text_; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = rect();
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        // A radius of half the height turns the rectangle into a capsule at any font size.
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        GlimmetStatusDot::paint(p, QPointF(9 + 3, r.center().y()), 6, color_);
        p.setPen(color_);
        // The text starts at 9 + 11 = 20 and ends 9 before the right edge. At the hinted width of
        // 69 that leaves exactly the 40 that the text was measured at.
        p.drawText(r.adjusted(9 + 11, 0, -9, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }

  private:
    QString text_;
    QColor color_;
    QColor fill_;
};

}  // namespace

// The fraction goes through clampedProgress once, here, and fillWidth works from the stored
// result. The bar has no fixed width: it expands with its row, so the filled length is worked out
// again at each paint.
UpdateProgressBar::UpdateProgressBar(double fraction, QColor track, QColor fill, QWidget* parent)
    : QWidget(parent), fraction_(update_card::clampedProgress(fraction)), track_(track), fill_(fill) {
    setFixedHeight(7);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setObjectName(QStringLiteral("update.progressBar"));
}

// Keeps the fill at least 6 wide so that its rounded ends still show near zero, and never wider
// than the bar. At width 200 a fraction of 0.5 gives 100, a fraction of 0.01 gives 6 rather than
// 2, and a bar only 4 wide is simply filled.
double UpdateProgressBar::fillWidth() const {
    return std::min<double>(width(), std::max(fraction_ * width(), 6.0));
}

void UpdateProgressBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const double h = height();
    // The track covers the full width and goes first. The fill is painted over its left part, so
    // in the other order the track would hide the progress.
    p.setBrush(track_);
    p.drawRoundedRect(QRectF(rect()), h / 2, h / 2);
    p.setBrush(fill_);
    p.drawRoundedRect(QRectF(0, 0, fillWidth(), h), h / 2, h / 2);
}

// The surface is kept by reference and read by each of the add methods called below, so it must be
// alive and hold its current state and config before the card is made.
SoftwareUpdateCard::SoftwareUpdateCard(ControlSurface& surface, const GlimmetTheme& theme, QWidget* parent)
    : QWidget(parent),
      surface_(surface),
      theme_(theme),
      texts_(surface.config().language, surface.config().language) {
    setObjectName(QStringLiteral("settings.updateCard"));
    // A layout built with a widget as its parent is installed on that widget and owned by it, so
    // release() only drops the second owner. Keeping the unique_ptr would delete the layout at the
    // end of the constructor.
    auto& outer = *std::make_unique<QVBoxLayout>(this).release();
    outer.setContentsMargins(0, 0, 0, 0);
    auto* card = addTo<GlimmetCard>(outer, false, 16, 12);
    // Never selected, so no shadow: its edge lines up with the settings page title.
    card->setHorizontalRoom(0);
    // The body is filled while it has no parent and is handed to the card last. Its layout already
    // belongs to it, so moving the body takes the rows along.
    auto body = std::make_unique<QWidget>();
    auto& column = *std::make_unique<QVBoxLayout>(body.get()).release();
    column.setContentsMargins(0, 0, 0, 0);
    column.setSpacing(0);
    // The call order is the order on screen from top to bottom. The last two may add nothing,
    // depending on the update state and the config.
    addHeader(column);
    addVersionRow(column);
    addAutoCheckRows(column);
    addStateSection(column);
    addSkippedRow(column);
    card->setContent(std::move(body));
}

// Shared by the card's title and by the section titles for an available update, a download, a
// ready package and an error, so these change together.
QColor SoftwareUpdateCard::headingColor() const {
    return theme_.isDark() ? QColor(Qt::white) : QColor(18, 55, 71);
}

void SoftwareUpdateCard::addHeader(QBoxLayout& column) {
    QBoxLayout* row = addRow(column, 8);
    row->setContentsMargins(0, 0, 0, 6);
    addTo<SurfaceSymbol>(*row, "arrow.triangle.2.circlepath.circle.fill", 12.5, SymbolWeight::semibold,
                         theme_.teal());
    addTo<SurfaceLabel>(*row, updateCardText(texts_.pair("软件更新", "Software Update")), 13.5,
                        QFont::DemiBold, headingColor());
    // The stretch takes the spare width, which keeps the title at the left edge and the badge at
    // the right.
    row->addStretch(1);
    const update_card::Badge badge = update_card::badge(surface_.updateState(), texts_);
    // The state was already reduced to a look and a text by update_card::badge, so only the widget
    // is picked here. There is no default case, which lets a compiler warn when a look is added
    // without a branch.
    switch (badge.look) {
        case update_card::Badge::Look::plain:
            addTo<GlimmetBadge>(*row, updateCardText(badge.text), badge.muted, badge.dot)
                ->setObjectName(QStringLiteral("update.badge"));
            break;
        case update_card::Badge::Look::warning:
            // The tint is stronger on dark themes, where a faint fill would hardly stand out from
            // the background.
            addTo<UpdateTintedBadge>(*row, updateCardText(badge.text), theme_.warning(),
                                     theme_.isDark() ? 0.18 : 0.14);
            break;
        case update_card::Badge::Look::danger:
            addTo<UpdateTintedBadge>(*row, updateCardText(badge.text), theme_.danger(),
                                     theme_.isDark() ? 0.18 : 0.12);
            break;
    }
}

// Two groups share the row: the version and the time of the last check on the left, the check
// button on the right, with a spinner before it while a check runs.
void SoftwareUpdateCard::addVersionRow(QBoxLayout& column) {
    QBoxLayout* row = addRow(column, 14);
    row->setContentsMargins(0, 10, 0, 10);
    QBoxLayout* labels = addColumn(*row, 3);
    QBoxLayout* title = addRow(*labels, 8);
    addTo<SurfaceLabel>(*title, updateCardText(texts_.key("当前版本")), 13.5, QFont::Medium,
                        theme_.inkStrong());
    // Version 1.4.0 with build 57 reads "v1.4.0 (build 57)".
    addTo<GlimmetMonoTag>(*title, updateCardText("v" + surface_.appVersionString() + " (build " +
                                                 std::to_string(surface_.appBuildNumber()) + ")"));
    title->addStretch(1);
    // The text depends on the last failed check as well as on the config, so a failed attempt can
    // be reported here too.
    addTo<SurfaceLabel>(*labels,
                        updateCardText(update_card::lastCheckedText(
                            surface_.config(), surface_.lastFailedUpdateCheck(), texts_)),
                        11.5, QFont::Normal, theme_.muted())
        ->setObjectName(QStringLiteral("update.lastChecked"));
    // The fixed 12 is the smallest gap left when the row is narrow, and the stretch after it takes
    // whatever is left over.
    row->addSpacing(12);
    row->addStretch(1);
    // Read once and used for both the spinner and the button's title, so the two agree.
    const bool checking = surface_.updateState().isChecking();
    if (checking) {
        row->addWidget(makeUpdateBusyIndicator().release());
    }
    auto* check =
        addTo<GlimmetButton>(*row, updateCardText(texts_.key(checking ? "正在检查…" : "立即检查更新")),
                             GlimmetButtonStyle::quiet, true);
    check->setObjectName(QStringLiteral("update.check"));
    // Whether a check may start is decided apart from the title, because checking need not be the
    // only state that rules it out.
    check->setEnabled(update_card::checkEnabled(surface_.updateState()));
    ControlSurface* target = &surface_;
    // The button is also the context object of the connection, so the handler goes away with it.
    // The surface pointer is copied into the handler, which therefore does not reach through the
    // card.
    connect(check, &QAbstractButton::clicked, check, [target] { target->checkForUpdates(); });
}

void SoftwareUpdateCard::addAutoCheckRows(QBoxLayout& column) {
    // Adds a line one pixel high at the current end of the column. A plain QWidget paints no
    // background of its own, so without autoFillBackground the palette colour would not appear.
    auto divider = [&] {
        auto* line = addTo<QWidget>(column);
        line->setFixedHeight(1);
        line->setAutoFillBackground(true);
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, theme_.lineSoft());
        line->setPalette(palette);
    };
    // The config is only read through this reference. Changes go to updateConfig as small
    // functions that set one field, so other settings are not overwritten with values from when
    // the card was built.
    const AppConfig& config = surface_.config();
    ControlSurface* target = &surface_;

    divider();
    QBoxLayout* auto_ = addRow(column, 14);
    auto_->setContentsMargins(0, 10, 0, 10);
    QBoxLayout* autoLabels = addColumn(*auto_, 2);
    addTo<SurfaceLabel>(*autoLabels, updateCardText(texts_.key("自动检查更新")), 13.5, QFont::Medium,
                        theme_.inkStrong());
    addTo<SurfaceLabel>(
        *autoLabels,
        updateCardText(texts_.key("启动后静默延迟检查，零空闲 CPU 占用，支持 HTTPS 与 SHA-256 强制校验")),
        11.5, QFont::Normal, theme_.muted(), false, true);
    auto_->addSpacing(12);
    auto* autoSwitch = addTo<GlimmetSwitch>(*auto_, config.autoCheckUpdates);
    autoSwitch->setObjectName(QStringLiteral("update.autoCheck"));
    // The switch already has its starting value when this is connected, so building the card does
    // not write the config. The new value is captured by copy, so the inner function does not
    // depend on the signal's argument staying alive.
    connect(autoSwitch, &QAbstractButton::toggled, autoSwitch,
            [target](bool on) { target->updateConfig([on](AppConfig& c) { c.autoCheckUpdates = on; }); });

    divider();
    QBoxLayout* interval = addRow(column, 14);
    interval->setContentsMargins(0, 10, 0, 10);
    QBoxLayout* intervalLabels = addColumn(*interval, 2);
    addTo<SurfaceLabel>(*intervalLabels, updateCardText(texts_.key("自动检查频率")), 13.5, QFont::Medium,
                        theme_.inkStrong());
    addTo<SurfaceLabel>(*intervalLabels, updateCardText(texts_.key("超过设定时间间隔后在后台静默检查一次")),
                        11.5, QFont::Normal, theme_.muted(), false, true);
    interval->addSpacing(12);
    // Copied to a local so that the pill's label function can keep it by value and needs nothing
    // from the card when it is called.
    const bool chinese = texts_.isChinese();
    const auto& cases = allCases<UpdateIntervalOption>();
    // The config stores a number of hours while the pill offers a fixed set of options, so the
    // closest option is shown as selected. Showing it writes nothing back here: the stored hours
    // change when the pill reports a choice.
    auto* pill = addTo<GlimmetModePill<UpdateIntervalOption>>(
        *interval, std::vector<UpdateIntervalOption>(cases.begin(), cases.end()),
        nearestUpdateInterval(config.updateCheckIntervalHours),
        [chinese](const UpdateIntervalOption& o) { return updateCardText(label(o, chinese)); },
        [target](const UpdateIntervalOption& o) {
            // Turned into hours before the update function is made, so that function carries a
            // plain number and not a reference to the pill's option.
            const std::int64_t h = hours(o);
            target->updateConfig([h](AppConfig& c) { c.updateCheckIntervalHours = h; });
        });
    pill->setObjectName(QStringLiteral("update.interval"));
    // Disabled, the pill draws itself at half strength; dimmed once more it could not be read on
    // the dark theme.
    pill->setEnabled(config.autoCheckUpdates);
}

// Makes a row whose items wrap onto further lines when the card is narrow. The layout needs a
// widget of its own to be installed on, hence the holder. The returned reference belongs to that
// holder and is valid only while the holder lives.
FlowLayout& SoftwareUpdateCard::addFlow(QBoxLayout& column, double horizontal, double vertical) {
    auto* holder = addTo<QWidget>(column);
    auto flow = std::make_unique<FlowLayout>(horizontal, vertical, Qt::AlignVCenter);
    FlowLayout& raw = *flow;
    holder->setLayout(flow.release());
    return raw;
}

// The key is the Chinese text, looked up through texts_ to get the title in the current language.
// Taking a plain QLayout lets the same method serve wrapping flows and box rows. The button lands
// after whatever the layout already holds, so callers add a stretch first when they want it at the
// right edge.
void SoftwareUpdateCard::addButton(QLayout& layout, const std::string& key, bool primary, const char* name,
                                   std::function<void()> action, bool pageLink) {
    // The arrow is appended after the lookup, so it is not part of the key and looks the same in
    // both languages.
    const std::string title = texts_.key(key) + (pageLink ? " ↗" : "");
    auto button = std::make_unique<GlimmetButton>(
        updateCardText(title), primary ? GlimmetButtonStyle::primary : GlimmetButtonStyle::quiet, true);
    button->setObjectName(QString::fromLatin1(name));
    connect(button.get(), &QAbstractButton::clicked, button.get(), std::move(action));
    layout.addWidget(button.release());
}

// Adds nothing when the manifest has no notes or when text() gives none for the current language,
// so callers need no check and no empty plate appears.
void SoftwareUpdateCard::addReleaseNotes(QBoxLayout& column, const UpdateManifest& manifest) {
    if (!manifest.releaseNotes) {
        return;
    }
    const auto notes = manifest.releaseNotes->text(surface_.config().language);
    if (!notes) {
        return;
    }
    const QColor border = withOpacity(theme_.isDark() ? QColor(200, 232, 236) : QColor(18, 55, 71), 0.1);
    auto* plate =
        addTo<SurfacePlate>(column, withOpacity(theme_.surface(), theme_.isDark() ? 0.65 : 0.88), border, 6);
    plate->setObjectName(QStringLiteral("update.notes"));
    plate->layout().setContentsMargins(10, 10, 10, 10);
    auto text =
        std::make_unique<SurfaceLabel>(updateCardText(*notes), 12, QFont::Normal, theme_.ink(), false, true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The notes come from the manifest. Left at its default, QLabel guesses the format and could
    // render them as rich text, while plain text shows something like "<b>" literally.
    text->setTextFormat(Qt::PlainText);
    const bool isLong = update_card::isLongReleaseNotes(*notes);
    // Records which of the two layouts was used as a property, which can be read without looking
    // for a scroll area.
    plate->setProperty("long", isLong);
    // Long notes get a viewport of fixed height, so the action buttons added after them stay
    // close. Short notes go straight into the plate and take only the height they need.
    if (isLong) {
        auto scroll = std::make_unique<QScrollArea>();
        scroll->setFrameShape(QFrame::NoFrame);
        // Lets the label follow the width of the viewport, so it wraps there. Otherwise it would
        // keep its own size inside the scroll area.
        scroll->setWidgetResizable(true);
        scroll->setFixedHeight(120);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Without this the scroll area would paint its own background over the plate's tint.
        scroll->setStyleSheet(QStringLiteral("background: transparent;"));
        scroll->setWidget(text.release());
        plate->layout().addWidget(scroll.release());
    } else {
        plate->layout().addWidget(text.release());
    }
}

// The flag changes the symbol, its colour and the wording, and nothing is computed here. It is
// false for an offer, where the digest is only the expected value, and true in the ready and
// manual install sections, which come after the download.
void SoftwareUpdateCard::addChecksum(QBoxLayout& column, const std::string& digest, bool verified) {
    QBoxLayout* line = addRow(column, 0);
    const QColor border = withOpacity(theme_.isDark() ? QColor(200, 232, 236) : QColor(18, 55, 71), 0.1);
    auto* chip =
        addTo<SurfacePlate>(*line, withOpacity(theme_.surface(), theme_.isDark() ? 0.55 : 0.8), border, 11);
    // Takes the rest of the line, so the chip stays as wide as its content and does not stretch
    // across the section.
    line->addStretch(1);
    chip->setObjectName(QStringLiteral("update.checksum"));
    chip->setProperty("verified", verified);
    // The plate's layout is turned sideways here for the symbol, the label and the digest.
    // Sections with stacked content set or keep the vertical direction.
    chip->layout().setDirection(QBoxLayout::LeftToRight);
    chip->layout().setContentsMargins(9, 4, 9, 4);
    chip->layout().setSpacing(6);
    addTo<SurfaceSymbol>(chip->layout(), verified ? "checkmark.seal.fill" : "lock.shield.fill", 11,
                         SymbolWeight::semibold, verified ? kUpdateVerifiedTeal : theme_.teal());
    addTo<SurfaceLabel>(chip->layout(),
                        updateCardText(texts_.key(verified ? "SHA-256 已通过校验" : "SHA-256 强制校验")), 11,
                        QFont::Medium, theme_.tealInk());
    auto* shortForm =
        addTo<SurfaceLabel>(chip->layout(), updateCardText(update_card::checksumShortForm(digest)), 10.5,
                            QFont::Medium, theme_.muted(), true);
    shortForm->setObjectName(QStringLiteral("update.checksumText"));
    shortForm->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Only a shortened digest is visible, and selecting it copies that short form. The tooltip
    // holds the full value for comparing.
    shortForm->setToolTip(updateCardText("SHA-256: " + digest));
}

// Adds the divider, a tinted plate and the content for the current state. Idle and checking leave
// before anything is added, since the header and the version row already cover them. The work then
// comes in two steps: first the plate's look and direction, then its content by visiting the
// state.
void SoftwareUpdateCard::addStateSection(QBoxLayout& column) {
    const UpdateState& state = surface_.updateState();
    if (state.is<UpdateState::idle>() || state.is<UpdateState::checking>()) {
        return;
    }
    auto* line = addTo<QWidget>(column);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, theme_.lineSoft());
    line->setPalette(palette);
    column.addSpacing(12);

    const bool dark = theme_.isDark();
    struct Frame {
        QColor fill;
        QColor border;
        double width = 1;
        int padding = 12;
    };
    // This first value is what an up to date state keeps, as the chain below has no branch for it.
    // A new kind of state would get this look too until it has its own branch.
    Frame frame{withOpacity(theme_.tint(), 0.65), withOpacity(theme_.tealBright(), 0.32)};
    if (state.is<UpdateState::available>()) {
        // The states that ask the user to act, namely available, ready and manual install, get the
        // thicker 1.2 border and a padding of 14. A download shares the padding but keeps the thin
        // border.
        frame = {withOpacity(theme_.tint(), dark ? 0.85 : 0.72), withOpacity(theme_.tealBright(), 0.45), 1.2,
                 14};
    } else if (state.is<UpdateState::comingSoon>()) {
        frame = {theme_.surfaceSubtle(), theme_.line(), 1, 12};
    } else if (state.is<UpdateState::incompatibleOS>()) {
        frame = {withOpacity(theme_.warning(), dark ? 0.14 : 0.10), withOpacity(theme_.warning(), 0.35), 1,
                 12};
    } else if (state.is<UpdateState::downloading>()) {
        frame = {withOpacity(theme_.tint(), 0.65), withOpacity(theme_.tealBright(), 0.4), 1, 14};
    } else if (state.is<UpdateState::verifying>()) {
        frame = {withOpacity(theme_.tint(), 0.65), withOpacity(theme_.tealBright(), 0.35), 1, 12};
    } else if (state.is<UpdateState::readyToInstall>()) {
        frame = {theme_.tint(), withOpacity(theme_.tealBright(), 0.55), 1.2, 14};
    } else if (state.is<UpdateState::installing>()) {
        frame = {theme_.tint(), withOpacity(theme_.tealBright(), 0.45), 1, 12};
    } else if (state.is<UpdateState::manualInstallRequired>()) {
        frame = {withOpacity(theme_.warning(), dark ? 0.14 : 0.10), withOpacity(theme_.warning(), 0.38), 1.2,
                 14};
    } else if (state.is<UpdateState::error>()) {
        frame = {withOpacity(kUpdateDanger, dark ? 0.14 : 0.08), withOpacity(kUpdateDanger, 0.32), 1, 12};
    }
    auto* plate = addTo<SurfacePlate>(column, frame.fill, frame.border, 8, frame.width);
    plate->setObjectName(QStringLiteral("update.section"));
    QBoxLayout& box = plate->layout();
    // These four states show one headed row, and the others stack several rows. The direction is
    // set before any content goes in.
    const bool horizontal = state.is<UpdateState::upToDate>() || state.is<UpdateState::incompatibleOS>() ||
                            state.is<UpdateState::verifying>() || state.is<UpdateState::installing>();
    box.setDirection(horizontal ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    box.setContentsMargins(frame.padding, frame.padding, frame.padding, frame.padding);
    box.setSpacing(10);
    ControlSurface* target = &surface_;
    const QColor heading = headingColor();

    // A symbol, a title and a subtitle side by side, the common head of most sections.
    auto headed = [&](const char* symbol, double symbolPoints, QColor symbolColor, const std::string& title,
                      const std::string& subtitle, bool monospacedSubtitle = false) {
        QBoxLayout* row = addRow(box, 10);
        addTo<SurfaceSymbol>(*row, symbol, symbolPoints, SymbolWeight::semibold, symbolColor);
        QBoxLayout* labels = addColumn(*row, 2);
        addTo<SurfaceLabel>(*labels, updateCardText(title), 13, QFont::DemiBold, theme_.inkStrong());
        // The last two flags are opposites: the first asks for a monospaced face, the second is
        // the one set on the long texts that wrap. A monospaced subtitle therefore stays on one
        // line.
        addTo<SurfaceLabel>(*labels, updateCardText(subtitle), 11.5, QFont::Normal, theme_.muted(),
                            monospacedSubtitle, !monospacedSubtitle);
        // The labels take the spare width. The row is returned so that a caller can put a button
        // at its end or a spinner at its front.
        row->setStretchFactor(labels, 1);
        return row;
    };

    // The lambda is compiled once for each state type and if constexpr keeps just the matching
    // branch, so each branch can use fields that exist only in its own state. A type without a
    // branch still compiles and leaves the plate empty. Here c refers into the surface's live
    // state, which may be replaced before a button is pressed, so the handlers below copy what
    // they need.
    std::visit(
        [&](const auto& c) {
            using S = std::decay_t<decltype(c)>;
            if constexpr (std::is_same_v<S, UpdateState::upToDate>) {
                plate->setProperty("state", "upToDate");
                // When the state carries no latest version, the running version is named instead.
                const std::string version = c.latestVersion.value_or(surface_.appVersionString());
                headed("checkmark.seal.fill", 15, theme_.success(), texts_.key("当前已是最新版本"),
                       "Glimmet v" + version +
                           texts_.pair(" 已与官方发布通道保持同步。",
                                       " is up to date with the release channel."));
            } else if constexpr (std::is_same_v<S, UpdateState::available>) {
                const UpdateManifest& m = c.info.manifest;
                auto& head = addFlow(box, 8, 6);
                // The version sits between two language pairs. For 1.4.0 the English title is
                // "Glimmet v1.4.0 Available", and the Chinese one ends at the number because its
                // last part is empty.
                auto title = std::make_unique<SurfaceLabel>(
                    updateCardText(texts_.pair("发现新版本 Glimmet v", "Glimmet v") + m.version +
                                   texts_.pair("", " Available")),
                    14, QFont::Bold, heading);
                title->setObjectName(QStringLiteral("update.title"));
                head.addWidget(title.release());
                if (m.build) {
                    head.addWidget(
                        std::make_unique<GlimmetMonoTag>(updateCardText("build " + std::to_string(*m.build)))
                            .release());
                }
                head.addWidget(
                    std::make_unique<GlimmetMonoTag>(updateCardText(c.info.platformKey), true).release());
                // A size that is absent, zero or negative gets no tag, so a meaningless "0 bytes"
                // is never shown.
                if (c.info.asset.sizeBytes && *c.info.asset.sizeBytes > 0) {
                    auto size = std::make_unique<GlimmetMonoTag>(
                        updateCardText(update_card::byteCount(*c.info.asset.sizeBytes)), true);
                    size->setObjectName(QStringLiteral("update.size"));
                    head.addWidget(size.release());
                }
                // A mandatory release is marked here and loses its skip button further down. Both
                // tests use the same flag and should stay in step.
                if (m.mandatory) {
                    auto badge = std::make_unique<SurfacePlate>(withOpacity(kUpdateAmber, 0.16),
                                                                QColor(Qt::transparent), 9, 0);
                    badge->setObjectName(QStringLiteral("update.mandatory"));
                    badge->layout().setContentsMargins(8, 2, 8, 2);
                    addTo<SurfaceLabel>(badge->layout(), updateCardText(texts_.key("重要更新")), 10.5,
                                        QFont::DemiBold, kUpdateAmber);
                    head.addWidget(badge.release());
                }
                addReleaseNotes(box, m);
                addChecksum(box, c.info.sha256, false);
                auto& actions = addFlow(box, 8, 8);
                addButton(actions, "下载并更新", true, "update.download", [target] {
                    // What the updater offers when pressed, not when drawn.
                    const UpdateState& now = target->updateState();
                    // If the state has moved on since drawing, the current offer is downloaded, or
                    // the release kept by a failed attempt. In any other state, such as a download
                    // already running, the press does nothing.
                    if (const auto* offered = now.as<UpdateState::available>()) {
                        target->downloadUpdate(offered->info);
                    } else if (const auto* failed = now.as<UpdateState::error>(); failed && failed->release) {
                        target->downloadUpdate(*failed->release);
                    }
                });
                if (!m.mandatory) {
                    addButton(actions, "跳过此版本", false, "update.skip",
                              [target] { target->skipCurrentUpdate(); });
                }
                // Resolved now and captured as a string, so the handler holds no reference to the
                // manifest.
                const std::string page = UpdateManager::resolveDownloadPageURL(m).absoluteString;
                addButton(
                    actions, "查看发布页", false, "update.releasePage",
                    [target, page] { target->openExternalPage(page); }, true);
            } else if constexpr (std::is_same_v<S, UpdateState::comingSoon>) {
                QBoxLayout* row = addRow(box, 10);
                addTo<SurfaceSymbol>(*row, "clock.badge.exclamationmark", 15, SymbolWeight::semibold,
                                     theme_.teal());
                QBoxLayout* labels = addColumn(*row, 4);
                auto& head = addFlow(*labels, 8, 6);
                head.addWidget(std::make_unique<SurfaceLabel>(updateCardText(texts_.key("新版本即将发布")),
                                                              13, QFont::DemiBold, theme_.inkStrong())
                                   .release());
                // Trimmed before the test, so a version made only of spaces gives no tag instead
                // of a lone "v".
                const QString version = updateCardText(c.manifest.version).trimmed();
                if (!version.isEmpty()) {
                    head.addWidget(
                        std::make_unique<GlimmetMonoTag>(QStringLiteral("v") + version, true).release());
                }
                if (c.platformKey && !c.platformKey->empty()) {
                    head.addWidget(
                        std::make_unique<GlimmetMonoTag>(updateCardText(*c.platformKey), true).release());
                }
                addTo<SurfaceLabel>(
                    *labels, updateCardText(texts_.key("当前平台的发布包正在打包或公证中，请稍后再试。")),
                    11.5, QFont::Normal, theme_.muted(), false, true);
                row->addStretch(1);
                addReleaseNotes(box, c.manifest);
                const std::string page = c.downloadPageURL.absoluteString;
                QBoxLayout* actions = addRow(box, 8);
                addButton(
                    *actions, "查看发布页", false, "update.releasePage",
                    [target, page] { target->openExternalPage(page); }, true);
                actions->addStretch(1);
            } else if constexpr (std::is_same_v<S, UpdateState::incompatibleOS>) {
                // The button goes at the end of the headed row, to the right of the stretched
                // labels.
                QBoxLayout* row = headed(
                    "exclamationmark.triangle.fill", 14, theme_.warning(),
                    texts_.key("新版本需要更高版本的系统"),
                    "Glimmet v" + c.version +
                        texts_.pair(" 需要 Linux 内核 " + c.requiredOS + " 或更高版本，请升级系统后再更新。",
                                    " requires Linux kernel " + c.requiredOS +
                                        " or later. Please upgrade the system before updating."));
                const std::string page = c.downloadPageURL.absoluteString;
                addButton(
                    *row, "查看发布页", false, "update.releasePage",
                    [target, page] { target->openExternalPage(page); }, true);
            } else if constexpr (std::is_same_v<S, UpdateState::downloading>) {
                // The text uses this whole percentage, while the bar below takes the unrounded
                // progress, so the bar can move between two steps of the number.
                const int percent = update_card::progressPercent(c.progress);
                QBoxLayout* row = addRow(box, 8);
                addTo<SurfaceLabel>(
                    *row,
                    updateCardText(texts_.pair("正在下载 Glimmet v", "Downloading Glimmet v") +
                                   c.info.manifest.version + "…"),
                    13.5, QFont::DemiBold, heading);
                row->addSpacing(8);
                row->addStretch(1);
                addTo<SurfaceLabel>(*row,
                                    updateCardText(update_card::downloadProgressText(c.downloadedBytes,
                                                                                     c.totalBytes, percent)),
                                    11.5, QFont::Medium, theme_.tealInk(), true)
                    ->setObjectName(QStringLiteral("update.progressText"));
                addTo<UpdateProgressBar>(box, c.progress, theme_.surfaceSubtle(), theme_.tealBright());
                QBoxLayout* footer = addRow(box, 8);
                addTo<SurfaceLabel>(*footer,
                                    updateCardText(texts_.key("下载完成后将自动执行 SHA-256 完整性校验")), 11,
                                    QFont::Normal, theme_.muted());
                // Comes before the cancel button is added, which pushes that button to the right
                // edge.
                footer->addStretch(1);
                addButton(*footer, "取消下载", false, "update.cancel",
                          [target] { target->cancelDownload(); });
            } else if constexpr (std::is_same_v<S, UpdateState::verifying>) {
                QBoxLayout* row =
                    headed("checkmark.shield.fill", 13, theme_.teal(), texts_.key("正在校验安装包完整性…"),
                           "SHA-256 · Glimmet v" + c.info.manifest.version, true);
                // Position 0 puts the spinner ahead of the symbol that headed() has already added.
                // The installing section does the same.
                row->insertWidget(0, makeUpdateBusyIndicator().release());
            } else if constexpr (std::is_same_v<S, UpdateState::readyToInstall>) {
                QBoxLayout* row = addRow(box, 8);
                addTo<SurfaceSymbol>(*row, "checkmark.shield.fill", 15, SymbolWeight::semibold,
                                     kUpdateVerifiedTeal);
                addTo<SurfaceLabel>(*row,
                                    updateCardText("Glimmet v" + c.info.manifest.version +
                                                   texts_.pair(" 已下载并校验通过", " Verified & Ready")),
                                    13.5, QFont::Bold, heading);
                row->addStretch(1);
                addReleaseNotes(box, c.info.manifest);
                addChecksum(box, c.info.sha256, true);
                // Whether a notice is needed depends on where the update location says the app is.
                // No key means no line is added.
                if (const auto notice = update_card::readyLocationNoticeKey(surface_.updateLocation())) {
                    addTo<SurfaceLabel>(box, updateCardText(texts_.key(*notice)), 11, QFont::Normal,
                                        theme_.muted(), false, true)
                        ->setObjectName(QStringLiteral("update.readyNotice"));
                }
                auto& actions = addFlow(box, 8, 8);
                // Installing restarts the app, so it has its own button and does not follow from
                // reaching this state. Revealing the package is offered beside it for installing
                // by hand.
                addButton(actions, "安装并重启", true, "update.install",
                          [target] { target->installAndRelaunch(); });
                addButton(actions, "在 Finder 中显示", false, "update.reveal",
                          [target] { target->revealDownloadedInstaller(); });
            } else if constexpr (std::is_same_v<S, UpdateState::installing>) {
                QBoxLayout* row = headed(
                    "arrow.triangle.2.circlepath", 13, theme_.teal(),
                    texts_.key("正在安装更新并重启 Glimmet…"),
                    texts_.pair("正在校验安装包并准备原子替换 Glimmet v" + c.info.manifest.version + "。",
                                "Checking the package and staging an atomic swap to v" +
                                    c.info.manifest.version + "."));
                row->insertWidget(0, makeUpdateBusyIndicator().release());
            } else if constexpr (std::is_same_v<S, UpdateState::manualInstallRequired>) {
                QBoxLayout* row = addRow(box, 10);
                addTo<SurfaceSymbol>(*row, "folder.badge.gearshape", 15, SymbolWeight::semibold,
                                     theme_.warning());
                QBoxLayout* labels = addColumn(*row, 4);
                auto& head = addFlow(*labels, 8, 6);
                head.addWidget(std::make_unique<SurfaceLabel>(updateCardText(texts_.key("需要手动完成安装")),
                                                              13.5, QFont::Bold, theme_.inkStrong())
                                   .release());
                head.addWidget(std::make_unique<GlimmetMonoTag>(updateCardText("v" + c.info.manifest.version))
                                   .release());
                addTo<SurfaceLabel>(
                    *labels, updateCardText(texts_.key(update_card::manualInstallMessageKey(c.reason))), 11.5,
                    QFont::Normal, theme_.muted(), false, true);
                row->addStretch(1);
                addChecksum(box, c.info.sha256, true);
                auto& actions = addFlow(box, 8, 8);
                // The reveal button is the primary one here, as the user has to finish the install
                // with the downloaded package. In the ready section it is secondary.
                addButton(actions, "在 Finder 中显示", true, "update.reveal",
                          [target] { target->revealDownloadedInstaller(); });
                const std::string page = c.downloadPageURL.absoluteString;
                addButton(
                    actions, "前往下载页", false, "update.downloadPage",
                    [target, page] { target->openExternalPage(page); }, true);
            } else if constexpr (std::is_same_v<S, UpdateState::error>) {
                QBoxLayout* row = addRow(box, 10);
                addTo<SurfaceSymbol>(*row, "exclamationmark.octagon.fill", 14, SymbolWeight::semibold,
                                     kUpdateDanger);
                QBoxLayout* labels = addColumn(*row, 4);
                addTo<SurfaceLabel>(*labels,
                                    updateCardText(texts_.key(update_card::errorStageTitleKey(c.stage))), 13,
                                    QFont::DemiBold, heading);
                auto* message = addTo<SurfaceLabel>(*labels, updateCardText(c.message.in(texts_.isChinese())),
                                                    11.5, QFont::Normal, kUpdateDanger, false, true);
                // Error text may contain characters that look like markup, and plain text shows
                // them as they are.
                message->setTextFormat(Qt::PlainText);
                message->setObjectName(QStringLiteral("update.errorMessage"));
                // The message takes the width, so it wraps only where it must.
                row->setStretchFactor(labels, 1);
                auto& actions = addFlow(box, 8, 8);
                // With a known release the same package can be fetched again at once. Without one
                // there is nothing to download, so the button starts a new check instead.
                if (c.release) {
                    // A full copy, because c points into the surface's state and starting the
                    // download may replace that state while the handler is still using the
                    // release.
                    const AvailableUpdateInfo release = *c.release;
                    addButton(actions, "重新下载", true, "update.redownload",
                              [target, release] { target->downloadUpdate(release); });
                } else {
                    addButton(actions, "重试", false, "update.retry",
                              [target] { target->checkForUpdates(); });
                }
                const std::string page = c.downloadPageURL.absoluteString;
                addButton(
                    actions, "前往下载页", false, "update.downloadPage",
                    [target, page] { target->openExternalPage(page); }, true);
            }
        },
        state.value);
}

// Adds the row only when showsSkippedVersionRow agrees, and otherwise leaves the column as it was,
// without even the spacing.
void SoftwareUpdateCard::addSkippedRow(QBoxLayout& column) {
    if (!update_card::showsSkippedVersionRow(surface_.updateState(), surface_.config())) {
        return;
    }
    column.addSpacing(10);
    // The row gets a widget of its own, so the whole line can be found by its object name, which a
    // bare nested layout would not offer to a widget search.
    auto* holder = addTo<QWidget>(column);
    holder->setObjectName(QStringLiteral("update.skippedRow"));
    auto& row = *std::make_unique<QHBoxLayout>(holder).release();
    row.setContentsMargins(0, 0, 0, 0);
    row.setSpacing(8);
    // Dereferenced without a test here, so showsSkippedVersionRow must return true only when a
    // skipped version is set. Keep that condition if the function changes.
    const std::string version = *surface_.config().skippedUpdateVersion;
    // For 1.4.0 the English line ends at the number, "Automatic prompts skipped for v1.4.0", while
    // the Chinese one continues after it, which is why the text needs two pairs.
    addTo<SurfaceLabel>(row,
                        updateCardText(texts_.pair("已忽略版本 v", "Automatic prompts skipped for v") +
                                       version + texts_.pair(" 的自动提醒", "")),
                        11, QFont::Normal, theme_.subtle());
    row.addStretch(1);
    ControlSurface* target = &surface_;
    addButton(row, "清除跳过记录", false, "update.clearSkipped", [target] { target->clearSkippedVersion(); });
}

}  // namespace glimmet
