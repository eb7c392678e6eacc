#pragma once

#include <QString>
#include <vector>

class QWidget;

namespace glimmet {

// Where the scroll areas inside a widget stand, to put a rebuilt copy of it at the same place: a
// page whose content is built anew keeps its position. Areas are told apart by object name, else
// by their order in the tree while the tree holds as many unnamed ones.
class ScrollPositions {
  public:
    static ScrollPositions of(const QWidget* root);

    bool isEmpty() const { return entries_.empty(); }
    // Scrolls the matching areas of `root` back, at once where their content is long enough, else
    // as it grows; the user's own scrolling ends the wait.
    void restoreIn(QWidget& root) const;

  private:
    struct Entry {
        QString key;
        int horizontal = 0;
        int vertical = 0;
    };
    std::vector<Entry> entries_;
    int unnamedAreas_ = 0;
};

}  // namespace glimmet
