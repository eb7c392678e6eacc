#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "app/platform/URLOpener.h"

namespace glimmet {

// Opens URLs with xdg-open, the URL one argument of its own and no shell in between. A scheme
// without a registered handler (xdg-mime) is refused up front, since xdg-open would otherwise
// fall back to guessing or report nothing useful.
class XdgURLOpener final : public URLOpener {
  public:
    // The handler query is bounded so a hung xdg-mime never blocks the caller for long; xdg-mime is
    // a shell script, well under a second normally but nearly two on a busy machine.
    explicit XdgURLOpener(std::string xdgOpen = "xdg-open", std::string xdgMime = "xdg-mime",
                          std::chrono::milliseconds handlerQueryTimeout = std::chrono::seconds(3));

    bool open(const std::string& url) override;
    bool canOpen(const std::string& url) override;

    // The scheme in lower case, when the URL starts with a well-formed one.
    static std::optional<std::string> schemeOf(std::string_view url);

  private:
    bool hasHandler(const std::string& scheme) const;

    const std::string xdgOpen_;
    const std::string xdgMime_;
    const int handlerQueryTimeoutMs_;
};

}  // namespace glimmet
