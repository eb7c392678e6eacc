#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/platform/AccessibilityPort.h"

namespace glimmet {

// A scripted accessibility tree. Elements are added with their attributes; relations
// ("parent", "children", "focusedUIElement", ...) are attributes like any other. Any element
// can be made silent (every call on it answers nothing, as after a time-out), and every call is
// counted and its time-out recorded.
class FakeAccessibility final : public AccessibilityPort {
  public:
    using Parameterized = std::function<std::optional<AtSpiValue>(const AtSpiValue&)>;

    struct Node {
        std::int32_t pid = 0;
        AtSpiAttributes attributes;
        std::set<std::string> settable;
        std::map<std::string, Parameterized> parameterized;
        // Application elements: what lies under a point, first match wins.
        std::vector<std::pair<AtSpiRect, AtSpiElement>> hitRegions;
        bool silent = false;
        bool refusesWrites = false;
    };

    // A new element of process `pid`; `id` must be unique.
    AtSpiElement add(const std::string& id, std::int32_t pid, AtSpiAttributes attributes = {});
    // An element that is the application element of `pid`.
    AtSpiElement addApplication(std::int32_t pid, AtSpiAttributes attributes = {});
    Node& node(const AtSpiElement& element);
    // Sets parent and children both ways.
    void adopt(const AtSpiElement& parent, const std::vector<AtSpiElement>& children);

    std::optional<AtSpiElement> focusedApp;
    // The registry does not answer: a process not added as an application cannot be told absent.
    bool registrySilent = false;
    // Called on every write that is not refused, after the attribute was stored; tests use it to
    // play the application's reaction.
    std::function<void(const AtSpiElement&, const std::string&, const AtSpiValue&)> onWrite;
    // Called at the start of every call (to move a virtual clock, for instance).
    std::function<void()> onCall;
    // Processes whose toolkit tells a hidden field by its role and shows none of its words.
    std::set<std::int32_t> maskingPIDs;

    std::optional<AtSpiElement> focusedApplication(AtSpiTimeout timeout) override;
    bool masksHiddenFields(const AtSpiElement& element) override {
        return maskingPIDs.contains(node(element).pid);
    }
    AtSpiApplicationLookup findApplication(std::int32_t pid, AtSpiTimeout timeout) override;
    std::optional<std::int32_t> processID(const AtSpiElement& element, AtSpiTimeout timeout) override;
    AtSpiAttributes copyAttributes(const AtSpiElement& element, const std::vector<std::string>& names,
                                   AtSpiTimeout timeout) override;
    std::optional<AtSpiValue> attribute(const AtSpiElement& element, const std::string& name,
                                        AtSpiTimeout timeout) override;
    std::optional<AtSpiValue> parameterizedAttribute(const AtSpiElement& element, const std::string& name,
                                                     const AtSpiValue& parameter,
                                                     AtSpiTimeout timeout) override;
    // One call ("textAndBounds") that answers as the two parameterized reads would.
    TextAndBounds textAndBounds(const AtSpiElement& element, const AtSpiValue& range,
                                AtSpiTimeout timeout) override;
    bool isSettable(const AtSpiElement& element, const std::string& name, AtSpiTimeout timeout) override;
    bool setAttribute(const AtSpiElement& element, const std::string& name, const AtSpiValue& value,
                      AtSpiTimeout timeout) override;
    std::optional<AtSpiElement> elementAtPoint(const AtSpiElement& application, double x, double y,
                                               AtSpiTimeout timeout) override;

    // Calls by operation name ("copyAttributes", "attribute", ...) and calls on one element.
    int calls(const std::string& operation) const;
    int callsOn(const AtSpiElement& element) const;
    int totalCalls() const;
    // Every time-out given, in call order, with the element it was given for.
    std::vector<std::pair<AtSpiElement, AtSpiTimeout>> timeouts;
    std::vector<std::pair<AtSpiElement, std::string>> writes;
    // Names asked for one at a time, in call order.
    std::vector<std::string> attributeReads;

  private:
    Node* answering(const std::string& operation, const AtSpiElement& element, AtSpiTimeout timeout);

    std::map<AtSpiElement, Node> nodes_;
    std::map<std::int32_t, AtSpiElement> applications_;
    std::map<std::string, int> callsByOperation_;
    std::map<AtSpiElement, int> callsByElement_;
};

}  // namespace glimmet
