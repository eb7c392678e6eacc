/*
 * Turns the addresses another program sends into commands from a fixed set. A message is read
 * address by address, each within the limits parsed into a command or none, and what was left out
 * is counted for one log line. Parsing only picks an entry from its tables; carrying it out is
 * left to the caller.
 */
#include "app/coordinator/URLCommand.h"

#include <QString>
#include <QUrl>
#include <array>

namespace glimmet {

std::optional<URLCommand> URLCommand::parse(std::string_view url) {
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())));
    if (parsed.scheme().toLower() != QLatin1String("glimmet")) {
        return std::nullopt;
    }
    const std::string command = parsed.host().toLower().toStdString();
    struct Named {
        std::string_view name;
        Kind kind;
    };
    static constexpr auto actions = std::to_array<Named>({{"trigger", Kind::trigger},
                                                          {"palette", Kind::palette},
                                                          {"pause", Kind::pause},
                                                          {"resume", Kind::resume},
                                                          {"update", Kind::update},
                                                          {"updates", Kind::update}});
    for (const Named& action : actions) {
        if (action.name == command) {
            return URLCommand{action.kind, MainPage::overview, action.name};
        }
    }
    struct Page {
        std::string_view name;
        MainPage page;
    };
    static constexpr auto pages = std::to_array<Page>({{"settings", MainPage::settings},
                                                       {"rules", MainPage::rules},
                                                       {"actions", MainPage::actions},
                                                       {"translate", MainPage::translate},
                                                       {"ai", MainPage::ai},
                                                       {"logs", MainPage::logs}});
    for (const Page& page : pages) {
        if (page.name == command) {
            return URLCommand{Kind::page, page.page, page.name};
        }
    }
    return URLCommand{Kind::page, MainPage::overview, "overview"};
}

// An address that is too long takes none of the 16 places, while one of another scheme takes a
// place as an empty entry.
URLMessage URLMessage::read(const std::vector<std::string>& urls) {
    URLMessage message;
    message.received = urls.size();
    for (const std::string& url : urls) {
        if (message.commands.size() == maxAddresses) {
            break;
        }
        if (url.size() > maxLength) {
            continue;
        }
        message.commands.push_back(URLCommand::parse(url));
    }
    // Covers both the overlong addresses and those after the last place: of 20 with 2 overlong at
    // the front, 16 are handled and 4 dropped.
    message.dropped = urls.size() - message.commands.size();
    return message;
}

std::optional<std::string> URLMessage::dropLogLine() const {
    if (dropped == 0) {
        return std::nullopt;
    }
    return "URL message with " + std::to_string(received) + " addresses: handled " +
           std::to_string(commands.size()) + ", dropped " + std::to_string(dropped) + " (at most " +
           std::to_string(maxAddresses) + " of at most " + std::to_string(maxLength) + " bytes each)";
}

}  // namespace glimmet
