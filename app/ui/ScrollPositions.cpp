/*
 * Records the scroll values of a widget tree and puts them back in a tree built to match. of() and
 * restoreIn() both take their keys from scrollAreas(), so an area is found again by the same key;
 * keepAt() then moves each bar, waiting where its range is still too short. Call of() while the
 * old tree exists; afterwards only keys and numbers are needed.
 */
#include "app/ui/ScrollPositions.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace glimmet {
namespace {

bool isUnnamedKey(const QString& key) {
    return key.startsWith(QLatin1Char('#'));
}

// Every scroll area of the tree, the root first, with the key that finds it again.
std::vector<std::pair<QString, QAbstractScrollArea*>> scrollAreas(const QWidget& root) {
    std::vector<QAbstractScrollArea*> areas;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(const_cast<QWidget*>(&root))) {
        areas.push_back(area);
    }
    for (QAbstractScrollArea* area : root.findChildren<QAbstractScrollArea*>()) {
        areas.push_back(area);
    }
    std::vector<std::pair<QString, QAbstractScrollArea*>> keyed;
    int unnamed = 0;
    for (QAbstractScrollArea* area : areas) {
        // Only unnamed areas use up a number: an area named "list" followed by two unnamed ones
        // gives "list", "#0" and "#1".
        keyed.emplace_back(
            area->objectName().isEmpty() ? QStringLiteral("#%1").arg(unnamed++) : area->objectName(), area);
    }
    return keyed;
}

// Holds the bar at `value` while its range grows to reach it; a step of the user's ends the hold.
void keepAt(QScrollBar& bar, int value) {
    if (value <= bar.minimum()) {
        return;
    }
    // With 900 wanted and a maximum of 400 the bar goes to 400 now; when the range reaches 1000 it
    // goes to 900 and the wait ends.
    bar.setValue(std::min(value, bar.maximum()));
    if (bar.maximum() >= value) {
        return;
    }
    // The connections do not exist yet when the lambdas are made, so these share handles that are
    // filled in afterwards. Whichever lambda ends the wait cuts both.
    auto growing = std::make_shared<QMetaObject::Connection>();
    auto user = std::make_shared<QMetaObject::Connection>();
    const auto release = [growing, user] {
        QObject::disconnect(*growing);
        QObject::disconnect(*user);
    };
    *growing =
        QObject::connect(&bar, &QScrollBar::rangeChanged, &bar, [&bar, value, release](int, int maximum) {
            // setValue() does not emit actionTriggered, so this move is not taken for a step of
            // the user's.
            bar.setValue(std::min(value, maximum));
            if (maximum >= value) {
                release();
            }
        });
    *user = QObject::connect(&bar, &QAbstractSlider::actionTriggered, &bar, [release](int) { release(); });
}

}  // namespace

ScrollPositions ScrollPositions::of(const QWidget* root) {
    ScrollPositions positions;
    if (root == nullptr) {
        return positions;
    }
    for (const auto& [key, area] : scrollAreas(*root)) {
        // Unnamed areas count even when they are not scrolled, because restoreIn() compares this
        // with the number of all unnamed areas.
        positions.unnamedAreas_ += isUnnamedKey(key) ? 1 : 0;
        const int horizontal = area->horizontalScrollBar()->value();
        const int vertical = area->verticalScrollBar()->value();
        if (horizontal > 0 || vertical > 0) {
            positions.entries_.push_back({key, horizontal, vertical});
        }
    }
    return positions;
}

void ScrollPositions::restoreIn(QWidget& root) const {
    if (entries_.empty()) {
        return;
    }
    const auto areas = scrollAreas(root);
    // Told apart by their order only while the order means the same areas.
    const bool sameUnnamed = std::count_if(areas.begin(), areas.end(), [](const auto& keyed) {
                                 return isUnnamedKey(keyed.first);
                             }) == unnamedAreas_;
    for (const auto& [key, area] : areas) {
        // Named areas are still restored when the number of unnamed ones differs.
        if (isUnnamedKey(key) && !sameUnnamed) {
            continue;
        }
        const auto entry =
            std::find_if(entries_.begin(), entries_.end(),
                         [&key = key](const Entry& candidate) { return candidate.key == key; });
        if (entry != entries_.end()) {
            keepAt(*area->horizontalScrollBar(), entry->horizontal);
            keepAt(*area->verticalScrollBar(), entry->vertical);
        }
    }
}

}  // namespace glimmet
