/*
 * Holds the palette's inputs and rebuilds its list from them through ActionPaletteEngine. Query
 * and selection changes both end in rebuildItems, which also withdraws a pending confirmation and
 * pulls the highlight back into range. Setters for plain state emit only on a real change, so
 * views can bind to them without loops.
 */
#include "app/models/QuickPaletteViewModel.h"

#include <algorithm>
#include <utility>

#include "core/palette/ActionPaletteEngine.h"

namespace glimmet {

QuickPaletteViewModel::QuickPaletteViewModel(std::string homeDirectory, PathMatcher::FileExists fileExists)
    : homeDirectory_(std::move(homeDirectory)), fileExists_(std::move(fileExists)) {}

QuickPaletteViewModel::~QuickPaletteViewModel() = default;

void QuickPaletteViewModel::setQuery(std::string query) {
    const bool changed = query != query_;
    query_ = std::move(query);
    if (changed) {
        // Listeners run before the rebuild, so they see the new query with the old items.
        emit queryChanged();
    }
    // Always: an unchanged empty query after a close must still bring the candidates back.
    rebuildItems();
}

void QuickPaletteViewModel::setSelectedIndex(int index) {
    if (index != selectedIndex_) {
        selectedIndex_ = index;
        emit selectedIndexChanged();
    }
}

void QuickPaletteViewModel::setPresented(bool presented) {
    if (presented != isPresented_) {
        isPresented_ = presented;
        emit presentedChanged();
    }
}

void QuickPaletteViewModel::setConfirmingItemID(std::optional<std::string> id) {
    if (id != confirmingItemID_) {
        confirmingItemID_ = std::move(id);
        emit confirmingChanged();
    }
}

void QuickPaletteViewModel::reset(const std::optional<SelectionContext>& context, const AppConfig& config,
                                  bool isChineseUI) {
    selectionContext_ = context;
    currentConfig_ = config;
    isChineseUI_ = isChineseUI;
    emit selectionContextChanged();
    // Comes last because it rebuilds the list from the context, configuration and language set
    // above.
    setQuery("");
}

void QuickPaletteViewModel::setSelectionContext(const std::optional<SelectionContext>& context) {
    selectionContext_ = context;
    emit selectionContextChanged();
    rebuildItems();
}

void QuickPaletteViewModel::rebuildItems() {
    items_ = ActionPaletteEngine::buildItems(query_, selectionContext_, currentConfig_, isChineseUI_,
                                             homeDirectory_, fileExists_, availability_);
    // A new list asks again.
    setConfirmingItemID(std::nullopt);
    emit itemsChanged();
    const int count = static_cast<int>(items_.size());
    // Clamped after itemsChanged, so a listener there may still see the old index. With index 7
    // and 3 new items it becomes 2.
    setSelectedIndex(count == 0 ? 0 : std::clamp(selectedIndex_, 0, count - 1));
}

void QuickPaletteViewModel::moveSelection(int delta) {
    const int count = static_cast<int>(items_.size());
    if (count == 0) {
        return;
    }
    // The remainder of a negative step stays negative in C++: lift it into range first.
    const int step = delta % count;
    // With 5 rows and row 0 highlighted, a delta of -7 gives step -2, then (0 - 2 + 5) % 5 = 3.
    setSelectedIndex((selectedIndex_ + step + count) % count);
}

std::optional<PaletteItem> QuickPaletteViewModel::selectedItem() const {
    // setSelectedIndex accepts any number, so the range is checked here; an empty list gives no
    // item.
    if (selectedIndex_ >= 0 && selectedIndex_ < static_cast<int>(items_.size())) {
        return items_[static_cast<std::size_t>(selectedIndex_)];
    }
    return std::nullopt;
}

void QuickPaletteViewModel::resetAfterClose() {
    setPresented(false);
    setQuery("");
    // Must follow setQuery, whose rebuild has just filled the list again.
    items_.clear();
    setConfirmingItemID(std::nullopt);
    emit itemsChanged();
    setSelectedIndex(0);
    // Reset directly, since setSelectionContext would rebuild the list that was just emptied.
    selectionContext_.reset();
    emit selectionContextChanged();
}

}  // namespace glimmet
