#pragma once

#include <QComboBox>
#include <functional>
#include <string>
#include <vector>

#include "app/ui/GlimmetTheme.h"

namespace glimmet {

// The menu picker of an option drawer: one entry per choice, each tagged with what choosing it
// stores. Choosing the selected entry again does nothing.
class DrawerMenuPicker final : public QComboBox {
  public:
    struct Entry {
        QString title;
        std::string tag;
    };

    DrawerMenuPicker(const GlimmetTheme& theme, std::vector<Entry> entries, const std::string& selectedTag,
                     int minimumWidth, int maximumWidth, std::function<void(const std::string&)> onChoose);

    const std::string& selectedTag() const { return selected_; }
    std::string tagAt(int index) const { return entries_.at(static_cast<std::size_t>(index)).tag; }
    // What a person choosing the entry at `index` does.
    void choose(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<Entry> entries_;
    std::string selected_;
    QColor chevron_;
    std::function<void(const std::string&)> onChoose_;
};

}  // namespace glimmet
