#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/text/links/detail/URLMatcherPrimitives.h"

// The host of an authority and its port: whether a link has a usable host, where its name lies, and
// whether a host written without a scheme is a domain or an address. The buffer's size is the limit (see
// URLMatcherPrimitives.h); ranges are half-open and an inverted range counts as empty.
namespace glimmet::URLMatcher {

enum class HostKind { domain, address };

struct HostClassification {
    HostKind kind = HostKind::domain;
    std::optional<int> port;
    // The host name that may be reported as a domain or address.
    std::optional<ByteRange> domainRange;

    bool operator==(const HostClassification&) const = default;
};

enum class PortStatus {
    valid,
    noDigit,  // nothing numeric after the colon: callers may read the colon as punctuation
    invalid,  // digits followed, but they are no port
};

struct PortParse {
    PortStatus status = PortStatus::noDigit;
    int value = 0;
    std::int64_t end = 0;  // after the digits, when valid

    bool operator==(const PortParse&) const = default;
};

PortParse parsePort(std::string_view bytes, std::int64_t colon);

// The optional ":port" after a host that ends at `hostEnd`: without a colon there, or with no
// digit after it, no port and the end as it was; with a valid port, its value and the end after
// its digits; with digits that are no port, nothing (the candidate is no link).
struct PortAfterHost {
    std::optional<int> port;
    std::int64_t end = 0;
};
std::optional<PortAfterHost> portAfterHost(std::string_view bytes, std::int64_t hostEnd);

bool hasUsableHost(std::string_view bytes, std::int64_t start, std::int64_t end);
std::optional<ByteRange> hostRangeOfAuthority(std::string_view bytes, std::int64_t start, std::int64_t end);
// A host written without a scheme (with optional port and path): a domain or an address.
std::optional<HostClassification> classifyHostPort(std::string_view bytes, std::int64_t start,
                                                   std::int64_t end);

}  // namespace glimmet::URLMatcher
