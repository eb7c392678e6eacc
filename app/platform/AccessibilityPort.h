#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace glimmet {

// An element of another program's accessibility tree: the bus name of its application and its
// object path. Two handles are the same element when both parts are equal.
struct AtSpiElement {
    std::string service;
    std::string path;

    bool operator==(const AtSpiElement&) const = default;
    bool operator<(const AtSpiElement& other) const {
        return service != other.service ? service < other.service : path < other.path;
    }
};

struct AtSpiRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AtSpiRange&) const = default;
};

struct AtSpiPoint {
    double x = 0;
    double y = 0;
    bool operator==(const AtSpiPoint&) const = default;
};

struct AtSpiSize {
    double width = 0;
    double height = 0;
    bool operator==(const AtSpiSize&) const = default;
};

// Screen rectangle with its origin at the top-left corner of the primary screen, y downwards, in
// logical pixels.
struct AtSpiRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const AtSpiRect&) const = default;
};

// A position range inside web content, as the toolkit hands it out; opaque to the reader.
struct AtSpiTextMarkerRange {
    std::string token;
    bool operator==(const AtSpiTextMarkerRange&) const = default;
};

using AtSpiValue = std::variant<std::string, bool, std::int64_t, double, AtSpiRange, AtSpiPoint, AtSpiSize,
                                AtSpiRect, AtSpiElement, std::vector<AtSpiElement>, AtSpiTextMarkerRange>;
// Attribute name -> value; an attribute that could not be read is simply missing.
using AtSpiAttributes = std::map<std::string, AtSpiValue>;
using AtSpiTimeout = std::chrono::milliseconds;

// Whether a process is on the bus. `unknown`: the bus or its registry did not answer in time or
// answered with an error, so the process may well be there.
struct AtSpiApplicationLookup {
    enum class Presence { found, absent, unknown };
    Presence presence = Presence::unknown;
    // Only when found.
    std::optional<AtSpiElement> element;
    bool operator==(const AtSpiApplicationLookup&) const = default;
};

// Reads and writes other programs' accessibility trees. Attribute names and roles use one fixed
// vocabulary ("role", "selectedText", "textField", ...) that each backend translates; a backend may
// also answer "parentRole" and "parentSubrole" (the parent's role, read in the same read) and
// "selectedTextBounds" (the bounds of the words "selectedText" gave, asked with them). A table's
// "cell" is "editable" when the program lets its words change, though the bus may not write them.
// Every call carries its own time-out; an error, a time-out or a value of the wrong type is an
// absent answer, never an exception. Safe to call from the capture thread.
class AccessibilityPort {
  public:
    virtual ~AccessibilityPort() = default;

    // The application that holds the keyboard focus, as the desktop reports it.
    virtual std::optional<AtSpiElement> focusedApplication(AtSpiTimeout timeout) = 0;
    // The application element of a process, or why there is none: the bus does not know the
    // process, or it could not tell.
    virtual AtSpiApplicationLookup findApplication(std::int32_t pid, AtSpiTimeout timeout) = 0;
    // The application element of a process; none when the process exposes no tree or the bus
    // could not tell.
    std::optional<AtSpiElement> applicationElement(std::int32_t pid, AtSpiTimeout timeout) {
        return findApplication(pid, timeout).element;
    }
    virtual std::optional<std::int32_t> processID(const AtSpiElement& element, AtSpiTimeout timeout) = 0;

    // Several attributes in one exchange where the backend can; the ones read are returned.
    virtual AtSpiAttributes copyAttributes(const AtSpiElement& element, const std::vector<std::string>& names,
                                           AtSpiTimeout timeout) = 0;
    virtual std::optional<AtSpiValue> attribute(const AtSpiElement& element, const std::string& name,
                                                AtSpiTimeout timeout) = 0;
    // "stringForRange", "boundsForRange", "stringForTextMarkerRange", "boundsForTextMarkerRange".
    virtual std::optional<AtSpiValue> parameterizedAttribute(const AtSpiElement& element,
                                                             const std::string& name,
                                                             const AtSpiValue& parameter,
                                                             AtSpiTimeout timeout) = 0;
    // The words of a text range and their bounds on screen, as "stringForRange" and
    // "boundsForRange" give them; the bounds are asked only where words came. A backend may ask
    // for both in one exchange, the words still only once the element is known to hold no password.
    struct TextAndBounds {
        std::optional<AtSpiValue> text;
        std::optional<AtSpiValue> bounds;
    };
    virtual TextAndBounds textAndBounds(const AtSpiElement& element, const AtSpiValue& range,
                                        AtSpiTimeout timeout) {
        TextAndBounds found{parameterizedAttribute(element, "stringForRange", range, timeout), std::nullopt};
        if (found.text) {
            found.bounds = parameterizedAttribute(element, "boundsForRange", range, timeout);
        }
        return found;
    }
    // Whether the program behind `element` tells a hidden entry by its role and gives only mask
    // characters for its words (GTK 3 does both, GTK 4 neither): its clipboard need not be asked
    // whether a field hides its text. False where the backend has not learnt it.
    virtual bool masksHiddenFields(const AtSpiElement& /*element*/) { return false; }
    virtual bool isSettable(const AtSpiElement& element, const std::string& name, AtSpiTimeout timeout) = 0;
    // False when the write was refused or failed.
    virtual bool setAttribute(const AtSpiElement& element, const std::string& name, const AtSpiValue& value,
                              AtSpiTimeout timeout) = 0;
    // The deepest element of `application` at a screen point (top-left origin, logical pixels).
    virtual std::optional<AtSpiElement> elementAtPoint(const AtSpiElement& application, double x, double y,
                                                       AtSpiTimeout timeout) = 0;
    // The element at a point with the attributes `names` read from it, as elementAtPoint and
    // copyAttributes give them; a backend may ask for both in fewer exchanges. The attributes are
    // read only of an element of the application's own connection: another's is not asked before
    // the caller knows whose it is.
    struct ElementAndAttributes {
        AtSpiElement element;
        std::optional<AtSpiAttributes> attributes;
    };
    virtual std::optional<ElementAndAttributes> describeElementAtPoint(const AtSpiElement& application,
                                                                       double x, double y,
                                                                       const std::vector<std::string>& names,
                                                                       AtSpiTimeout timeout) {
        auto element = elementAtPoint(application, x, y, timeout);
        if (!element) {
            return std::nullopt;
        }
        if (element->service != application.service) {
            return ElementAndAttributes{std::move(*element), std::nullopt};
        }
        auto attributes = copyAttributes(*element, names, timeout);
        return ElementAndAttributes{std::move(*element), std::move(attributes)};
    }
};

}  // namespace glimmet
