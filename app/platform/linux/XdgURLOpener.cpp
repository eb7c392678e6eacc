#include "app/platform/linux/XdgURLOpener.h"

#include <QProcess>
#include <QStringList>
#include <QTimer>

namespace glimmet {

namespace {

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// "ssh://-oProxyCommand=…": a handler that hands user and host to its program as one argument
// would give it an option. No host name starts with "-".
bool authorityLooksLikeAnOption(std::string_view url, std::size_t schemeLength) {
    std::string_view rest = url.substr(schemeLength + 1);
    if (!rest.starts_with("//")) {
        return false;
    }
    rest.remove_prefix(2);
    return rest.starts_with('-') || rest.starts_with("%2D") || rest.starts_with("%2d");
}

}  // namespace

struct XdgURLOpener::Query {
    std::unique_ptr<QProcess> process;
    Answer handled;
};

XdgURLOpener::XdgURLOpener(std::string xdgOpen, std::string xdgMime,
                           std::chrono::milliseconds handlerQueryTimeout)
    : xdgOpen_(std::move(xdgOpen)),
      xdgMime_(std::move(xdgMime)),
      handlerQueryTimeoutMs_(static_cast<int>(handlerQueryTimeout.count())) {}

XdgURLOpener::~XdgURLOpener() {
    // The answers die with us: no signal of a query may reach a half-destroyed opener.
    for (auto& [id, query] : queries_) {
        query->process->disconnect();
        query->process->kill();
        query->process->waitForFinished(1000);
    }
}

std::optional<std::string> XdgURLOpener::schemeOf(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 64) {
        return std::nullopt;
    }
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(url[i], i == 0)) {
            return std::nullopt;
        }
        scheme += static_cast<char>(url[i] >= 'A' && url[i] <= 'Z' ? url[i] - 'A' + 'a' : url[i]);
    }
    return scheme;
}

void XdgURLOpener::canOpen(const std::string& url, Answer handled) {
    // Control characters never reach another program's command line.
    for (const char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            handled(false);
            return;
        }
    }
    const std::optional<std::string> scheme = schemeOf(url);
    if (!scheme || authorityLooksLikeAnOption(url, scheme->size())) {
        handled(false);
        return;
    }
    // Local files go by their content type, not by a scheme handler.
    if (*scheme == "file") {
        handled(true);
        return;
    }
    askForHandler(*scheme, std::move(handled));
}

void XdgURLOpener::open(const std::string& url, Answer opened) {
    canOpen(url, [this, url, opened = std::move(opened)](bool handled) {
        opened(handled &&
               QProcess::startDetached(QString::fromStdString(xdgOpen_), {QString::fromStdString(url)}));
    });
}

void XdgURLOpener::askForHandler(const std::string& scheme, Answer handled) {
    const std::uint64_t id = nextQuery_++;
    auto query = std::make_unique<Query>(Query{std::make_unique<QProcess>(), std::move(handled)});
    QProcess& process = *query->process;
    queries_.emplace(id, std::move(query));
    QObject::connect(&process, &QProcess::finished, &process,
                     [this, id, &process](int exitCode, QProcess::ExitStatus status) {
                         finishQuery(id, status == QProcess::NormalExit && exitCode == 0 &&
                                             !process.readAllStandardOutput().trimmed().isEmpty());
                     });
    QObject::connect(&process, &QProcess::errorOccurred, &process, [this, id](QProcess::ProcessError error) {
        // A crash or a kill ends in finished() as well; a program that never started does not.
        if (error == QProcess::FailedToStart) {
            finishQuery(id, false);
        }
    });
    // A hung query counts as no handler; killing it ends it through finished().
    QTimer::singleShot(handlerQueryTimeoutMs_, &process, [&process] { process.kill(); });
    process.start(QString::fromStdString(xdgMime_),
                  {QStringLiteral("query"), QStringLiteral("default"),
                   QStringLiteral("x-scheme-handler/") + QString::fromStdString(scheme)});
}

void XdgURLOpener::finishQuery(std::uint64_t id, bool handled) {
    const auto found = queries_.find(id);
    if (found == queries_.end()) {
        return;
    }
    std::unique_ptr<Query> query = std::move(found->second);
    queries_.erase(found);
    // The process is inside its own signal: it goes once control is back in the event loop.
    query->process->disconnect();
    query->process.release()->deleteLater();
    query->handled(handled);
}

}  // namespace glimmet
