#pragma once

#include <utility>
#include <vector>

#include "app/platform/Clipboard.h"

namespace glimmet {

// A reading of content this process already holds (what it wrote itself, what its own windows
// copied): nothing to wait for and no limit to run into.
class InProcessClipboardReading final : public ClipboardReading {
  public:
    explicit InProcessClipboardReading(std::vector<ClipboardItem> items) : items_(std::move(items)) {}

    std::optional<std::vector<std::vector<std::string>>> itemTypes() override {
        std::vector<std::vector<std::string>> types;
        for (const auto& item : items_) {
            std::vector<std::string> names;
            for (const auto& [type, bytes] : item) {
                names.push_back(type);
            }
            types.push_back(std::move(names));
        }
        return types;
    }

    ClipboardDataRead data(std::size_t item, const std::string& type) override {
        if (item >= items_.size()) {
            return {};
        }
        for (const auto& [name, bytes] : items_[item]) {
            if (name == type) {
                return ClipboardDataRead{bytes, false};
            }
        }
        return {};
    }

    std::optional<ClipboardReadLimit> exceeded() const override { return std::nullopt; }

  private:
    const std::vector<ClipboardItem> items_;
};

}  // namespace glimmet
