#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/update/UpdateArchitecture.h"
#include "core/update/UpdateURL.h"

// Every rule the updater applies to addresses, digests and the unpacked program before anything
// downloaded is trusted. Each check throws exactly one UpdateValidationError carrying the text as
// the caller passed it (untrimmed), or returns false / no address for the non-throwing ones.
namespace glimmet::UpdateSecurityValidator {

// Trimmed, lower case, IPv6 brackets dropped.
std::string normalizeHost(std::string_view host);
bool isLoopbackHost(std::string_view host);

// https with a host; plain http only to a loopback host; no user name or password.
UpdateURL validateFeedURL(std::string_view text);

// A package may come only from the feed's own host or the trusted download host, and never over
// anything weaker than the feed used.
UpdateURL validateDownloadURL(std::string_view text, const UpdateURL& feedURL);

// 64 hexadecimal digits after trimming, either letter case.
bool isValidSHA256(std::optional<std::string_view> text);

// Compares in constant time over all 64 digits.
void verifySHA256(std::string_view actualHex, std::string_view expectedHex);

// A redirect never downgrades an https exchange and leads only where a package may come from;
// any failure is reported as a blocked redirect to the target.
UpdateURL validateRedirectURL(std::string_view targetText, const UpdateURL& originalURL,
                              const UpdateURL& feedURL, bool isDownload);

// A web page offered to the browser: https with a host, else nothing.
std::optional<UpdateURL> validateExternalPageURL(std::optional<std::string_view> text);

// A 64-bit little-endian ELF file for the given processor. Never throws.
bool hasValidELFHeader(const std::filesystem::path& file,
                       UpdateArchitecture architecture = UpdateArchitectures::current);

// The unpacked folder: bundle.json names the expected identifier and an executable that lives
// inside bin/ and is an ELF file for this processor.
void validateExtractedAppBundle(const std::filesystem::path& bundle,
                                std::string_view expectedBundleIdentifier);

}  // namespace glimmet::UpdateSecurityValidator
