/*
 * Fills a combo box from titled entries and reports the tag, not the index, of a newly chosen one.
 * The constructor copies the titles into the box and marks the starting entry; after that a choice
 * runs from Qt's signal through choose() to the callback. The style sheet hides the native arrow,
 * and the paint handler draws a chevron in its place.
 */
#include "app/pages/DrawerMenuPicker.h"

#include <QAbstractItemView>
#include <QPainter>
#include <algorithm>

#include "app/ui/ComboBoxChevron.h"
#include "app/ui/GlimmetFonts.h"

namespace glimmet {

DrawerMenuPicker::DrawerMenuPicker(const GlimmetTheme& theme, std::vector<Entry> entries,
                                   const std::string& selectedTag, int minimumWidth, int maximumWidth,
                                   std::function<void(const std::string&)> onChoose)
    : entries_(std::move(entries)),
      selected_(selectedTag),
      chevron_(theme.muted()),
      onChoose_(std::move(onChoose)) {
    setFont(glimmetSystemFont(12));
    setMinimumWidth(minimumWidth);
    setMaximumWidth(maximumWidth);
    setSizeAdjustPolicy(QComboBox::AdjustToContents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(
        QStringLiteral("QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: 7px;"
                       " padding: 3px 22px 3px 9px; min-height: 20px; }"
                       "QComboBox::drop-down { border: none; width: 20px; }"
                       "QComboBox::down-arrow { image: none; }"
                       "QComboBox QAbstractItemView { background: %1; color: %2; border: 1px solid %3;"
                       " selection-background-color: %4; selection-color: %5; outline: none; }")
            .arg(theme.surface().name(QColor::HexArgb), theme.inkStrong().name(QColor::HexArgb),
                 theme.line().name(QColor::HexArgb), theme.tint().name(QColor::HexArgb),
                 theme.tealInk().name(QColor::HexArgb)));
    // Titles go in by the order of entries_, so an index of the box is also an index into
    // entries_; choose() and tagAt() rely on that.
    for (const Entry& entry : entries_) {
        addItem(entry.title);
    }
    const auto found = std::ranges::find(entries_, selected_, &Entry::tag);
    // A tag that no entry has gives -1, so the box shows nothing selected, and whichever entry is
    // chosen first then counts as a change.
    setCurrentIndex(found == entries_.end() ? -1 : static_cast<int>(found - entries_.begin()));
    // Qt sends activated only for a person's choice, so setting the index above reports nothing.
    connect(this, &QComboBox::activated, this, [this](int index) { choose(index); });
}

void DrawerMenuPicker::choose(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) {
        return;
    }
    const std::string tag = entries_[static_cast<std::size_t>(index)].tag;
    if (tag == selected_) {
        return;
    }
    // Stored before the callback runs, so a callback that asks for selectedTag() gets the new tag.
    selected_ = tag;
    if (onChoose_) {
        onChoose_(tag);
    }
}

void DrawerMenuPicker::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    QPainter painter(this);
    paintComboBoxChevron(painter, *this, chevron_);
}

}  // namespace glimmet
