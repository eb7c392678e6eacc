#pragma once

#include <optional>
#include <string>
#include <string_view>

// The media-library address section of the routing-rule and media-library drawers: the check of
// an address as typed, and the status row it gives beside the saved one.
namespace glimmet::PallidoAddressModel {

// The address to store, or none when it is no http(s) address with a host. Blanks around it and
// slashes at its end go; a value without a scheme gets "http://" (its leading slashes go too).
std::optional<std::string> normalizedBaseURL(std::string_view input);

// Blank, or accepted by the normaliser.
bool isDraftValid(std::string_view draft);
// The trimmed draft differs from the trimmed saved address, exactly.
bool hasUnsavedDraft(std::string_view draft, std::string_view saved);

enum class Status { saved, unsaved, invalid, missing, none };

Status status(std::string_view draft, std::string_view saved, bool actionEnabled);

// What the status row shows: a symbol, its text and, for an acceptable address, the search
// address that the action opens ("***" stands for the selection).
struct StatusRow {
    Status status = Status::none;
    std::string symbol;
    std::string text;
    std::optional<std::string> tag;
    bool tagMuted = false;
};
std::optional<StatusRow> statusRow(std::string_view draft, std::string_view saved, bool actionEnabled,
                                   bool isChineseUI);

// The example of the description and the field's placeholder.
inline constexpr std::string_view exampleAddress = "http://nas.local:8090";

std::string sectionTitle(bool isOptional, bool isChineseUI);
std::string sectionDescription(bool isChineseUI);
std::string savedNotice(bool isChineseUI);
std::string clearedNotice(bool isChineseUI);

}  // namespace glimmet::PallidoAddressModel
