#include "app/platform/linux/XdgURLOpener.h"

#include <QProcess>
#include <QStringList>

namespace glimmet {

namespace {

bool isSchemeCharacter(char c, bool first) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

XdgURLOpener::XdgURLOpener(std::string xdgOpen, std::string xdgMime,
                           std::chrono::milliseconds handlerQueryTimeout)
    : xdgOpen_(std::move(xdgOpen)),
      xdgMime_(std::move(xdgMime)),
      handlerQueryTimeoutMs_(static_cast<int>(handlerQueryTimeout.count())) {}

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

bool XdgURLOpener::canOpen(const std::string& url) {
    // Control characters never reach another program's command line.
    for (const char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return false;
        }
    }
    const std::optional<std::string> scheme = schemeOf(url);
    if (!scheme) {
        return false;
    }
    // Local files go by their content type, not by a scheme handler.
    return *scheme == "file" || hasHandler(*scheme);
}

bool XdgURLOpener::open(const std::string& url) {
    if (!canOpen(url)) {
        return false;
    }
    return QProcess::startDetached(QString::fromStdString(xdgOpen_), {QString::fromStdString(url)});
}

bool XdgURLOpener::hasHandler(const std::string& scheme) const {
    QProcess query;
    query.start(QString::fromStdString(xdgMime_),
                {QStringLiteral("query"), QStringLiteral("default"),
                 QStringLiteral("x-scheme-handler/") + QString::fromStdString(scheme)});
    if (!query.waitForFinished(handlerQueryTimeoutMs_)) {
        query.kill();
        query.waitForFinished(handlerQueryTimeoutMs_);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

}  // namespace glimmet
