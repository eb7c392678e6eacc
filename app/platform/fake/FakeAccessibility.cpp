/*
 * Plays an accessibility tree held in maps: add and addApplication enter elements, adopt links
 * them, and the port's calls then read or write their attributes. The port calls here first pass
 * through answering, which runs the onCall hook, counts the call, records its time-out and finds
 * the node. It yields null for an unknown or silent element, and callers that need the node turn
 * that into their own empty answer. The set-up functions throw std::logic_error instead, so that a
 * mistake in a test does not pass for an application that stays quiet.
 */
#include "app/platform/fake/FakeAccessibility.h"

#include <stdexcept>

namespace glimmet {

// The pid and the id make up the element's key: id "win" in process 42 becomes ":42" with path
// "/win".
AtSpiElement FakeAccessibility::add(const std::string& id, std::int32_t pid, AtSpiAttributes attributes) {
    AtSpiElement element{":" + std::to_string(pid), "/" + id};
    // Without this check emplace would keep the first node and silently drop the new attributes.
    if (nodes_.contains(element)) {
        throw std::logic_error("FakeAccessibility: element added twice: " + id);
    }
    Node node;
    node.pid = pid;
    node.attributes = std::move(attributes);
    nodes_.emplace(element, std::move(node));
    return element;
}

AtSpiElement FakeAccessibility::addApplication(std::int32_t pid, AtSpiAttributes attributes) {
    // emplace leaves a role the caller gave as it is; "application" only fills the gap.
    attributes.emplace("role", std::string("application"));
    AtSpiElement element = add("app" + std::to_string(pid), pid, std::move(attributes));
    // A pid entered twice does not get this far: its id, such as "app42", repeats and add throws.
    applications_[pid] = element;
    return element;
}

// The reference stays good while further elements are added, since std::map does not move its
// nodes and none are erased.
FakeAccessibility::Node& FakeAccessibility::node(const AtSpiElement& element) {
    const auto found = nodes_.find(element);
    if (found == nodes_.end()) {
        throw std::logic_error("FakeAccessibility: unknown element " + element.path);
    }
    return found->second;
}

void FakeAccessibility::adopt(const AtSpiElement& parent, const std::vector<AtSpiElement>& children) {
    // Indexing creates the attribute on a parent that has none; get_if then finds no list in it
    // and the children start from an empty one.
    auto& list = node(parent).attributes["children"];
    auto existing = std::get_if<std::vector<AtSpiElement>>(&list);
    // Children are appended to those already there: adopting a and later b leaves a, b. A child
    // adopted twice by one parent is listed twice, and a former parent's list is not touched.
    std::vector<AtSpiElement> all = existing != nullptr ? *existing : std::vector<AtSpiElement>{};
    for (const auto& child : children) {
        node(child).attributes["parent"] = parent;
        all.push_back(child);
    }
    // Stored only after the loop, so an unknown child throws before any of this call's children
    // are listed.
    list = all;
}

FakeAccessibility::Node* FakeAccessibility::answering(const std::string& operation,
                                                      const AtSpiElement& element, AtSpiTimeout timeout) {
    // The hook runs before the lookup, so a change it makes to the tree, such as silencing this
    // element, already holds for this call.
    if (onCall) {
        onCall();
    }
    ++callsByOperation_[operation];
    ++callsByElement_[element];
    timeouts.emplace_back(element, timeout);
    // Uses find and not node(), because an unknown element must answer nothing here and not throw.
    // The call is counted by then, as are calls on silent elements.
    const auto found = nodes_.find(element);
    if (found == nodes_.end() || found->second.silent) {
        return nullptr;
    }
    return &found->second;
}

std::optional<AtSpiElement> FakeAccessibility::focusedApplication(AtSpiTimeout timeout) {
    // The "system" element is no node; it only gives the count and the time-out something to be
    // filed under, so the result is ignored.
    answering("focusedApplication", AtSpiElement{"system", "/"}, timeout);
    return focusedApp;
}

AtSpiApplicationLookup FakeAccessibility::findApplication(std::int32_t pid, AtSpiTimeout timeout) {
    using Presence = AtSpiApplicationLookup::Presence;
    // The pid goes into the path, so callsOn can count the lookups of one process: pid 42 is filed
    // under "/42".
    answering("findApplication", AtSpiElement{"system", "/" + std::to_string(pid)}, timeout);
    const auto found = applications_.find(pid);
    if (found == applications_.end()) {
        // registrySilent matters only for a pid that was not added; an added application is found
        // either way.
        return {registrySilent ? Presence::unknown : Presence::absent, std::nullopt};
    }
    return {Presence::found, found->second};
}

std::optional<std::int32_t> FakeAccessibility::processID(const AtSpiElement& element, AtSpiTimeout timeout) {
    const Node* node = answering("processID", element, timeout);
    // A pid of zero or less stands for an element whose process cannot be told.
    if (node == nullptr || node->pid <= 0) {
        return std::nullopt;
    }
    return node->pid;
}

AtSpiAttributes FakeAccessibility::copyAttributes(const AtSpiElement& element,
                                                  const std::vector<std::string>& names,
                                                  AtSpiTimeout timeout) {
    const Node* node = answering("copyAttributes", element, timeout);
    AtSpiAttributes found;
    if (node == nullptr) {
        return found;
    }
    // Names the node lacks are left out of the result. However many names are asked for, this is
    // one call, and none of them enters attributeReads.
    for (const auto& name : names) {
        const auto value = node->attributes.find(name);
        if (value != node->attributes.end()) {
            found.emplace(name, value->second);
        }
    }
    return found;
}

std::optional<AtSpiValue> FakeAccessibility::attribute(const AtSpiElement& element, const std::string& name,
                                                       AtSpiTimeout timeout) {
    const Node* node = answering("attribute", element, timeout);
    // Noted before the null check, so reads that a silent element leaves unanswered are listed
    // too.
    attributeReads.push_back(name);
    if (node == nullptr) {
        return std::nullopt;
    }
    const auto value = node->attributes.find(name);
    if (value == node->attributes.end()) {
        return std::nullopt;
    }
    return value->second;
}

std::optional<AtSpiValue> FakeAccessibility::parameterizedAttribute(const AtSpiElement& element,
                                                                    const std::string& name,
                                                                    const AtSpiValue& parameter,
                                                                    AtSpiTimeout timeout) {
    const Node* node = answering("parameterizedAttribute", element, timeout);
    if (node == nullptr) {
        return std::nullopt;
    }
    const auto answer = node->parameterized.find(name);
    if (answer == node->parameterized.end()) {
        return std::nullopt;
    }
    // The scripted function may itself return nullopt, which a caller cannot tell from a missing
    // entry.
    return answer->second(parameter);
}

FakeAccessibility::TextAndBounds FakeAccessibility::textAndBounds(const AtSpiElement& element,
                                                                  const AtSpiValue& range,
                                                                  AtSpiTimeout timeout) {
    const Node* node = answering("textAndBounds", element, timeout);
    TextAndBounds found;
    if (node == nullptr) {
        return found;
    }
    const auto answer = [&](const char* name) -> std::optional<AtSpiValue> {
        const auto parameterized = node->parameterized.find(name);
        return parameterized == node->parameterized.end() ? std::nullopt : parameterized->second(range);
    };
    found.text = answer("stringForRange");
    // Bounds are asked for only once there is text, so a result never has bounds alone.
    if (found.text) {
        found.bounds = answer("boundsForRange");
    }
    return found;
}

bool FakeAccessibility::isSettable(const AtSpiElement& element, const std::string& name,
                                   AtSpiTimeout timeout) {
    const Node* node = answering("isSettable", element, timeout);
    return node != nullptr && node->settable.contains(name);
}

bool FakeAccessibility::setAttribute(const AtSpiElement& element, const std::string& name,
                                     const AtSpiValue& value, AtSpiTimeout timeout) {
    Node* node = answering("setAttribute", element, timeout);
    // Noted before the refusal check, so writes holds attempts and not just successes. The
    // settable set is not consulted here; only refusesWrites or a missing answer makes a write
    // fail.
    writes.emplace_back(element, name);
    if (node == nullptr || node->refusesWrites) {
        return false;
    }
    node->attributes[name] = value;
    if (onWrite) {
        onWrite(element, name, value);
    }
    return true;
}

std::optional<AtSpiElement> FakeAccessibility::elementAtPoint(const AtSpiElement& application, double x,
                                                              double y, AtSpiTimeout timeout) {
    const Node* node = answering("elementAtPoint", application, timeout);
    if (node == nullptr) {
        return std::nullopt;
    }
    for (const auto& [rect, element] : node->hitRegions) {
        // The right and lower edges are outside: x = 10 with width 5 covers 10 up to but not
        // including 15. Adjoining regions therefore share no point, and an empty one is never hit.
        if (x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height) {
            return element;
        }
    }
    return std::nullopt;
}

int FakeAccessibility::calls(const std::string& operation) const {
    const auto found = callsByOperation_.find(operation);
    return found == callsByOperation_.end() ? 0 : found->second;
}

int FakeAccessibility::callsOn(const AtSpiElement& element) const {
    const auto found = callsByElement_.find(element);
    return found == callsByElement_.end() ? 0 : found->second;
}

int FakeAccessibility::totalCalls() const {
    int total = 0;
    // Each call is counted once by operation and once by element, so summing one of the two maps
    // is enough.
    for (const auto& [name, count] : callsByOperation_) {
        total += count;
    }
    return total;
}

}  // namespace glimmet
