#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/Clipboard.h"

namespace glimmet {

// What the owner of an X selection offers for one clipboard item, by target name: the item's own
// types, and its UTF-8 text under the text targets older clients ask for.
class X11SelectionContent {
  public:
    // The bytes of one target and the type they are sent as.
    struct Data {
        std::string type;
        const std::string* borrowed = nullptr;  // the item's own bytes
        std::string converted;                  // when they had to be converted
        std::string_view bytes() const {
            return borrowed != nullptr ? std::string_view(*borrowed) : converted;
        }
    };

    // `item` must outlive this.
    explicit X11SelectionContent(const ClipboardItem& item);

    // Every target offered besides TARGETS and TIMESTAMP, in the order offered.
    std::vector<std::string> targets() const;
    // Nothing for a target not offered.
    std::optional<Data> data(std::string_view target) const;

  private:
    const ClipboardItem& item_;
    const std::string* text_ = nullptr;
};

}  // namespace glimmet
