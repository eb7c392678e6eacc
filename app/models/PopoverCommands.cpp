/*
 * Builds the popover's menu rows from the current configuration and hotkey state, and carries out
 * the row that was picked. Except for quitting, a command first dismisses the popover and then
 * calls the control surface, either at once or through a short delay held by the scheduler.
 */
#include "app/models/PopoverCommands.h"

#include "app/models/HotkeyTakenTexts.h"

namespace glimmet {

std::vector<PopoverMenuRowContent> popoverMenuRows(const ControlSurface& surface, const SurfaceTexts& texts) {
    const AppConfig& config = surface.config();
    // Each flag is used twice, for the shortcut's label and for the row's shortcutTaken mark, so
    // the two agree.
    const bool taken = surface.hotkeyTaken();
    const bool paletteTaken = surface.paletteHotkeyTaken();
    // The Command key of the original labels is Control here.
    return {
        {PopoverCommand::showMainWindow, texts.key("显示主窗口"), "Ctrl+0"},
        {PopoverCommand::manualCapture, texts.key("立即手动唤出"),
         HotkeyTakenTexts::label(config.hotkey, taken, texts), false, false, taken},
        {PopoverCommand::commandPalette, texts.key("打开命令面板"),
         HotkeyTakenTexts::label(config.paletteHotkey, paletteTaken, texts), false, false, paletteTaken},
        {PopoverCommand::checkForUpdates, texts.key("检查更新…"), ""},
        {PopoverCommand::settings, texts.key("设置…"), "Ctrl+,"},
        {PopoverCommand::quit, texts.key("退出 Glimmet"), "Ctrl+Q", true, true},
    };
}

PopoverCommandRunner::PopoverCommandRunner(ControlSurface& surface, Scheduler& scheduler,
                                           std::function<void()> dismiss)
    : surface_(surface), scheduler_(scheduler), dismiss_(std::move(dismiss)) {}

void PopoverCommandRunner::run(PopoverCommand command) {
    if (command == PopoverCommand::quit) {
        // Quits with the popover still open: closing it first would only flicker.
        surface_.quit();
        return;
    }
    if (dismiss_) {
        dismiss_();
    }
    switch (command) {
        case PopoverCommand::showMainWindow:
            surface_.showMainWindow();
            break;
        case PopoverCommand::manualCapture:
            later([this] { surface_.beginManualCapture(); });
            break;
        case PopoverCommand::commandPalette:
            // Whether the palette is open is asked when the delay ends, not at the click, so the
            // toggle acts on the state of that moment.
            later([this] {
                if (surface_.isPaletteOpen()) {
                    surface_.closePalette();
                } else {
                    surface_.beginPaletteCapture();
                }
            });
            break;
        case PopoverCommand::checkForUpdates:
            surface_.openSettings();
            // With a verified download already waiting, opening the settings is enough and no new
            // check starts.
            if (!surface_.hasVerifiedDownloadReady()) {
                surface_.checkForUpdates();
            }
            break;
        case PopoverCommand::settings:
            surface_.openSettings();
            break;
        // Handled by the early return above; listed so that the switch names each command.
        case PopoverCommand::quit:
            break;
    }
}

// Counts only waiting calls, as finished handles stay in the list until the next later().
std::size_t PopoverCommandRunner::pendingCount() const {
    std::size_t count = 0;
    for (const auto& call : delayed_) {
        count += call->isPending() ? 1 : 0;
    }
    return count;
}

void PopoverCommandRunner::later(std::function<void()> work) {
    // Removes finished handles before adding one, so the list does not grow with each command.
    // Destroying the runner drops the rest, which cancels calls that captured it.
    std::erase_if(delayed_, [](const auto& call) { return !call->isPending(); });
    delayed_.push_back(scheduler_.schedule(captureDelay, std::move(work)));
}

}  // namespace glimmet
