#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/URLOpener.h"

class QProcess;

namespace glimmet {

// Opens URLs with xdg-open, the URL one argument of its own and no shell in between. A scheme
// without a registered handler (xdg-mime) is refused up front, since xdg-open would otherwise
// fall back to guessing or report nothing useful. The handler query runs beside the event loop.
class XdgURLOpener final : public URLOpener {
  public:
    // The handler query is bounded so a hung xdg-mime never leaves a caller waiting for long;
    // xdg-mime is a shell script, well under a second normally but nearly two on a busy machine.
    explicit XdgURLOpener(std::string xdgOpen = "xdg-open", std::string xdgMime = "xdg-mime",
                          std::chrono::milliseconds handlerQueryTimeout = std::chrono::seconds(3));
    ~XdgURLOpener() override;
    XdgURLOpener(const XdgURLOpener&) = delete;
    XdgURLOpener& operator=(const XdgURLOpener&) = delete;

    void open(const std::string& url, Answer opened) override;
    void canOpen(const std::string& url, Answer handled) override;

    // The scheme in lower case, when the URL starts with a well-formed one.
    static std::optional<std::string> schemeOf(std::string_view url);

    std::size_t pendingQueries() const { return queries_.size(); }

  private:
    struct Query;
    void askForHandler(const std::string& scheme, Answer handled);
    void finishQuery(std::uint64_t id, bool handled);

    const std::string xdgOpen_;
    const std::string xdgMime_;
    const int handlerQueryTimeoutMs_;
    std::uint64_t nextQuery_ = 1;
    std::map<std::uint64_t, std::unique_ptr<Query>> queries_;
};

}  // namespace glimmet
