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
struct AXElement {
    std::string service;
    std::string path;

    bool operator==(const AXElement&) const = default;
    bool operator<(const AXElement& other) const {
        return service != other.service ? service < other.service : path < other.path;
    }
};

struct AXRange {
    std::int64_t location = 0;
    std::int64_t length = 0;
    bool operator==(const AXRange&) const = default;
};

struct AXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const AXPoint&) const = default;
};

struct AXSize {
    double width = 0;
    double height = 0;
    bool operator==(const AXSize&) const = default;
};

// Screen rectangle with its origin at the top-left corner of the primary screen, y downwards, in
// logical pixels.
struct AXRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const AXRect&) const = default;
};

// A position range inside web content, as the toolkit hands it out; opaque to the reader.
struct AXTextMarkerRange {
    std::string token;
    bool operator==(const AXTextMarkerRange&) const = default;
};

using AXValue = std::variant<std::string, bool, std::int64_t, double, AXRange, AXPoint, AXSize, AXRect,
                             AXElement, std::vector<AXElement>, AXTextMarkerRange>;
// Attribute name -> value; an attribute that could not be read is simply missing.
using AXAttributes = std::map<std::string, AXValue>;
using AXTimeout = std::chrono::milliseconds;

// Reads and writes other programs' accessibility trees. Attribute names and roles use one fixed
// vocabulary ("AXRole", "AXSelectedText", "AXTextField", ...) that each backend translates. Every
// call carries its own time-out; an error, a time-out or a value of the wrong type is an absent
// answer, never an exception. Safe to call from the capture thread.
class AccessibilityPort {
  public:
    virtual ~AccessibilityPort() = default;

    // The application that holds the keyboard focus, as the desktop reports it.
    virtual std::optional<AXElement> focusedApplication(AXTimeout timeout) = 0;
    // The application element of a process; absent when the process exposes no tree.
    virtual std::optional<AXElement> applicationElement(std::int32_t pid, AXTimeout timeout) = 0;
    virtual std::optional<std::int32_t> processID(const AXElement& element, AXTimeout timeout) = 0;

    // Several attributes in one exchange where the backend can; the ones read are returned.
    virtual AXAttributes copyAttributes(const AXElement& element, const std::vector<std::string>& names,
                                        AXTimeout timeout) = 0;
    virtual std::optional<AXValue> attribute(const AXElement& element, const std::string& name,
                                             AXTimeout timeout) = 0;
    // "AXStringForRange", "AXBoundsForRange", "AXStringForTextMarkerRange", "AXBoundsForTextMarkerRange".
    virtual std::optional<AXValue> parameterizedAttribute(const AXElement& element, const std::string& name,
                                                          const AXValue& parameter, AXTimeout timeout) = 0;
    virtual bool isSettable(const AXElement& element, const std::string& name, AXTimeout timeout) = 0;
    // False when the write was refused or failed.
    virtual bool setAttribute(const AXElement& element, const std::string& name, const AXValue& value,
                              AXTimeout timeout) = 0;
    // The deepest element of `application` at a screen point (top-left origin, logical pixels).
    virtual std::optional<AXElement> elementAtPoint(const AXElement& application, double x, double y,
                                                    AXTimeout timeout) = 0;
};

}  // namespace glimmet
