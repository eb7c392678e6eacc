#include "app/platform/fake/FakeAccessibility.h"

#include <stdexcept>

namespace glimmet {

AXElement FakeAccessibility::add(const std::string& id, std::int32_t pid, AXAttributes attributes) {
    AXElement element{":" + std::to_string(pid), "/" + id};
    if (nodes_.contains(element)) {
        throw std::logic_error("FakeAccessibility: element added twice: " + id);
    }
    Node node;
    node.pid = pid;
    node.attributes = std::move(attributes);
    nodes_.emplace(element, std::move(node));
    return element;
}

AXElement FakeAccessibility::addApplication(std::int32_t pid, AXAttributes attributes) {
    attributes.emplace("AXRole", std::string("AXApplication"));
    AXElement element = add("app" + std::to_string(pid), pid, std::move(attributes));
    applications_[pid] = element;
    return element;
}

FakeAccessibility::Node& FakeAccessibility::node(const AXElement& element) {
    const auto found = nodes_.find(element);
    if (found == nodes_.end()) {
        throw std::logic_error("FakeAccessibility: unknown element " + element.path);
    }
    return found->second;
}

void FakeAccessibility::adopt(const AXElement& parent, const std::vector<AXElement>& children) {
    auto& list = node(parent).attributes["AXChildren"];
    auto existing = std::get_if<std::vector<AXElement>>(&list);
    std::vector<AXElement> all = existing != nullptr ? *existing : std::vector<AXElement>{};
    for (const auto& child : children) {
        node(child).attributes["AXParent"] = parent;
        all.push_back(child);
    }
    list = all;
}

FakeAccessibility::Node* FakeAccessibility::answering(const std::string& operation, const AXElement& element,
                                                      AXTimeout timeout) {
    if (onCall) {
        onCall();
    }
    ++callsByOperation_[operation];
    ++callsByElement_[element];
    timeouts.emplace_back(element, timeout);
    const auto found = nodes_.find(element);
    if (found == nodes_.end() || found->second.silent) {
        return nullptr;
    }
    return &found->second;
}

std::optional<AXElement> FakeAccessibility::focusedApplication(AXTimeout timeout) {
    answering("focusedApplication", AXElement{"system", "/"}, timeout);
    return focusedApp;
}

std::optional<AXElement> FakeAccessibility::applicationElement(std::int32_t pid, AXTimeout timeout) {
    answering("applicationElement", AXElement{"system", "/" + std::to_string(pid)}, timeout);
    const auto found = applications_.find(pid);
    if (found == applications_.end()) {
        return std::nullopt;
    }
    return found->second;
}

std::optional<std::int32_t> FakeAccessibility::processID(const AXElement& element, AXTimeout timeout) {
    const Node* node = answering("processID", element, timeout);
    if (node == nullptr || node->pid <= 0) {
        return std::nullopt;
    }
    return node->pid;
}

AXAttributes FakeAccessibility::copyAttributes(const AXElement& element,
                                               const std::vector<std::string>& names, AXTimeout timeout) {
    const Node* node = answering("copyAttributes", element, timeout);
    AXAttributes found;
    if (node == nullptr) {
        return found;
    }
    for (const auto& name : names) {
        const auto value = node->attributes.find(name);
        if (value != node->attributes.end()) {
            found.emplace(name, value->second);
        }
    }
    return found;
}

std::optional<AXValue> FakeAccessibility::attribute(const AXElement& element, const std::string& name,
                                                    AXTimeout timeout) {
    const Node* node = answering("attribute", element, timeout);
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

std::optional<AXValue> FakeAccessibility::parameterizedAttribute(const AXElement& element,
                                                                 const std::string& name,
                                                                 const AXValue& parameter,
                                                                 AXTimeout timeout) {
    const Node* node = answering("parameterizedAttribute", element, timeout);
    if (node == nullptr) {
        return std::nullopt;
    }
    const auto answer = node->parameterized.find(name);
    if (answer == node->parameterized.end()) {
        return std::nullopt;
    }
    return answer->second(parameter);
}

bool FakeAccessibility::isSettable(const AXElement& element, const std::string& name, AXTimeout timeout) {
    const Node* node = answering("isSettable", element, timeout);
    return node != nullptr && node->settable.contains(name);
}

bool FakeAccessibility::setAttribute(const AXElement& element, const std::string& name, const AXValue& value,
                                     AXTimeout timeout) {
    Node* node = answering("setAttribute", element, timeout);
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

std::optional<AXElement> FakeAccessibility::elementAtPoint(const AXElement& application, double x, double y,
                                                           AXTimeout timeout) {
    const Node* node = answering("elementAtPoint", application, timeout);
    if (node == nullptr) {
        return std::nullopt;
    }
    for (const auto& [rect, element] : node->hitRegions) {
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

int FakeAccessibility::callsOn(const AXElement& element) const {
    const auto found = callsByElement_.find(element);
    return found == callsByElement_.end() ? 0 : found->second;
}

int FakeAccessibility::totalCalls() const {
    int total = 0;
    for (const auto& [name, count] : callsByOperation_) {
        total += count;
    }
    return total;
}

}  // namespace glimmet
