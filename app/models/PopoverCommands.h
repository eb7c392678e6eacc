#pragma once

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/models/ControlSurface.h"
#include "app/models/SurfaceTexts.h"
#include "app/platform/Scheduler.h"

namespace glimmet {

// The command rows at the foot of the tray popover.
enum class PopoverCommand { showMainWindow, manualCapture, commandPalette, checkForUpdates, settings, quit };

template <>
struct EnumCases<PopoverCommand> {
    static constexpr std::array values{PopoverCommand::showMainWindow, PopoverCommand::manualCapture,
                                       PopoverCommand::commandPalette, PopoverCommand::checkForUpdates,
                                       PopoverCommand::settings,       PopoverCommand::quit};
    static constexpr std::array<std::string_view, values.size()> names{
        "showMainWindow", "manualCapture", "commandPalette", "checkForUpdates", "settings", "quit"};
};

struct PopoverMenuRowContent {
    PopoverCommand command;
    std::string title;
    std::string shortcut;
    bool isDestructive = false;
    // A divider line above the row.
    bool separatorBefore = false;
    // The shortcut is a hotkey another program holds.
    bool shortcutTaken = false;
};

// The rows in order, with the shortcuts the program's windows bind.
std::vector<PopoverMenuRowContent> popoverMenuRows(const ControlSurface& surface, const SurfaceTexts& texts);

// Runs a command row. Capture and palette wait 80 ms after the popover closed, so the window the
// user came from has the focus back before anything reads the selection.
class PopoverCommandRunner {
  public:
    static constexpr std::chrono::milliseconds captureDelay{80};

    PopoverCommandRunner(ControlSurface& surface, Scheduler& scheduler, std::function<void()> dismiss);

    void run(PopoverCommand command);
    std::size_t pendingCount() const;

  private:
    void later(std::function<void()> work);

    ControlSurface& surface_;
    Scheduler& scheduler_;
    std::function<void()> dismiss_;
    // Nothing cancels these; they are kept only because a dropped handle would cancel its call.
    std::vector<std::unique_ptr<ScheduledCall>> delayed_;
};

}  // namespace glimmet
