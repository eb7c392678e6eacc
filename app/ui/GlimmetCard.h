#pragma once

#include <QVBoxLayout>
#include <QWidget>
#include <memory>

namespace glimmet {

// A surface-filled rounded container for a page's content, outlined in the accent with a soft
// accent shadow when selected. The content fills the card's width inside `padding`. The widget
// keeps 8 px around the drawn card for that shadow, so neighbours never clip it; a card that is
// never selected may give that room up.
class GlimmetCard final : public QWidget {
    Q_OBJECT

  public:
    // The room kept around the drawn card for the selected card's shadow.
    static constexpr int shadowRoom = 8;

    GlimmetCard(bool selected, double padding, double cornerRadius, QWidget* parent = nullptr);
    ~GlimmetCard() override;

    // The card keeps the content and lays it out; a previous content is destroyed.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return content_.get(); }
    // A fresh content holding a column without margins, `spacing` apart; the column, to fill.
    QVBoxLayout& setColumnContent(int spacing);

    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // A card that is never selected casts no shadow: it may keep less room above and below, so
    // cards stacked in a column stand as far apart as the column says.
    void setVerticalRoom(int room);
    int verticalRoom() const { return verticalRoom_; }
    // Likewise at its sides, so its drawn edge lines up with the page items above and below it.
    void setHorizontalRoom(int room);
    int horizontalRoom() const { return horizontalRoom_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void applyRoom();

    bool selected_;
    double cornerRadius_;
    int inset_;
    int horizontalRoom_;
    int verticalRoom_;
    QVBoxLayout layout_;
    std::unique_ptr<QWidget> content_;
};

}  // namespace glimmet
