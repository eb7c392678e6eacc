#pragma once

#include <QLineEdit>
#include <QPainterPath>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/models/QuickPaletteViewModel.h"
#include "app/panels/EdgeKeptBackground.h"
#include "app/panels/PaletteColors.h"
#include "app/panels/PaletteListView.h"
#include "core/actions/ActionModifierState.h"

namespace glimmet {

// The selection line above the list: a quoted one-line preview and the text's statistics, or a
// hint when nothing (or only white space) is selected.
struct PaletteSelectionHeader {
    bool hasSelection = false;
    std::string preview;  // between curly quotes
    std::string summary;
    std::string hint;
    bool operator==(const PaletteSelectionHeader&) const = default;
};

struct PaletteKeyHint {
    std::string keys;
    std::string label;
    bool operator==(const PaletteKeyHint&) const = default;
};

// What fills the palette's window: the search field, the selection header, the rows (or the empty
// state) and the footer of key hints and the item count. It reads and writes the view model and
// reports a chosen row and the Escape chip through two closures.
class QuickPaletteRootView final : public QWidget {
    Q_OBJECT

  public:
    using SelectItem = std::function<void(const PaletteItem&, ActionModifierState)>;

    static constexpr int viewWidth = 564;
    static constexpr int viewHeight = 444;

    QuickPaletteRootView(QuickPaletteViewModel& model, SelectItem onSelectItem, std::function<void()> onClose,
                         QWidget* parent = nullptr);
    ~QuickPaletteRootView() override;

    void setDarkAppearance(bool dark);
    bool isDarkAppearance() const { return dark_; }
    // Without a compositor the panel casts no shadow and its window is cut to the panel.
    void setCompositing(bool compositing);
    bool isCompositing() const { return compositing_; }
    // The panel's rounded outline inside the shadow room, in the view's coordinates.
    static QPainterPath bodyShape();

    QLineEdit& searchField() { return searchField_; }
    QToolButton& clearButton() { return clearButton_; }
    PaletteListView& list() { return list_; }
    QRectF escapeChipRect() const;
    const PaletteSelectionHeader& header() const { return header_; }
    const QuickPaletteViewModel& model() const { return model_; }
    bool showsEmptyState() const { return model_.items().empty(); }
    // 1 presented, 0 at rest; animated when the model's flag changes.
    double presentationProgress() const { return progress_; }

    static PaletteSelectionHeader selectionHeader(const std::optional<SelectionContext>& context,
                                                  bool isChineseUI);
    static std::vector<PaletteKeyHint> footerHints(const std::optional<SelectionContext>& context,
                                                   bool isChineseUI);
    static std::string itemCountText(std::size_t count, bool isChineseUI);
    static std::string placeholderText(bool isChineseUI);
    // What an empty list means: with nothing typed, that nothing was selected.
    static std::string emptyStateText(bool isChineseUI, bool queryTyped);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    void syncQuery();
    void syncTexts();
    void applyColors();
    void layoutChildren();
    void present(bool presented);
    void paintPanelBackground(double dpr);

    QuickPaletteViewModel& model_;
    SelectItem onSelectItem_;
    std::function<void()> onClose_;
    bool dark_ = false;
    bool compositing_ = true;
    PaletteColors colors_;
    PaletteSelectionHeader header_;
    double progress_ = 0;
    EdgeKeptBackground background_;
    bool backgroundDark_ = false;
    bool backgroundComposited_ = true;
    QLineEdit searchField_;
    QToolButton clearButton_;
    PaletteListView list_;
};

}  // namespace glimmet
