// The glimmet:// commands other programs send (a second launch hands its URLs over).
#include <QUrl>

#include "app/coordinator/AppCoordinator.h"

namespace glimmet {
namespace {

using URLLogLevel = MemoryLogRing::LogLevel;
using URLLogCategory = MemoryLogRing::LogCategory;

}  // namespace

void AppCoordinator::handleIncomingURLs(const std::vector<std::string>& urls) {
    std::size_t handled = 0;
    std::size_t tooLong = 0;
    for (const std::string& url : urls) {
        if (handled == maxURLsPerMessage) {
            break;
        }
        if (url.size() > maxURLLength) {
            ++tooLong;
            continue;
        }
        ++handled;
        handleIncomingURL(url);
    }
    if (handled + tooLong < urls.size() || tooLong > 0) {
        log(URLLogLevel::warning, URLLogCategory::lifecycle,
            "URL message with " + std::to_string(urls.size()) + " addresses: handled " +
                std::to_string(handled) + ", dropped " + std::to_string(urls.size() - handled) +
                " (at most " + std::to_string(maxURLsPerMessage) + " of at most " +
                std::to_string(maxURLLength) + " bytes each)");
    }
}

void AppCoordinator::handleIncomingURL(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
    if (parsed.scheme().toLower() != QLatin1String("glimmet")) {
        return;
    }
    const std::string command = parsed.host().toLower().toStdString();
    struct PageCommand {
        std::string_view name;
        MainPage page;
    };
    static constexpr PageCommand pages[] = {
        {"settings", MainPage::settings},   {"rules", MainPage::rules}, {"actions", MainPage::actions},
        {"translate", MainPage::translate}, {"ai", MainPage::ai},       {"logs", MainPage::logs}};
    // Only names of the table reach the log, never what a caller put in the address.
    std::string handled = "overview";
    if (command == "trigger") {
        handled = command;
        triggerManualPopup();
    } else if (command == "palette") {
        handled = command;
        triggerCommandPalette();
    } else if (command == "pause") {
        handled = command;
        setTriggerMode(TriggerMode::paused);
    } else if (command == "resume") {
        handled = command;
        setTriggerMode(TriggerMode::auto_);
    } else if (command == "update" || command == "updates") {
        handled = command;
        checkForUpdatesFromUI(true);
    } else {
        MainPage page = MainPage::overview;
        for (const auto& candidate : pages) {
            if (candidate.name == command) {
                page = candidate.page;
                handled = command;
            }
        }
        openMainWindow(page);
    }
    log(URLLogLevel::info, URLLogCategory::lifecycle, "URL command: " + handled);
}

}  // namespace glimmet
