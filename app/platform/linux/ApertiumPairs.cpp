/*
 * Turns language codes into Apertium mode names and package names by searching two constant
 * tables. Codes are first cut down to a lower-case primary code, which is matched directly against
 * the package table and, for modes, widened to the spellings a mode name may use. parseModes()
 * yields the list of names that installedMode() and packsInto() search. Nothing is kept between
 * calls.
 */
#include "app/platform/linux/ApertiumPairs.h"

#include <algorithm>
#include <array>

#include "core/support/TrimWhitespaceAndNewlines.h"
#include "core/support/Unicode.h"

namespace glimmet::ApertiumPairs {
namespace {

// A language's codes in Apertium's mode names: the three-letter code first, then the old two-letter
// one some pairs still use.
struct ApertiumLanguage {
    std::string_view code;  // as the settings and the detector name it
    std::string_view threeLetter;
};

// Several codes may share one three-letter code: "hr", "bs" and "sr" all give "hbs", so one mode
// "hbs-eng" serves all three.
constexpr std::array<ApertiumLanguage, 38> apertiumLanguages{{
    {"af", "afr"}, {"an", "arg"}, {"ast", "ast"}, {"be", "bel"},  {"bg", "bul"}, {"br", "bre"},
    {"bs", "hbs"}, {"ca", "cat"}, {"da", "dan"},  {"de", "deu"},  {"en", "eng"}, {"eo", "epo"},
    {"es", "spa"}, {"eu", "eus"}, {"fr", "fra"},  {"frp", "frp"}, {"gl", "glg"}, {"hi", "hin"},
    {"hr", "hbs"}, {"id", "ind"}, {"is", "isl"},  {"it", "ita"},  {"mk", "mkd"}, {"ms", "zlm"},
    {"nb", "nob"}, {"nl", "nld"}, {"nn", "nno"},  {"oc", "oci"},  {"pl", "pol"}, {"pt", "por"},
    {"ro", "ron"}, {"ru", "rus"}, {"sc", "srd"},  {"sr", "hbs"},  {"sv", "swe"}, {"szl", "szl"},
    {"uk", "ukr"}, {"ur", "urd"},
}};

// Debian 12's pair packages; each carries its pair in at least one direction.
struct ApertiumPackage {
    std::string_view first;
    std::string_view second;
    std::string_view name;
};

// A pair stands here once, in either order, so lookups must try both ways round. The order of the
// rows is also the order in which packsInto() lists its packs.
constexpr std::array<ApertiumPackage, 46> apertiumPackages{{
    {"en", "es", "apertium-eng-spa"},  {"en", "ca", "apertium-eng-cat"},  {"en", "gl", "apertium-en-gl"},
    {"en", "eo", "apertium-eo-en"},    {"en", "eu", "apertium-eu-en"},    {"en", "is", "apertium-isl-eng"},
    {"en", "mk", "apertium-mkd-eng"},  {"en", "hr", "apertium-hbs-eng"},  {"en", "sr", "apertium-hbs-eng"},
    {"en", "bs", "apertium-hbs-eng"},  {"es", "fr", "apertium-fr-es"},    {"es", "ca", "apertium-spa-cat"},
    {"es", "it", "apertium-spa-ita"},  {"es", "pt", "apertium-es-pt"},    {"es", "gl", "apertium-es-gl"},
    {"es", "ro", "apertium-es-ro"},    {"es", "eo", "apertium-eo-es"},    {"es", "eu", "apertium-eu-es"},
    {"es", "oc", "apertium-oc-es"},    {"es", "ast", "apertium-spa-ast"}, {"es", "an", "apertium-spa-arg"},
    {"fr", "ca", "apertium-fra-cat"},  {"fr", "eo", "apertium-eo-fr"},    {"fr", "oc", "apertium-oci-fra"},
    {"fr", "br", "apertium-br-fr"},    {"fr", "frp", "apertium-fra-frp"}, {"ca", "it", "apertium-cat-ita"},
    {"ca", "pt", "apertium-por-cat"},  {"ca", "eo", "apertium-eo-ca"},    {"ca", "oc", "apertium-oc-ca"},
    {"ca", "an", "apertium-arg-cat"},  {"ca", "sc", "apertium-cat-srd"},  {"pt", "gl", "apertium-pt-gl"},
    {"it", "sc", "apertium-srd-ita"},  {"af", "nl", "apertium-afr-nld"},  {"da", "nb", "apertium-dan-nor"},
    {"sv", "da", "apertium-swe-dan"},  {"sv", "nb", "apertium-swe-nor"},  {"nn", "nb", "apertium-nno-nob"},
    {"is", "sv", "apertium-isl-swe"},  {"ru", "uk", "apertium-rus-ukr"},  {"be", "ru", "apertium-bel-rus"},
    {"mk", "bg", "apertium-mkd-bul"},  {"id", "ms", "apertium-ind-zlm"},  {"ur", "hi", "apertium-urd-hin"},
    {"pl", "szl", "apertium-pol-szl"},
}};

// "es-ES" -> "es", "zh-Hans" -> "zh"; Norwegian without a written form counts as Bokmål.
std::string primaryCode(std::string_view code) {
    // Trimmed and lowered before the cut, so " NO-no" becomes "no-no", then "no", and at last
    // "nb". A code without a separator is kept whole.
    std::string lowered = unicode::toLower(unicode::trimWhitespaceAndNewlines(code));
    const std::size_t dash = lowered.find_first_of("-_");
    if (dash != std::string::npos) {
        lowered.resize(dash);
    }
    return lowered == "no" ? "nb" : lowered;
}

// The spellings to try, in order of preference: "es" gives "spa" and "es", "ast" gives just "ast",
// and "nb" gives "nob", "nb" and "nor". The views point at string literals, not at the local
// `primary`, so they stay valid after the return.
std::vector<std::string_view> modeCodes(std::string_view code) {
    const std::string primary = primaryCode(code);
    for (const ApertiumLanguage& language : apertiumLanguages) {
        if (language.code == primary) {
            std::vector<std::string_view> codes{language.threeLetter};
            if (language.code != language.threeLetter) {
                codes.push_back(language.code);
            }
            if (primary == "nb") {
                codes.push_back("nor");
            }
            return codes;
        }
    }
    // An unknown language has no spellings, so the loops in installedMode() do not run and it
    // finds no mode.
    return {};
}

}  // namespace

std::vector<std::string> parseModes(std::string_view listing) {
    std::vector<std::string> modes;
    std::size_t start = 0;
    // The last line needs no newline: its end becomes the size, and `start` then passes the size
    // and ends the loop. After a final newline, `start` equals the size, which gives one empty
    // line that is dropped below.
    while (start <= listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) {
            end = listing.size();
        }
        const std::string_view line = unicode::trimWhitespaceAndNewlines(listing.substr(start, end - start));
        // A mode name has no spaces, so a line of prose in the listing is not taken for one.
        if (!line.empty() && line.find(' ') == std::string_view::npos) {
            modes.emplace_back(line);
        }
        start = end + 1;
    }
    return modes;
}

