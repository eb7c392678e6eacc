#pragma once

#include <string>
#include <string_view>

// Dictionary entries as a person reads them: the answers of dictd's English databases (GCIDE and
// WordNet) turned from their plain-text markup and hard line breaks into the bubble's Markdown.
// Pure text work; any input gives some text.
namespace glimmet::DictdEntryFormatter {

enum class Source { gcide, wordNet, other };

// Which formatter an entry needs, from its database's name or description.
Source sourceOf(std::string_view database, std::string_view description);

// A GCIDE entry: the headword in bold with its pronunciation and part of speech, then its
// etymology, numbered senses, lettered sub-senses, notes, phrases and quotations, each paragraph on
// one line; cross-references become plain words, accent codes letters, source lines go.
std::string formatGcide(std::string_view entry);

// A WordNet entry (without its headword line): the headword in bold, then for each part of speech
// its numbered senses with their examples, synonyms and antonyms as plain words.
std::string formatWordNet(std::string_view headword, std::string_view entry);

// GCIDE's bracketed accent and symbol codes ("[=a]", "[aum]", "[ae]", "[deg]") as the letters and
// signs they stand for; unknown brackets stay as they are.
std::string replaceGcideCodes(std::string_view text);

// A headword's syllables in GCIDE's notation ("Har\"bor", "Light\"house`") or a pronunciation
// ("h[aum]r\"b[~e]r") with the stress marks and syllable breaks as a dictionary prints them.
std::string pronunciation(std::string_view gcide);

}  // namespace glimmet::DictdEntryFormatter
