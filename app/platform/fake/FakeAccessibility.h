#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/platform/AccessibilityPort.h"

namespace glimmet {

// A scripted accessibility tree. Elements are added with their attributes; relations
// ("AXParent", "AXChildren", "AXFocusedUIElement", ...) are attributes like any other. Any element
// can be made silent (every call on it answers nothing, as after a time-out), and every call is
// counted and its time-out recorded.
class FakeAccessibility final : public AccessibilityPort {
  public:
    using Parameterized = std::function<std::optional<AXValue>(const AXValue&)>;

    struct Node {
        std::int32_t pid = 0;
        AXAttributes attributes;
        std::set<std::string> settable;
        std::map<std::string, Parameterized> parameterized;
        // Application elements: what lies under a point, first match wins.
        std::vector<std::pair<AXRect, AXElement>> hitRegions;
        bool silent = false;
        bool refusesWrites = false;
    };

    // A new element of process `pid`; `id` must be unique.
    AXElement add(const std::string& id, std::int32_t pid, AXAttributes attributes = {});
    // An element that is the application element of `pid`.
    AXElement addApplication(std::int32_t pid, AXAttributes attributes = {});
    Node& node(const AXElement& element);
    // Sets parent and children both ways.
    void adopt(const AXElement& parent, const std::vector<AXElement>& children);

    std::optional<AXElement> focusedApp;
    // Called on every write that is not refused, after the attribute was stored; tests use it to
    // play the application's reaction.
    std::function<void(const AXElement&, const std::string&, const AXValue&)> onWrite;
    // Called at the start of every call (to move a virtual clock, for instance).
    std::function<void()> onCall;

    std::optional<AXElement> focusedApplication(AXTimeout timeout) override;
    std::optional<AXElement> applicationElement(std::int32_t pid, AXTimeout timeout) override;
    std::optional<std::int32_t> processID(const AXElement& element, AXTimeout timeout) override;
    AXAttributes copyAttributes(const AXElement& element, const std::vector<std::string>& names,
                                AXTimeout timeout) override;
    std::optional<AXValue> attribute(const AXElement& element, const std::string& name,
                                     AXTimeout timeout) override;
    std::optional<AXValue> parameterizedAttribute(const AXElement& element, const std::string& name,
                                                  const AXValue& parameter, AXTimeout timeout) override;
    bool isSettable(const AXElement& element, const std::string& name, AXTimeout timeout) override;
    bool setAttribute(const AXElement& element, const std::string& name, const AXValue& value,
                      AXTimeout timeout) override;
    std::optional<AXElement> elementAtPoint(const AXElement& application, double x, double y,
                                            AXTimeout timeout) override;

    // Calls by operation name ("copyAttributes", "attribute", ...) and calls on one element.
    int calls(const std::string& operation) const;
    int callsOn(const AXElement& element) const;
    int totalCalls() const;
    // Every time-out given, in call order, with the element it was given for.
    std::vector<std::pair<AXElement, AXTimeout>> timeouts;
    std::vector<std::pair<AXElement, std::string>> writes;
    // Names asked for one at a time, in call order.
    std::vector<std::string> attributeReads;

  private:
    Node* answering(const std::string& operation, const AXElement& element, AXTimeout timeout);

    std::map<AXElement, Node> nodes_;
    std::map<std::int32_t, AXElement> applications_;
    std::map<std::string, int> callsByOperation_;
    std::map<AXElement, int> callsByElement_;
};

}  // namespace glimmet