std::optional<std::string> installedMode(std::string_view source, std::string_view target,
                                         const std::vector<std::string>& modes) {
    const std::vector<std::string_view> from = modeCodes(source);
    const std::vector<std::string_view> to = modeCodes(target);
    // Only remembered, because a plain mode under a later spelling still wins. For "en" to "es"
    // with "eng-spa_X" and "en-es" installed, the first is noted as a variant, but "en-es" is
    // returned.
    std::optional<std::string> variant;
    for (const std::string_view f : from) {
        for (const std::string_view t : to) {
            const std::string plain = std::string(f) + "-" + std::string(t);
            for (const std::string& mode : modes) {
                if (mode == plain) {
                    return mode;
                }
                // The underscore keeps a longer code from passing as a variant: "spa-en" must not
                // match "spa-eng".
                if (!variant && mode.starts_with(plain + "_")) {
                    variant = mode;
                }
            }
        }
    }
    return variant;
}

std::optional<std::string> package(std::string_view source, std::string_view target) {
    const std::string from = primaryCode(source);
    const std::string to = primaryCode(target);
    for (const ApertiumPackage& entry : apertiumPackages) {
        // A match says that the package covers the pair, not that it has a mode for this
        // direction; only installedMode() tells that.
        if ((entry.first == from && entry.second == to) || (entry.first == to && entry.second == from)) {
            return std::string(entry.name);
        }
    }
    return std::nullopt;
}

std::vector<OnDeviceTranslation::LanguagePack> packsInto(std::string_view target,
                                                         const std::vector<std::string>& modes) {
    const std::string to = primaryCode(target);
    std::vector<OnDeviceTranslation::LanguagePack> packs;
    for (const ApertiumPackage& entry : apertiumPackages) {
        std::string_view from;
        // The other language of the row becomes the source: for the target "es", the row "en",
        // "es" gives "en", and the row "es", "fr" gives "fr". A target in no row ends with an
        // empty list.
        if (entry.second == to) {
            from = entry.first;
        } else if (entry.first == to) {
            from = entry.second;
        } else {
            continue;
        }
        // Each source language is listed once; the first row that names it decides the package.
        const bool repeated = std::ranges::any_of(
            packs, [from](const OnDeviceTranslation::LanguagePack& pack) { return pack.source == from; });
        if (!repeated) {
            // Installed refers to this direction alone, so a pack whose mode exists only the other
            // way round is marked as not installed.
            packs.push_back(
                {std::string(from), to, std::string(entry.name), installedMode(from, to, modes).has_value()});
        }
    }
    return packs;
}

}  // namespace glimmet::ApertiumPairs
