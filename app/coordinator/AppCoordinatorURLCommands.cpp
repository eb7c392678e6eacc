// The glimmet:// commands other programs send (a second launch hands its URLs over).
#include "app/coordinator/AppCoordinator.h"
#include "app/coordinator/URLCommand.h"

namespace glimmet {

// A batch of URLs is read into one message, whose commands run in the order they stand there. Each
// goes through perform, which hands it to the coordinator's own method for that kind and then logs
// its name. What the message reports as dropped is logged in one line after the commands have run.
void AppCoordinator::handleIncomingURLs(const std::vector<std::string>& urls) {
    const URLMessage message = URLMessage::read(urls);
    for (const std::optional<URLCommand>& command : message.commands) {
        if (command) {
            perform(*command);
        }
    }
    if (const std::optional<std::string> line = message.dropLogLine()) {
        log(MemoryLogRing::LogLevel::warning, MemoryLogRing::LogCategory::lifecycle, *line);
    }
}

// Unlike the batch, a single URL that does not parse is ignored without a log line.
void AppCoordinator::handleIncomingURL(std::string_view url) {
    if (const std::optional<URLCommand> command = URLCommand::parse(url)) {
        perform(*command);
    }
}

void AppCoordinator::perform(const URLCommand& command) {
    switch (command.kind) {
        case URLCommand::Kind::trigger:
            triggerManualPopup();
            break;
        case URLCommand::Kind::palette:
            // This is the toggle: the command sent while the palette is open closes it.
            triggerCommandPalette();
            break;
        case URLCommand::Kind::pause:
            setTriggerMode(TriggerMode::paused);
            break;
        case URLCommand::Kind::resume:
            setTriggerMode(TriggerMode::auto_);
            break;
        case URLCommand::Kind::update:
            checkForUpdatesFromUI(true);
            break;
        case URLCommand::Kind::page:
            openMainWindow(command.page);
            break;
    }
    // Logged whatever came of the command, so the line shows that it arrived, not that it
    // succeeded.
    log(MemoryLogRing::LogLevel::info, MemoryLogRing::LogCategory::lifecycle,
        "URL command: " + std::string(command.name));
}

}  // namespace glimmet
