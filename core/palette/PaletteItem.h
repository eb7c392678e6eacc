#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/actions/ActionDescriptor.h"
#include "core/actions/TextTransformKind.h"
#include "core/support/Enumeration.h"
#include "core/text/DetectedColor.h"

namespace glimmet {

// One entry of the command palette. A value, identified by `id` when the list is diffed.
struct PaletteItem {
    // The entry's group; it decides the ranking bonus.
    enum class Category { instant, contextual, action, ai, transform, search, custom };

    // What running the entry does.
    struct ExecutionPayload {
        // Runs the described action as if its capsule button had been clicked.
        struct action {
            ActionDescriptor descriptor;
            bool operator==(const action&) const = default;
        };
        struct textTransform {
            TextTransformKind kind = TextTransformKind::uppercase;
            bool operator==(const textTransform&) const = default;
        };
        // Copies `value`, or writes `replaceValue` over an editable selection when Option is held.
        struct copyValue {
            std::string value;
            std::optional<std::string> replaceValue;
            bool operator==(const copyValue&) const = default;
        };
        struct showColor {
            DetectedColor color;
            bool operator==(const showColor&) const = default;
        };
        struct textStats {
            bool operator==(const textStats&) const = default;
        };

        std::variant<action, textTransform, copyValue, showColor, textStats> value;

        template <typename Case>
        bool is() const {
            return std::holds_alternative<Case>(value);
        }
        template <typename Case>
        const Case* as() const {
            return std::get_if<Case>(&value);
        }

        bool operator==(const ExecutionPayload&) const = default;
    };

    std::string id;
    Category category = Category::action;
    std::string title;
    std::string subtitle;
    std::string systemImage;
    std::optional<std::string> badgeText;
    // Shown instead of the icon.
    std::optional<DetectedColor> swatchColor;
    // Running the entry may write its result over the selection.
    bool canReplaceOriginal = false;
    ExecutionPayload execution;
    // Blank-separated extra words the fuzzy score matches.
    std::string searchKeywords;

    bool operator==(const PaletteItem&) const = default;
};

template <>
struct EnumCases<PaletteItem::Category> {
    static constexpr std::array values{
        PaletteItem::Category::instant, PaletteItem::Category::contextual, PaletteItem::Category::action,
        PaletteItem::Category::ai,      PaletteItem::Category::transform,  PaletteItem::Category::search,
        PaletteItem::Category::custom,
    };
    static constexpr std::array<std::string_view, values.size()> names{
        "instant", "contextual", "action", "ai", "transform", "search", "custom"};
};

}  // namespace glimmet
