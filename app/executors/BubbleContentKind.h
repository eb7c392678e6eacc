#pragma once

#include <array>
#include <string_view>

#include "core/support/Enumeration.h"

namespace glimmet {

// Which body the result bubble renders, and which size row it uses.
enum class BubbleContentKind {
    translation,
    polish,
    aiAnswer,
    dictionary,
    colorSwatch,
    qrCode,
    textTransform,
    info,
};

template <>
struct EnumCases<BubbleContentKind> {
    static constexpr std::array values{
        BubbleContentKind::translation,   BubbleContentKind::polish,      BubbleContentKind::aiAnswer,
        BubbleContentKind::dictionary,    BubbleContentKind::colorSwatch, BubbleContentKind::qrCode,
        BubbleContentKind::textTransform, BubbleContentKind::info,
    };
};

std::string_view rawValue(BubbleContentKind kind);

}  // namespace glimmet
