#pragma once

#include <QAbstractButton>
#include <QBoxLayout>
#include <QColor>
#include <QLabel>
#include <functional>
#include <memory>
#include <string_view>

#include "app/models/SurfaceColor.h"
#include "app/ui/GlimmetTheme.h"
#include "app/ui/SymbolIcons.h"

namespace glimmet {

// Building blocks of the main window, the tray popover and the overview page.

QColor surfaceColor(const GlimmetTheme& theme, SurfaceColor color);
// The same colour for text: the warning's amber as its readable ink.
QColor surfaceTextColor(const GlimmetTheme& theme, SurfaceColor color);

// Makes a widget and hands it to `layout`, which owns it from then on.
template <typename W, typename... Args>
W* addTo(QBoxLayout& layout, Args&&... args) {
    auto widget = std::make_unique<W>(std::forward<Args>(args)...);
    W* raw = widget.get();
    layout.addWidget(widget.release());
    return raw;
}

// A new box layout added to `layout` (which owns it), with no margins.
QBoxLayout* addRow(QBoxLayout& layout, int spacing);
QBoxLayout* addColumn(QBoxLayout& layout, int spacing);

// A text in the system (or monospaced) font at a size in points, one line unless `wraps`.
class SurfaceLabel final : public QLabel {
  public:
    SurfaceLabel(const QString& text, double points, QFont::Weight weight, QColor color,
                 bool monospaced = false, bool wraps = false);
    void setColor(const QColor& color);
};

// Holds a one-line label at its own font's line height: a fallback font (CJK) with a taller line
// would otherwise make a chip of such text taller than its neighbours.
void keepLineHeight(QLabel& label);

// A symbol of the compiled-in set at a size in points.
class SurfaceSymbol final : public QLabel {
  public:
    SurfaceSymbol(std::string_view name, double points, SymbolWeight weight, QColor color, int frame = 0);
};

// A rounded plate behind its children: a fill and an inner border.
class SurfacePlate : public QWidget {
  public:
    SurfacePlate(QColor fill, QColor border, double radius, double borderWidth = 1,
                 QWidget* parent = nullptr);
    // The plate's own layout: children go in here.
    QBoxLayout& layout() { return layout_; }
    void setColors(QColor fill, QColor border);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QBoxLayout layout_;
    QColor fill_;
    QColor border_;
    double radius_;
    double borderWidth_;
};

// A plain button whose whole rounded row is the hit area; its children draw the label and the
// row's fill follows hover and selection.
class SurfaceRowButton : public QAbstractButton {
  public:
    struct Look {
        QColor fill;
        QColor border;
    };
    using LookFor = std::function<Look(bool hovered)>;

    SurfaceRowButton(double radius, LookFor look, std::function<void()> action, QWidget* parent = nullptr);
    QBoxLayout& layout() { return layout_; }
    bool isHovered() const { return hovered_; }
    // Called after the hover flag changed, to recolour children.
    std::function<void(bool hovered)> onHoverChanged;
    QSize sizeHint() const override { return layout_.sizeHint(); }
    QSize minimumSizeHint() const override { return layout_.minimumSize(); }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // Children coloured when the button was made may have had no theme yet (built before the page
    // took them in): they are coloured again once the button is shown in its window.
    void showEvent(QShowEvent* event) override;

  private:
    QBoxLayout layout_;
    double radius_;
    LookFor look_;
    bool hovered_ = false;
};

// A view built anew from its model: changes are coalesced into one rebuild after the current
// event, so a control may change the model from inside its own click. The new body's scroll areas
// stand where the old one's stood.
class RebuildingView : public QWidget {
  public:
    explicit RebuildingView(QWidget* parent = nullptr);
    ~RebuildingView() override;
    void scheduleRebuild();
    // Rebuilds at once (tests, first show).
    void rebuildNow();
    QWidget* body() const { return body_.get(); }

  protected:
    virtual std::unique_ptr<QWidget> build() = 0;
    // After each rebuild, with the new body in place.
    virtual void rebuilt() {}
    void changeEvent(QEvent* event) override;

  private:
    QVBoxLayout layout_;
    std::unique_ptr<QWidget> body_;
    bool pending_ = false;
};

// Labels of the pages' sections: added under an object name (the tests find them by it), then
// given their look and text as the model and the theme change.

// A label, one line unless `wraps`.
QLabel* addNamedLabel(QBoxLayout& layout, const QString& objectName, bool wraps);
// A plain-text label as SurfaceLabel lays it out: a one-line label keeps its height.
QLabel* addPlainLabel(QBoxLayout& layout, const QString& objectName, bool wraps);
// A centred label for a symbol, `side` points square (0: sized by setLabelSymbol's caller).
QLabel* addSymbolLabel(QBoxLayout& layout, int side, const QString& objectName = QString());

// The text colour through the label's palette (as SurfaceLabel has it).
void setLabelColor(QLabel& label, const QColor& color);
// Font and colour, the colour through a style sheet of the label's own: a palette colour is lost
// under a container that has a style sheet, and the sheet is written anew on each theme change.
void setLabelLook(QLabel& label, const QFont& font, const QColor& color);
// In the system (or monospaced) font.
void setLabelLook(QLabel& label, double points, QFont::Weight weight, const QColor& color,
                  bool monospaced = false);
// A symbol of the compiled-in set at the label's pixel ratio; its name stays in the "symbol" property.
void setLabelSymbol(QLabel& label, std::string_view name, double points, SymbolWeight weight,
                    const QColor& color);

// `color` with its alpha set to `alpha` (0 to 1), whatever it was (withOpacity multiplies).
QColor colorWithAlpha(QColor color, double alpha);

// A colour as a style sheet writes it: rgba() with the alpha as 0–255.
QString styleSheetColor(const QColor& color);

}  // namespace glimmet
