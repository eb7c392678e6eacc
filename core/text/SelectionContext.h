#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/support/Date.h"
#include "core/support/Uuid.h"
#include "core/text/SelectionCaptureChannel.h"
#include "core/text/SelectionRect.h"
#include "core/text/TextAnalysis.h"

namespace glimmet {

// One captured selection. A value: every holder keeps its own copy.
struct SelectionContext {
    // A fresh random identity per capture.
    Uuid id;
    // The selected text exactly as captured.
    std::string text;
    bool isEditable = false;
    bool hasClipboardText = false;
    // The capture found positive evidence that Ctrl+C, Ctrl+X and Ctrl+V copy, cut and paste where
    // the source program's focus is; without it no such key is typed there. A verdict of this run,
    // not coded to JSON.
    bool takesClipboardKeys = false;
    std::optional<std::int32_t> sourcePID = std::nullopt;
    std::optional<std::string> sourceBundleID = std::nullopt;
    std::optional<std::string> sourceAppName = std::nullopt;
    std::optional<std::int64_t> sourceWindowLayer = std::nullopt;
    std::optional<std::string> browserDomain = std::nullopt;
    std::optional<SelectionRect> selectionRect = std::nullopt;
    // A small rectangle at the mouse pointer when the capture was triggered.
    std::optional<SelectionRect> mouseLocation = std::nullopt;
    SelectionCaptureChannel captureChannel = SelectionCaptureChannel::accessibility;
    double captureLatencyMs = 0;
    TextAnalysis analysis;
    // Filled by the enrichment step after capture.
    std::vector<std::string> spellingSuggestions;
    bool hasDictionaryDefinition = false;
    Date timestamp;

    // Where to anchor the capsule: the selection, else the mouse pointer.
    std::optional<SelectionRect> effectiveAnchorRect() const;
    // Only white space and line breaks (or nothing) was selected.
    bool isEmptySelection() const;

    bool operator==(const SelectionContext&) const = default;
};

bool decodeJson(const nlohmann::json& json, SelectionContext& out);
nlohmann::json encodeJson(const SelectionContext& value);

}  // namespace glimmet
