#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform/OnDeviceTranslation.h"

// Apertium's language pairs as Debian ships them: which installed mode translates one language code
// into another, and which package brings a pair that is not installed. Pure functions.
namespace glimmet::ApertiumPairs {

// The modes `apertium -l` lists, one a line.
std::vector<std::string> parseModes(std::string_view listing);
// The installed mode from `source` to `target` ("en", "es-ES", "zh-Hans"…): the plain mode first
// ("spa-eng"), else a variant of it ("spa-eng_US").
std::optional<std::string> installedMode(std::string_view source, std::string_view target,
                                         const std::vector<std::string>& modes);
// The package that carries the pair, whichever way round; none where Debian has none.
std::optional<std::string> package(std::string_view source, std::string_view target);
// Every packaged direction into `target`, marked installed where `modes` has it.
std::vector<OnDeviceTranslation::LanguagePack> packsInto(std::string_view target,
                                                         const std::vector<std::string>& modes);

}  // namespace glimmet::ApertiumPairs
