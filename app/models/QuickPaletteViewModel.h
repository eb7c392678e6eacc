#pragma once

#include <QObject>
#include <optional>
#include <string>
#include <vector>

#include "core/actions/ActionAvailability.h"
#include "core/config/AppConfig.h"
#include "core/palette/PaletteItem.h"
#include "core/text/PathMatcher.h"
#include "core/text/SelectionContext.h"

namespace glimmet {

// The command palette's state: the typed query, the list built for it, the highlighted row and
// what the list is built from. Main thread only; every assignment of the query rebuilds the list
// synchronously, even when the text did not change, so reopening with an empty query shows the
// candidates again.
class QuickPaletteViewModel final : public QObject {
    Q_OBJECT

  public:
    // `homeDirectory` and `fileExists` go to the analysis of the typed query.
    QuickPaletteViewModel(std::string homeDirectory, PathMatcher::FileExists fileExists);
    ~QuickPaletteViewModel() override;

    const std::string& query() const { return query_; }
    const std::vector<PaletteItem>& items() const { return items_; }
    int selectedIndex() const { return selectedIndex_; }
    const std::optional<SelectionContext>& selectionContext() const { return selectionContext_; }
    bool isChineseUI() const { return isChineseUI_; }
    bool isPresented() const { return isPresented_; }
    const AppConfig& currentConfig() const { return currentConfig_; }
    // The entry waiting for its second Enter or click (a dangerous command), if any.
    const std::optional<std::string>& confirmingItemID() const { return confirmingItemID_; }

    void setQuery(std::string query);
    void setSelectedIndex(int index);
    void setPresented(bool presented);
    void setConfirmingItemID(std::optional<std::string> id);

    // Prepares a showing: the inputs, then an empty query (the candidates in built order).
    void reset(const std::optional<SelectionContext>& context, const AppConfig& config, bool isChineseUI);
    // Another selection for the list shown: built again for it, the query and the highlighted row
    // kept where the new list allows.
    void setSelectionContext(const std::optional<SelectionContext>& context);
    // The actions this session can run; the next list leaves out the others.
    void setActionAvailability(const ActionAvailability& availability) { availability_ = availability; }
    const ActionAvailability& actionAvailability() const { return availability_; }
    void rebuildItems();
    // Moves the highlight by `delta` rows, wrapping at both ends; nothing for an empty list.
    void moveSelection(int delta);
    std::optional<PaletteItem> selectedItem() const;
    // Back to rest after the palette closed; the configuration and the language stay.
    void resetAfterClose();

  signals:
    void queryChanged();
    void itemsChanged();
    void selectedIndexChanged();
    void selectionContextChanged();
    void presentedChanged();
    void confirmingChanged();

  private:
    const std::string homeDirectory_;
    const PathMatcher::FileExists fileExists_;
    std::string query_;
    std::vector<PaletteItem> items_;
    int selectedIndex_ = 0;
    std::optional<SelectionContext> selectionContext_;
    bool isChineseUI_ = true;
    bool isPresented_ = false;
    std::optional<std::string> confirmingItemID_;
    AppConfig currentConfig_ = AppConfig::defaultConfig();
    ActionAvailability availability_;
};

}  // namespace glimmet
