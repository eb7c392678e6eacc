/*
 * Reads what it can of a JSON object whose text may hold values that do not parse. salvageObject
 * first finds the object's extent by brackets and strings alone, then Salvager::read cuts it into
 * member texts and readValue parses each one by itself, so that one bad value does not cost the
 * others. An object that fails to parse whole is read member by member in turn, down to a limited
 * level. What stays unreadable becomes null and its path is listed in the SalvagedObject that all
 * levels share.
 */
#include "core/support/JsonSalvage.h"

#include <algorithm>

#include "core/support/Utf8.h"

namespace glimmet::json {
namespace {

constexpr std::size_t kBroken = std::string_view::npos;

bool isJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t pastBlanks(std::string_view text, std::size_t i) {
    while (i < text.size() && isJsonBlank(text[i])) {
        ++i;
    }
    return i;
}

// Past the closing quote of the string whose opening quote is at i. Only the quotes and
// backslashes are looked at, so bytes that are no UTF-8 do not hide where it ends.
std::size_t stringEnd(std::string_view text, std::size_t i) {
    for (std::size_t k = i + 1; k < text.size(); ++k) {
        if (text[k] == '\\') {
            // Skips the escaped character, so the middle quote of "a\"b" does not end the string.
            // A backslash as the last byte runs past the end and gives kBroken.
            ++k;
        } else if (text[k] == '"') {
            return k + 1;
        }
    }
    return kBroken;
}

// Past the value that starts at i, judged by its structure alone (brackets and strings); without
// recursion, so that no nesting can exhaust the stack.
std::size_t valueEnd(std::string_view text, std::size_t i) {
    if (i >= text.size()) {
        return kBroken;
    }
    const char first = text[i];
    if (first == '"') {
        return stringEnd(text, i);
    }
    if (first == '{' || first == '[') {
        // The closing brackets still owed, innermost last. In {"a":[1} the "}" arrives while "]"
        // is owed, so the text is broken. Commas and colons are not checked here; the parser
        // judges those later.
        std::vector<char> closers;
        for (std::size_t k = i; k < text.size(); ++k) {
            const char c = text[k];
            if (c == '"') {
                const std::size_t end = stringEnd(text, k);
                if (end == kBroken) {
                    return kBroken;
                }
                // The loop's own step then lands on the first character after the string.
                k = end - 1;
            } else if (c == '{') {
                closers.push_back('}');
            } else if (c == '[') {
                closers.push_back(']');
            } else if (c == '}' || c == ']') {
                if (closers.empty() || closers.back() != c) {
                    return kBroken;
                }
                closers.pop_back();
                if (closers.empty()) {
                    return k + 1;
                }
            }
        }
        return kBroken;
    }
    // A number, a literal or any other bare run of characters; whether it means anything is left
    // to the parser. An empty run, as after the colon in {"a":,}, is broken.
    std::size_t k = i;
    while (k < text.size() && !isJsonBlank(text[k]) && text[k] != ',' && text[k] != '}' && text[k] != ']') {
        ++k;
    }
    return k > i ? k : kBroken;
}

struct MemberText {
    std::string_view key;  // with its quotes
    std::string_view value;
};

// The members of an object's text (from its "{" to its "}"); absent when its structure is broken.
std::optional<std::vector<MemberText>> memberTexts(std::string_view object) {
    const std::size_t n = object.size();
    std::vector<MemberText> members;
    // The text must begin with "{" and be at least two characters long, as valueEnd leaves it. The
    // views returned point into it, so they live no longer than it does.
    std::size_t i = pastBlanks(object, 1);
    if (i == n - 1 && object[i] == '}') {
        return members;
    }
    for (;;) {
        if (i >= n || object[i] != '"') {
            return std::nullopt;
        }
        const std::size_t keyEnd = stringEnd(object, i);
        if (keyEnd == kBroken) {
            return std::nullopt;
        }
        const std::string_view key = object.substr(i, keyEnd - i);
        i = pastBlanks(object, keyEnd);
        if (i >= n || object[i] != ':') {
            return std::nullopt;
        }
        i = pastBlanks(object, i + 1);
        const std::size_t end = valueEnd(object, i);
        if (end == kBroken) {
            return std::nullopt;
        }
        members.push_back({key, object.substr(i, end - i)});
        i = pastBlanks(object, end);
        if (i < n && object[i] == ',') {
            // Another member must follow: for {"a":1,} the loop meets "}" where a quote is due and
            // gives up.
            i = pastBlanks(object, i + 1);
            continue;
        }
        if (i == n - 1 && object[i] == '}') {
            return members;
        }
        return std::nullopt;
    }
}

bool startsWith(const std::vector<std::string>& path, const std::vector<std::string>& prefix) {
    return path.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

class Salvager {
  public:
    explicit Salvager(SalvagedObject& out) : out_(out) {}

    // Reads the object's text into `into` member by member; false when its structure is broken.
    bool read(std::string_view object, std::size_t maxDepth, std::size_t level,
              const std::vector<std::string>& path, const std::string& keyPath, Json& into) {
        const auto members = memberTexts(object);
        // Both refusals come before `into` or out_ is touched, so a nested read that fails leaves
        // no trace.
        if (!members || maxDepth == 0) {
            return false;
        }
        into = Json::object();
        for (const MemberText& member : *members) {
            // Parsing the key resolves its escapes. A key that does not parse is still named, from
            // its repaired raw text, but its value is then given up unread.
            const std::optional<Json> parsedKey = parse(member.key, 1);
            const bool keyReads = parsedKey && parsedKey->is_string();
            const std::string key = keyReads ? parsedKey->get<std::string>()
                                             : utf8::repaired(member.key.substr(1, member.key.size() - 2));
            std::vector<std::string> memberPath = path;
            memberPath.push_back(key);
            const std::string memberKeyPath = joinedKeyPath(keyPath, key);
            // An unreadable member left a null under its key, so it counts as given too. The
            // clearing must come before readValue, which may list this same path anew:
            // {"a":x,"a":1} ends with 1 and nothing unreadable.
            if (into.contains(key)) {
                out_.duplicateKeys.push_back(memberKeyPath);
                // The last one stands, in place of whatever the earlier one left.
                std::erase_if(out_.unreadableMembers, [&](const std::vector<std::string>& unreadable) {
                    return startsWith(unreadable, memberPath);
                });
            }
            into[key] = readValue(member.value, keyReads, maxDepth, level, memberPath, memberKeyPath);
        }
        return true;
    }

  private:
    Json readValue(std::string_view text, bool keyReads, std::size_t maxDepth, std::size_t level,
                   const std::vector<std::string>& path, const std::string& keyPath) {
        if (keyReads) {
            std::vector<std::string> duplicates;
            // The enclosing object has used one level, hence maxDepth - 1: with 2, {"a":[1]} reads
            // and the value in {"a":[[1]]} does not. Duplicates found before a failed parse are
            // dropped with the local list, since the member-by-member read below finds its own.
            if (std::optional<Json> value = parse(text, maxDepth - 1, &duplicates)) {
                for (const std::string& duplicate : duplicates) {
                    out_.duplicateKeys.push_back(joinedKeyPath(keyPath, duplicate));
                }
                return std::move(*value);
            }
            Json inner;
            // Only objects are gone into; an array with one bad element is unreadable as a whole.
            if (level + 1 < salvageLevels && text.front() == '{' &&
                read(text, maxDepth - 1, level + 1, path, keyPath, inner)) {
                return inner;
            }
        }
        out_.unreadableMembers.push_back(path);
        return nullptr;
    }

    SalvagedObject& out_;
};

}  // namespace

std::optional<SalvagedObject> salvageObject(std::string_view bytes, std::size_t maxDepth) {
    const std::size_t start = pastBlanks(bytes, 0);
    if (start >= bytes.size() || bytes[start] != '{') {
        return std::nullopt;
    }
    const std::size_t end = valueEnd(bytes, start);
    // Anything but blanks after the closing brace refuses the whole text.
    if (end == kBroken || pastBlanks(bytes, end) != bytes.size()) {
        return std::nullopt;
    }
    SalvagedObject out;
    Salvager salvager(out);
    if (!salvager.read(bytes.substr(start, end - start), maxDepth, 0, {}, "", out.object)) {
        return std::nullopt;
    }
    return out;
}

}  // namespace glimmet::json
