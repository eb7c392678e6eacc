#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Clipboard.h"

namespace glimmet {

// One read of another program's X selection (CLIPBOARD or PRIMARY) on the thread that uses it,
// through a display connection kept for such reads: the ICCCM conversion with INCR transfers,
// TARGETS asked once, and owners that offer only the older text targets (STRING, COMPOUND_TEXT,
// TEXT) still give UTF-8 text. Every request waits at most until the read's one deadline, which
// starts with its first request, and the bytes of all answers count against its one budget.
class X11SelectionReading final : public ClipboardReading {
  public:
    struct Connection;
    // A connection for the reads of `selection` ("CLIPBOARD", "PRIMARY"); none without a display.
    static std::shared_ptr<Connection> connect(const char* selection);

    X11SelectionReading(std::shared_ptr<Connection> connection, ClipboardReadLimits limits);
    ~X11SelectionReading() override;

    std::optional<std::vector<std::vector<std::string>>> itemTypes() override;
    ClipboardDataRead data(std::size_t item, const std::string& type) override;
    std::optional<ClipboardReadLimit> exceeded() const override { return exceeded_; }

  private:
    enum class Fetch { ok, absent, failed };

    // `replyType`, when given, receives the name of the type the owner answered with.
    Fetch fetch(const std::string& target, std::string& out, std::string* replyType = nullptr);
    std::optional<std::vector<std::string>> targets();
    ClipboardDataRead legacyText(const std::vector<std::string>& targets);
    std::chrono::steady_clock::time_point deadline();

    const std::shared_ptr<Connection> connection_;
    const ClipboardReadLimits limits_;
    std::optional<std::chrono::steady_clock::time_point> deadline_;
    std::size_t bytesRead_ = 0;
    std::optional<ClipboardReadLimit> exceeded_;
    std::optional<std::vector<std::string>> targets_;
};

}  // namespace glimmet
