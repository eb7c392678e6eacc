#pragma once

#include <QVBoxLayout>

namespace glimmet {

// A column that measures its height for no more than its widget's widest: a box layout asks each
// of its items for its height at the whole width it has, also an item whose widget is narrower
// (fixed narrower), whose text then wraps into fewer lines there than where it is placed.
class BoundedColumnLayout final : public QVBoxLayout {
  public:
    using QVBoxLayout::QVBoxLayout;

    int heightForWidth(int width) const override;
};

}  // namespace glimmet
