#pragma once

#include <functional>
#include <optional>
#include <vector>

namespace glimmet {

// The children of one X window as its notices told them: their stacking order, boxes and whether
// they are shown, so that the child under a point is known without asking the server. It answers
// only where it is sure: a child whose shape is not known to be its plain box is at a point only
// if the server says so.
class WindowStack {
  public:
    enum class Shape {
        plain,    // its whole box, border included, takes the pointer
        noInput,  // an empty input shape: the pointer goes through
        unknown,
    };
    struct Child {
        unsigned long id = 0;
        // The outer corner of its border, from the parent's inside corner; its own children are
        // placed from its inside corner, `border` further in.
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        int border = 0;
        bool mapped = false;
        Shape shape = Shape::unknown;
    };

    WindowStack() = default;
    explicit WindowStack(std::vector<Child> bottomToTop);

    // Each change returns false when the record cannot follow it (a window it does not know): the
    // owner drops the record then.
    // A new window goes on top, not shown.
    bool created(const Child& child);
    bool destroyed(unsigned long id);
    bool shown(unsigned long id, bool mapped);
    // `above`: the sibling it now sits just above, 0 for the bottom.
    bool configured(unsigned long id, int x, int y, int width, int height, int border, unsigned long above);
    bool moved(unsigned long id, int x, int y);
    bool placed(unsigned long id, bool onTop);
    bool reshaped(unsigned long id, Shape shape);

    // The topmost shown child whose box holds the point, as the server's pointer finds it: 0 for
    // none; no answer where a child whose shape is not plain holds the point above any answer.
    std::optional<unsigned long> childAt(int x, int y) const;
    // The child that leaves the point without an answer.
    const Child* unsureAt(int x, int y) const;
    const Child* find(unsigned long id) const;
    std::size_t size() const { return children_.size(); }

  private:
    std::vector<Child>::iterator position(unsigned long id);
    bool update(unsigned long id, const std::function<void(Child&)>& change);
    // The topmost shown child that takes the pointer at the point or whose shape is not known.
    const Child* firstAt(int x, int y) const;

    std::vector<Child> children_;  // bottom to top
};

}  // namespace glimmet
