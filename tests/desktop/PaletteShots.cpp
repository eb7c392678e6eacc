// Screenshots of the command palette over a page of text on a real X server, for a person to look
// at: both languages and appearances, with a selection, without one (an instant result, a colour
// swatch, nothing typed), and the empty state; without a compositor and with one. Run through
// scripts/palette-shots.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QScreen>
#include <QWidget>
#include <cstdio>

#include "app/panels/PaletteRowView.h"
#include "app/panels/QuickPalettePanel.h"
#include "app/platform/fake/FakeWorkspace.h"
#include "app/platform/linux/QtScheduler.h"
#include "app/platform/linux/QtScreenList.h"
#include "app/platform/linux/X11FloatingWindowSupport.h"
#include "core/text/TextContextDetector.h"
#include "tests/desktop/ShotCompositor.h"
#include "tests/desktop/ShotKit.h"

namespace glimmet {
namespace {

// An opaque page of text that fills the screen behind the palette, so a picture shows how the
// palette's edges and see-through parts look over real content, light or dark.
class PaletteBackdrop final : public QWidget {
  public:
    PaletteBackdrop() : QWidget(nullptr, Qt::FramelessWindowHint) {}
    void setDark(bool dark) {
        // This only schedules the repaint; the event loop paints later, so a grab has to wait
        // after a change of appearance.
        dark_ = dark;
        update();
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), dark_ ? QColor(30, 32, 36) : QColor(236, 238, 240));
        p.setPen(dark_ ? QColor(200, 200, 200) : QColor(60, 60, 60));
        // Each line gets a box 22 high in a step of 28, which leaves gaps of 6, and the width less
        // 60 leaves a margin of 30 on both sides.
        for (int y = 40; y < height(); y += 28) {
            p.drawText(QRect(30, y, width() - 60, 22), Qt::AlignVCenter,
                       "The quick brown fox jumps over the lazy dog · 敏捷的棕色狐狸跳过了懒狗");
        }
    }

  private:
    bool dark_ = false;
};

// Takes one full set of pictures with the compositor already in the state that composited names;
// the flag itself only goes into the file names.
int takePaletteShots(const QString& folder, shots::ShotCompositor& compositor, bool composited) {
    QDir().mkpath(folder);
    QtScreenList screens;
    QtScheduler scheduler;
    X11FloatingWindowSupport windowSupport;
    FakeWorkspace workspace;
    // Answers no for every path, so the detected content does not depend on the files of the
    // machine that takes the pictures.
    const auto noFiles = [](const std::string&) { return false; };
    // The window support is handed over by address, so it must be declared before the palette to
    // outlive it.
    QuickPalettePanel palette({workspace, screens, scheduler, &windowSupport, "/home/user", noFiles,
                               [] { return std::optional<PalettePoint>(); }});
    palette.followCompositor(compositor.monitor());
    PaletteBackdrop backdrop;
    backdrop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    backdrop.show();
    shots::settle(300);

    SelectionContext selection;
    selection.text = "  Glimmet acts on the text a person selects in any desktop application\nand more  ";
    selection.isEditable = true;
    selection.analysis = TextContextDetector::analyze(selection.text, "/home/user", noFiles);

    // A command the capsule would confirm: its row says so, and once chosen asks for the second choice.
    SelectionContext dangerous;
    dangerous.text = "rm -rf ~/Documents";
    dangerous.analysis = TextContextDetector::analyze(dangerous.text, "/home/user", noFiles);

    int count = 0;
    // Each shot closes the palette and opens it afresh, so it does not build on the window the
    // previous shot left open. The callbacks are empty because no shot runs an entry.
    const auto shot = [&](const QString& name, const std::optional<SelectionContext>& context, bool chinese,
                          bool dark, const std::string& query, int highlighted, bool armTerminal = false) {
        backdrop.setDark(dark);
        palette.setDarkAppearance(dark);
        palette.dismiss(false);
        palette.show(context, AppConfig::defaultConfig(), chinese, std::nullopt, {}, {});
        palette.viewModel().setQuery(query);
        // The index refers to the rows that the query leaves, so it is set after the query.
        palette.viewModel().setSelectedIndex(highlighted);
        if (armTerminal) {
            const auto& items = palette.viewModel().items();
            for (std::size_t i = 0; i < items.size(); ++i) {
                if (PaletteRowView::needsConfirmation(items[i])) {
                    palette.viewModel().setConfirmingItemID(items[i].id);
                }
            }
        }
        shots::settle(400);
        // A margin of 20 on each side takes in the surroundings of the window: a palette of
        // 600x400 at (100, 100) gives a picture of 640x440 from (80, 80).
        const QRect frame = palette.window().geometry().adjusted(-20, -20, 20, 20);
        // Window 0 means the whole screen, so the backdrop is in the picture along with the
        // palette.
        const QPixmap image = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(),
                                                                           frame.width(), frame.height());
        image.save(folder + "/" + name + "-" + shots::ShotCompositor::name(composited) + ".png");
        ++count;
    };
    // Two languages, two appearances and eight scenes make 32 pictures for each compositor state,
    // with suffixes such as zh-dark.
    for (const bool chinese : {false, true}) {
        for (const bool dark : {false, true}) {
            const QString suffix = QString("%1-%2").arg(chinese ? "zh" : "en").arg(dark ? "dark" : "light");
            shot("selection-" + suffix, selection, chinese, dark, "", 1);
            shot("typed-" + suffix, selection, chinese, dark, "up", 0);
            shot("math-" + suffix, std::nullopt, chinese, dark, "12% of 340", 0);
            shot("color-" + suffix, std::nullopt, chinese, dark, "#26B8AB80", 0);
            shot("empty-" + suffix, selection, chinese, dark, "zzqqxxjj", 0);
            shot("no-selection-" + suffix, std::nullopt, chinese, dark, "", 0);
            shot("dangerous-" + suffix, dangerous, chinese, dark, "", 0);
            shot("dangerous-armed-" + suffix, dangerous, chinese, dark, "", 0, true);
        }
    }
    palette.dismiss(false);
    std::printf("%d screenshots in %s\n", count, qPrintable(folder));
    return 0;
}

}  // namespace
}  // namespace glimmet

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("shots");
    glimmet::shots::ShotCompositor compositor;
    int status = 0;
    // Both passes write to the same folder, first without the compositor, then with it. If it
    // fails to switch, the run ends with 1 and pictures already taken stay.
    for (const bool composited : {false, true}) {
        if (!compositor.set(composited)) {
            std::fprintf(stderr, "the compositor did not %s\n", composited ? "start" : "stop");
            return 1;
        }
        status |= glimmet::takePaletteShots(folder, compositor, composited);
    }
    return status;
}
