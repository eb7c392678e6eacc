/*
 * Mirrors a set of sibling windows as a list ordered bottom to top and works out which one lies
 * under a point. The methods that change it return false, leaving the list untouched, when a
 * change does not fit what it holds. Point queries share one walk from the top down. Pointers
 * handed out point into the list, so they last only until its next change.
 */
#include "app/platform/linux/WindowStack.h"

#include <algorithm>

namespace glimmet {

WindowStack::WindowStack(std::vector<Child> bottomToTop) : children_(std::move(bottomToTop)) {}

std::vector<WindowStack::Child>::iterator WindowStack::position(unsigned long id) {
    return std::find_if(children_.begin(), children_.end(),
                        [id](const Child& child) { return child.id == id; });
}

bool WindowStack::update(unsigned long id, const std::function<void(Child&)>& change) {
    const auto found = position(id);
    if (found == children_.end()) {
        return false;
    }
    change(*found);
    return true;
}

const WindowStack::Child* WindowStack::find(unsigned long id) const {
    const auto found =
        std::find_if(children_.begin(), children_.end(), [id](const Child& child) { return child.id == id; });
    return found != children_.end() ? &*found : nullptr;
}

bool WindowStack::created(const Child& child) {
    if (position(child.id) != children_.end()) {
        return false;
    }
    Child added = child;
    // Whatever the caller passed, a new child starts hidden until shown() says otherwise.
    added.mapped = false;
    children_.push_back(added);
    return true;
}

bool WindowStack::destroyed(unsigned long id) {
    const auto found = position(id);
    if (found == children_.end()) {
        return false;
    }
    children_.erase(found);
    return true;
}

bool WindowStack::shown(unsigned long id, bool mapped) {
    return update(id, [mapped](Child& child) { child.mapped = mapped; });
}

// `above` is the sibling the child ends up directly on top of, 0 meaning the bottom of the stack.
// With A, B, C from bottom to top, configuring A above C gives B, C, A.
bool WindowStack::configured(unsigned long id, int x, int y, int width, int height, int border,
                             unsigned long above) {
    auto found = position(id);
    // Checked before anything is erased: a missing sibling would otherwise lose the child and put
    // the insertion past the end.
    if (found == children_.end() || above == id || (above != 0 && position(above) == children_.end())) {
        return false;
    }
    Child child = *found;
    child.x = x;
    child.y = y;
    child.width = width;
    child.height = height;
    child.border = border;
    children_.erase(found);
    if (above == 0) {
        children_.insert(children_.begin(), child);
        return true;
    }
    // Looked up afresh, since the erase shifted the elements and invalidated earlier iterators.
    children_.insert(position(above) + 1, child);
    return true;
}

bool WindowStack::moved(unsigned long id, int x, int y) {
    return update(id, [x, y](Child& child) {
        child.x = x;
        child.y = y;
    });
}

bool WindowStack::placed(unsigned long id, bool onTop) {
    const auto found = position(id);
    if (found == children_.end()) {
        return false;
    }
    const Child child = *found;
    children_.erase(found);
    children_.insert(onTop ? children_.end() : children_.begin(), child);
    return true;
}

bool WindowStack::reshaped(unsigned long id, Shape shape) {
    return update(id, [shape](Child& child) { child.shape = shape; });
}

const WindowStack::Child* WindowStack::firstAt(int x, int y) const {
    for (auto child = children_.rbegin(); child != children_.rend(); ++child) {
        // The border lies outside width and height on both sides: with x 10, width 100 and border
        // 2, columns 10 to 113 count.
        const bool holds = child->mapped && x >= child->x &&
                           x < child->x + child->width + 2 * child->border && y >= child->y &&
                           y < child->y + child->height + 2 * child->border;
        // A child that takes no input lets the point fall through to those beneath; one of unknown
        // shape ends the search.
        if (holds && child->shape != Shape::noInput) {
            return &*child;
        }
    }
    return nullptr;
}

// Gives 0 when no child holds the point, and none when the first candidate's shape is unknown;
// unsureAt() then names that child, and reshaped() can settle it.
std::optional<unsigned long> WindowStack::childAt(int x, int y) const {
    const Child* first = firstAt(x, y);
    if (first == nullptr) {
        return 0UL;
    }
    if (first->shape == Shape::unknown) {
        return std::nullopt;
    }
    return first->id;
}

const WindowStack::Child* WindowStack::unsureAt(int x, int y) const {
    const Child* first = firstAt(x, y);
    return first != nullptr && first->shape == Shape::unknown ? first : nullptr;
}

}  // namespace glimmet
