/*
 * Owns the executors and routes a kind to the first one that claimed it; lookups return borrowed
 * pointers that are valid as long as the table lives.
 */
#include "app/executors/ExecutorTable.h"

namespace glimmet {

std::vector<ActionKind> ExecutorTable::add(std::unique_ptr<ActionExecutor> executor) {
    std::vector<ActionKind> refused;
    if (!executor) {
        return refused;
    }
    for (const ActionKind kind : executor->supportedKinds()) {
        // A failed emplace alone is not a refusal: an executor that lists a kind twice meets its
        // own entry. The raw pointer stays good after the move below, which transfers ownership
        // but not the object.
        if (!byKind_.emplace(kind, executor.get()).second && byKind_.at(kind) != executor.get()) {
            refused.push_back(kind);
        }
    }
    executors_.push_back(std::move(executor));
    return refused;
}

ActionExecutor* ExecutorTable::executorFor(ActionKind kind) const {
    const auto found = byKind_.find(kind);
    return found == byKind_.end() ? nullptr : found->second;
}

std::vector<ActionKind> ExecutorTable::uncoveredKinds() const {
    std::vector<ActionKind> missing;
    for (const ActionKind kind : allCases<ActionKind>()) {
        if (byKind_.count(kind) == 0) {
            missing.push_back(kind);
        }
    }
    return missing;
}

std::string ExecutorTable::missingExecutorWarning(ActionKind kind) {
    return "No executor registered for " + std::string(rawValue(kind));
}

}  // namespace glimmet
