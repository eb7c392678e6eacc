/*
 * Keeps the latest log entries in a fixed ring of slots and turns them into lists, export text or
 * JSON. `head_` is the slot of the oldest entry and `storageCount_` the number in use; both and
 * the buffer are touched only under `lock_`. Readers take a copy through entries() and work on it
 * after the lock is released.
 */
#include "core/config/MemoryLogRing.h"

#include <algorithm>

#include "core/support/JsonFields.h"
#include "core/support/Unicode.h"

namespace glimmet {

std::string MemoryLogRing::printableLine(std::string_view message) {
    std::string out;
    out.reserve(message.size());
    for (std::size_t i = 0; i < message.size(); ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        // A Windows line break becomes one blank, not two.
        if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') {
            out.push_back(' ');
            ++i;
        } else if (c == '\r' || c == '\n' || c == '\t') {
            out.push_back(' ');
        } else if (c == 0xC2 && i + 1 < message.size() &&
                   static_cast<unsigned char>(message[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(message[i + 1]) <= 0x9F) {
            ++i;  // a C1 control such as CSI, which terminals obey like ESC [
        } else if (c >= 0x20 && c != 0x7F) {
            // Bytes from 0x80 up pass, which keeps UTF-8 text whole. ESC itself is dropped but the
            // rest of its sequence stays as text: ESC[31m leaves "[31m".
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

// At least one slot, since the index arithmetic takes the remainder by `capacity_`.
MemoryLogRing::MemoryLogRing(int capacity, Clock clock)
    : capacity_(std::max(1, capacity)),
      clock_(std::move(clock)),
      buffer_(static_cast<std::size_t>(capacity_)) {}

int MemoryLogRing::count() const {
    const std::lock_guard guard(lock_);
    return storageCount_;
}

void MemoryLogRing::append(LogLevel level, LogCategory category, std::string message) {
    // Built before locking, so the clock and the UUID source do not run under the lock. Two
    // threads may therefore store entries slightly out of time order.
    LogEntry entry{Uuid::random(), clock_(), level, category, std::move(message)};
    const std::lock_guard guard(lock_);
    // When full, the oldest slot is overwritten and the next one becomes the oldest. With capacity
    // 3 holding a, b, c and head 0, d lands in slot 0, head moves to 1, and reading gives b, c, d.
    if (storageCount_ >= capacity_) {
        buffer_[static_cast<std::size_t>(head_)] = std::move(entry);
        head_ = (head_ + 1) % capacity_;
    } else {
        buffer_[static_cast<std::size_t>((head_ + storageCount_) % capacity_)] = std::move(entry);
        ++storageCount_;
    }
}

std::vector<MemoryLogRing::LogEntry> MemoryLogRing::entries() const {
    std::vector<LogEntry> out;
    const std::lock_guard guard(lock_);
    out.reserve(static_cast<std::size_t>(storageCount_));
    for (int i = 0; i < storageCount_; ++i) {
        const auto& slot = buffer_[static_cast<std::size_t>((head_ + i) % capacity_)];
        if (slot) {
            out.push_back(*slot);
        }
    }
    return out;
}

std::vector<MemoryLogRing::LogEntry> MemoryLogRing::reversedEntries() const {
    // entries() takes the lock; holding it here as well would deadlock, as std::mutex is not
    // recursive.
    std::vector<LogEntry> out = entries();
    std::reverse(out.begin(), out.end());
    return out;
}

void MemoryLogRing::clear() {
    const std::lock_guard guard(lock_);
    buffer_.assign(static_cast<std::size_t>(capacity_), std::nullopt);
    head_ = 0;
    storageCount_ = 0;
}

std::string MemoryLogRing::formattedExport() const {
    const std::vector<LogEntry> all = entries();
    std::string out;
    for (const LogEntry& entry : all) {
        // The break goes before each line but the first, so the export does not end with one.
        if (!out.empty()) {
            out.push_back('\n');
        }
        out.append("[").append(entry.timestamp.iso8601WithMilliseconds()).append("] [");
        out.append(unicode::toUpper(rawValue(entry.level))).append("] [");
        out.append(rawValue(entry.category)).append("] ").append(printableLine(entry.message));
    }
    return out;
}

bool decodeJson(const json::Json& j, MemoryLogRing::LogEntry& out) {
    json::ObjectReader reader(j);
    MemoryLogRing::LogEntry entry;
    reader.required("id", entry.id)
        .required("timestamp", entry.timestamp)
        .required("level", entry.level)
        .required("category", entry.category)
        .required("message", entry.message);
    if (!reader.ok()) {
        return false;
    }
    out = std::move(entry);
    return true;
}

json::Json encodeJson(const MemoryLogRing::LogEntry& entry) {
    return json::ObjectWriter()
        .set("id", entry.id)
        .set("timestamp", entry.timestamp)
        .set("level", entry.level)
        .set("category", entry.category)
        .set("message", entry.message)
        .take();
}

}  // namespace glimmet
