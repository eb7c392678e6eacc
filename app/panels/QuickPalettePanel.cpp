/*
 * Builds the palette's model, window and controller and ties them together: a choice in the window
 * goes to the controller, which closes the window and empties the model. Each part refers to those
 * built before it, so they are constructed in that order and destroyed in reverse. Prewarming
 * draws through the same model while the palette is closed.
 */
#include "app/panels/QuickPalettePanel.h"

#include <QCursor>

#include "core/text/TextContextDetector.h"

namespace glimmet {

namespace {

// Qt counts y down from the top, the palette up from the bottom: 200 on a primary screen 1080 high
// becomes 880.
std::function<std::optional<PalettePoint>()> paletteCursorLocation(const ScreenList& screens) {
    return [&screens]() -> std::optional<PalettePoint> {
        const QPoint cursor = QCursor::pos();
        return PalettePoint{static_cast<double>(cursor.x()), screens.primaryScreenHeight() - cursor.y()};
    };
}

}  // namespace

// The window's callbacks name controller_ before it is constructed, so they must not run until the
// constructor is done.
QuickPalettePanel::QuickPalettePanel(Services services)
    : model_(std::move(services.homeDirectory), std::move(services.fileExists)),
      window_(
          model_, services.screens, services.windowSupport,
          [this](const PaletteItem& item, ActionModifierState modifiers) {
              controller_.execute(item, modifiers);
          },
          [this] { controller_.dismiss(true); }),
      controller_(
          {window_, model_, services.workspace, services.screens, services.scheduler,
           services.mouseLocation ? services.mouseLocation : paletteCursorLocation(services.screens)}),
      frameNotifier_(window_.rootView()) {}

QuickPalettePanel::~QuickPalettePanel() = default;

void QuickPalettePanel::prewarm(const AppConfig& config, bool isChineseUI) {
    // An open palette's rows live in this same model and would be overwritten.
    if (controller_.isVisible()) {
        return;
    }
    // The entries that need no selection, then those of a selected word with the selection's
    // header: their rows, icons and fonts get drawn once.
    model_.reset(std::nullopt, config, isChineseUI);
    window_.drawUnseen();
    SelectionContext word;
    word.text = "Glimmet";
    word.isEditable = true;
    word.analysis = TextContextDetector::analyzeWithoutFiles(word.text);
    model_.reset(word, config, isChineseUI);
    window_.drawUnseen();
    model_.resetAfterClose();
}

void QuickPalettePanel::followAppearance(const ProgramColorScheme& scheme) {
    const auto apply = [this, &scheme] { setDarkAppearance(scheme.isDark()); };
    QObject::connect(&scheme, &ProgramColorScheme::changed, &window_, apply);
    // The signal tells of later changes only, so the present scheme is applied here.
    apply();
}

}  // namespace glimmet
