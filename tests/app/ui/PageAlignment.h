// Where a page's cards draw, against its title: the edges a person sees line up.
#pragma once

#include <QWidget>
#include <string>
#include <vector>

#include "app/ui/GlimmetCard.h"

namespace glimmet::testing_support {

// The drawn left and right edges (inside their shadow room) of the page's outermost visible cards,
// in the page's coordinates, each with the card's name.
struct CardEdges {
    std::string name;
    int left = 0;
    int right = 0;
};

inline std::vector<CardEdges> outermostCardEdges(QWidget& page) {
    std::vector<CardEdges> edges;
    for (GlimmetCard* card : page.findChildren<GlimmetCard*>()) {
        if (!card->isVisibleTo(&page)) {
            continue;
        }
        bool nested = false;
        for (QWidget* up = card->parentWidget(); up != nullptr && up != &page; up = up->parentWidget()) {
            nested = nested || qobject_cast<GlimmetCard*>(up) != nullptr;
        }
        if (nested) {
            continue;
        }
        const QPoint origin = card->mapTo(&page, QPoint(0, 0));
        const int room = card->horizontalRoom();
        edges.push_back(
            {card->objectName().toStdString(), origin.x() + room, origin.x() + card->width() - room});
    }
    return edges;
}

inline int leftIn(QWidget& page, const QWidget& widget) {
    return widget.mapTo(&page, QPoint(0, 0)).x();
}

}  // namespace glimmet::testing_support
