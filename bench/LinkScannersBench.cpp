/*
 * Measures the link scanners on two texts of 50 KB, one full of links and one without any, and the
 * feature prescan by itself on the second. The texts are built once per benchmark, outside the
 * timed loop. runAllScanners then takes a text through the whole chain with fresh match lists, so
 * no iteration sees what an earlier one found.
 */
#include <benchmark/benchmark.h>

#include <string>

#include "core/text/links/detail/LinkCandidateScanners.h"
#include "core/text/links/detail/LinkFeaturePrescan.h"
#include "core/text/links/detail/SchemelessLinkScanners.h"

namespace {

using namespace glimmet::URLMatcher;

constexpr std::size_t kTextBytes = 50 * 1024;

// Cuts the text to exactly `bytes`, so the end can fall inside a link or a multi-byte character.
// The pattern must not be empty, or the loop never ends.
std::string repeatedTo(std::string_view pattern, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) {
        text += pattern;
    }
    text.resize(bytes);
    return text;
}

// Every kind of link the scanners know, with prose, punctuation and CJK between them.
std::string linkDenseText() {
    return repeatedTo(
        "See https://example.com/docs/a_(b)?x=1#top, then http\xEF\xBC\x9A//\xE4\xBE\x8B\xE5\xAD\x90.com/p. "
        "Open vscode://file/src/main.cpp or ssh://admin@nas.example:22/x. Mirror //cdn.example.org/lib.js "
        "and www.example.co.uk/path). Mail someone+tag@mail.example.com; ping 10.0.0.1:8080/health or "
        "[fe80::1%en0]:8443/ and fe80::2 (not 12:30). Run localhost:3000/api, nas.local:5000, "
        "\xE8\xAE\xBF\xE9\x97\xAE\xE4\xBE\x8B\xE5\xAD\x90.\xE4\xB8\xAD\xE5\x9B\xBD\xE3\x80\x82 "
        "Block 192.168.0.0/16, file notes.txt, readme.rs/src, v1.2.3 release.\n",
        kTextBytes);
}

// Prose with dots, colons, digits and CJK, but nothing a scanner takes.
std::string linkFreeText() {
    return repeatedTo(
        "The meeting moved to 10:30 on Friday. Version 2 ships soon; notes follow: "
        "the team (all 12 of us) agreed, with thanks. \xE4\xBB\x8A\xE5\xA4\xA9\xE5\xA4\xA9\xE6\xB0\x94"
        "\xE5\xBE\x88\xE5\xA5\xBD\xE3\x80\x82 Numbers like 3.5 and 1,000 are fine!\n",
        kTextBytes);
}

bool isAscii(const std::string& text) {
    for (const char c : text) {
        // Where char is signed, the byte 0xE4 reads as -28 and would pass for ASCII without the
        // cast; as unsigned it is 228.
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

// The scanners in the order link extraction runs them, filling links and domains.
void runAllScanners(const std::string& text, bool ascii) {
    // The first five scanners fill both lists; the later ones are given either links or domains.
    // Order matters, because the lists carry the results of one scanner on to the next.
    MatchLists links;
    MatchLists domains;
    scanWebSchemeLinks(text, &links, &domains, false);
    scanFullwidthColonLinks(text, &links, &domains, false);
    scanCustomSchemeLinks(text, &links, &domains, false);
    scanSchemeRelativeLinks(text, &links, &domains, false);
    scanWWWLinks(text, &links, &domains, false);
    // The prescan reads the ranges covered so far, so it has to follow the scanners above. Its
    // flags switch nothing off here: the scanners below run whatever it reports, which keeps the
    // work the same for a given text.
    const LinkFeatureFlags flags = prescanLinkFeatures(text, ascii, links.covered);
    benchmark::DoNotOptimize(flags);
    benchmark::DoNotOptimize(scanEmailAddresses(text, ascii, links));
    benchmark::DoNotOptimize(scanBareHosts(text, links));
    scanIPv6Literals(text, links);
    scanIPv4Addresses(text, links);
    scanLocalhost(text, links);
    benchmark::DoNotOptimize(scanInternationalHosts(text, links));
    scanBareIPv4Addresses(text, true, domains);
    scanBareDomains(text, domains);
    // The matches are moved out, so domains must not be read after this line.
    benchmark::DoNotOptimize(finalizeDomainMatches(std::move(domains.matches), 10));
    benchmark::DoNotOptimize(links.matches.data());
}

void BM_AllScanners_LinkDense50KB(benchmark::State& state) {
    const std::string text = linkDenseText();
    // False for both 50 KB texts, since each contains CJK characters; the prescan benchmark below
    // passes false directly for the same text.
    const bool ascii = isAscii(text);
    for (auto _ : state) {
        runAllScanners(text, ascii);
    }
    // Bytes per iteration times iterations gives a throughput: 51,200 bytes are counted for each
    // pass over the text.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AllScanners_LinkDense50KB);

void BM_AllScanners_NoLinks50KB(benchmark::State& state) {
    const std::string text = linkFreeText();
    const bool ascii = isAscii(text);
    for (auto _ : state) {
        runAllScanners(text, ascii);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AllScanners_NoLinks50KB);

void BM_PrescanLinkFeatures_NoLinks50KB(benchmark::State& state) {
    const std::string text = linkFreeText();
    // With no covered ranges, the prescan treats the text as if no earlier scanner had claimed any
    // of it.
    const CoveredRanges none;
    for (auto _ : state) {
        benchmark::DoNotOptimize(prescanLinkFeatures(text, false, none));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PrescanLinkFeatures_NoLinks50KB);

}  // namespace
