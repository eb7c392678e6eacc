/*
 * Serves the layout constants of each capsule density from one compile-time table, so both metric
 * structs for a given size come from the same row.
 */
#include "app/panels/CapsuleSizeMetrics.h"

#include <array>

namespace glimmet {
namespace {

struct CapsuleSizeRow {
    CapsuleSizeMetrics metrics;
    CapsuleAIMarkMetrics aiMark;
};

// One row per CapsuleSize, in case order: compact, standard, large.
constexpr std::array<CapsuleSizeRow, 3> capsuleSizeRows{{
    {{11.5, 11, 12.5, 8.5, 6, 26, 23, 4.5, 4, 8, 4.5, 3, 13, 11}, {4.5, 7.5, 9, 15.5}},
    {{12.5, 12, 13.5, 11, 7.5, 30, 27, 6, 5, 9.5, 6, 4, 15, 12.5}, {5, 8.5, 10, 17}},
    {{13.5, 13.5, 15, 13.5, 9, 34, 31, 7.5, 6, 11, 7, 5, 17, 14}, {5.5, 9.5, 11, 19}},
}};

const CapsuleSizeRow& capsuleSizeRow(CapsuleSize size) {
    // The enum's value is the index and nothing checks its range, so a new CapsuleSize case needs
    // a row here too.
    return capsuleSizeRows[static_cast<std::size_t>(size)];
}

}  // namespace

CapsuleSizeMetrics CapsuleSizeMetrics::of(CapsuleSize size) {
    return capsuleSizeRow(size).metrics;
}

CapsuleAIMarkMetrics CapsuleAIMarkMetrics::of(CapsuleSize size) {
    return capsuleSizeRow(size).aiMark;
}

}  // namespace glimmet
