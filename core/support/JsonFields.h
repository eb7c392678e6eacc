#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/support/Date.h"
#include "core/support/Enumeration.h"
#include "core/support/Uuid.h"

// JSON coding for the program's own records. Records provide, beside themselves,
//   bool decodeJson(const nlohmann::json&, T&)   and   nlohmann::json encodeJson(const T&)
// and read their objects with ObjectReader, which tells a missing key, a null and a value of the
// wrong type apart. Nothing here throws.
namespace glimmet::json {

using Json = nlohmann::json;

// Parses JSON text; absent when it is not JSON.
std::optional<Json> parse(std::string_view bytes);
// The same, also absent when arrays and objects nest deeper than `maxDepth`: a file of brackets
// would otherwise cost many times its size in memory.
std::optional<Json> parse(std::string_view bytes, std::size_t maxDepth);
// The same, adding to `duplicateKeys` (when given) the key path of each key given twice in one
// object ("customActions", "translate.engine", "searchEngines[1].name"); the object keeps the last.
std::optional<Json> parse(std::string_view bytes, std::size_t maxDepth,
                          std::vector<std::string>* duplicateKeys);
// A key path and one more step: a key after a dot, an index ("[2]") as it is.
std::string joinedKeyPath(std::string_view path, std::string_view step);

// Records where the first value that failed to decode lies while it lives, as a key path
// ("ai.model.temperature", "searchEngines[2].url"). One per thread; an inner one hides an outer one.
class DecodeFailurePath {
  public:
    DecodeFailurePath();
    ~DecodeFailurePath();
    DecodeFailurePath(const DecodeFailurePath&) = delete;
    DecodeFailurePath& operator=(const DecodeFailurePath&) = delete;

    // Empty when nothing failed, or the failure was the top value itself.
    const std::string& path() const { return path_; }

    // Called by the decoders: a value is entered, left, or failed at `key` below the entered ones.
    static void enter(std::string_view key);
    static void enterIndex(std::size_t index);
    static void leave();
    static void fail(std::string_view key);

  private:
    DecodeFailurePath* outer_;
    std::vector<std::string> entered_;
    bool failed_ = false;
    std::string path_;
};

// While one lives on a thread, the decoders repair what they can instead of failing: a value that is
// missing where it is required, null there, of the wrong type or out of its type's range keeps its
// record's default, and a list element that cannot be read at all is left out. Each repair is kept
// as its key path. A field read with ObjectReader::identity is never repaired: its record fails, so
// a list leaves the element out. The members of objects that no reader asked for are kept too, with
// where they were, so that what is written back can hold them again.
class DecodeRepairs {
  public:
    // One step of a member's place: a key, or a list element known by its "id" text (absent when
    // the element has none, and then the place cannot be found again).
    struct Step {
        std::string key;
        bool isElement = false;
        std::optional<std::string> elementId;
        bool operator==(const Step&) const = default;
    };
    struct UnknownMember {
        std::vector<Step> place;
        std::string key;
        Json value;
        bool operator==(const UnknownMember&) const = default;
    };

    DecodeRepairs();
    ~DecodeRepairs();
    DecodeRepairs(const DecodeRepairs&) = delete;
    DecodeRepairs& operator=(const DecodeRepairs&) = delete;

    // The key paths repaired, in the order they were met ("translate.openAIModel", "searchEngines[2]").
    const std::vector<std::string>& paths() const { return paths_; }
    const std::vector<UnknownMember>& unknownMembers() const { return unknown_; }

    static bool active();
    // Called by the decoders.
    static void enter(std::string_view key);
    static void enterElement(std::size_t index, const Json& element);
    static void leave();
    static void record(std::string_view key);
    static void recordElement(std::size_t index);
    static void keepUnknown(std::string_view key, const Json& value);

    // Writes the kept members back into `into` (a record as its writer made it) where their place
    // still exists and their key is free.
    static void restoreUnknown(Json& into, const std::vector<UnknownMember>& members);

  private:
    std::string pathTo(std::string_view last) const;

    DecodeRepairs* outer_;
    std::vector<Step> entered_;
    std::vector<std::string> paths_;
    std::vector<UnknownMember> unknown_;
};

// Enters a key for the decoders nested in its lifetime.
class DecodePathStep {
  public:
    explicit DecodePathStep(std::string_view key) {
        DecodeFailurePath::enter(key);
        DecodeRepairs::enter(key);
    }
    DecodePathStep(std::size_t index, const Json& element) {
        DecodeFailurePath::enterIndex(index);
        DecodeRepairs::enterElement(index, element);
    }
    ~DecodePathStep() {
        DecodeFailurePath::leave();
        DecodeRepairs::leave();
    }
    DecodePathStep(const DecodePathStep&) = delete;
    DecodePathStep& operator=(const DecodePathStep&) = delete;
};

// Pretty text with keys sorted (nlohmann's object keeps its keys ordered) and "/" unescaped.
std::string dumpPretty(const Json& value);

template <typename T>
struct Codec {
    static bool decode(const Json& j, T& out) { return decodeJson(j, out); }
    static Json encode(const T& v) { return encodeJson(v); }
};

template <>
struct Codec<bool> {
    static bool decode(const Json& j, bool& out) {
        if (!j.is_boolean()) {
            return false;
        }
        out = j.get<bool>();
        return true;
    }
    static Json encode(bool v) { return v; }
};

template <>
struct Codec<std::string> {
    static bool decode(const Json& j, std::string& out) {
        if (!j.is_string()) {
            return false;
        }
        out = j.get_ref<const std::string&>();
        return true;
    }
    static Json encode(const std::string& v) { return v; }
};

// Integers refuse fractions and values out of their type's range; 20.0 reads as 20.
template <typename I>
requires(std::is_integral_v<I> && !std::is_same_v<I, bool>) struct Codec<I> {
    static bool decode(const Json& j, I& out) {
        if (j.is_number_unsigned()) {
            const auto v = j.get<std::uint64_t>();
            if (v > static_cast<std::uint64_t>(std::numeric_limits<I>::max())) {
                return false;
            }
            out = static_cast<I>(v);
            return true;
        }
        if (j.is_number_integer()) {
            const auto v = j.get<std::int64_t>();
            if constexpr (std::is_unsigned_v<I>) {
                if (v < 0 || static_cast<std::uint64_t>(v) > std::numeric_limits<I>::max()) {
                    return false;
                }
            } else {
                if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max()) {
                    return false;
                }
            }
            out = static_cast<I>(v);
            return true;
        }
        if (j.is_number_float()) {
            const double d = j.get<double>();
            // 2^digits is the first value past the maximum (which itself may round up to it as a double).
            if (!std::isfinite(d) || std::trunc(d) != d ||
                d < static_cast<double>(std::numeric_limits<I>::min()) ||
                d >= std::ldexp(1.0, std::numeric_limits<I>::digits)) {
                return false;
            }
            out = static_cast<I>(d);
            return true;
        }
        return false;
    }
    static Json encode(I v) { return v; }
};

template <>
struct Codec<double> {
    static bool decode(const Json& j, double& out) {
        if (!j.is_number()) {
            return false;
        }
        out = j.get<double>();
        return true;
    }
    static Json encode(double v) { return v; }
};

template <>
struct Codec<Date> {
    static bool decode(const Json& j, Date& out) {
        if (!j.is_number()) {
            return false;
        }
        out = Date{j.get<double>()};
        return true;
    }
    static Json encode(const Date& v) { return v.secondsSinceReferenceDate; }
};

template <>
struct Codec<Uuid> {
    static bool decode(const Json& j, Uuid& out) {
        if (!j.is_string()) {
            return false;
        }
        const auto parsed = Uuid::fromString(j.get_ref<const std::string&>());
        if (!parsed) {
            return false;
        }
        out = *parsed;
        return true;
    }
    static Json encode(const Uuid& v) { return v.toString(); }
};

template <StoredEnum E>
struct Codec<E> {
    static bool decode(const Json& j, E& out) {
        if (!j.is_string()) {
            return false;
        }
        const auto parsed = fromRawValue<E>(j.get_ref<const std::string&>());
        if (!parsed) {
            return false;
        }
        out = *parsed;
        return true;
    }
    static Json encode(E v) { return std::string(rawValue(v)); }
};

template <typename T>
struct Codec<std::vector<T>> {
    static bool decode(const Json& j, std::vector<T>& out) {
        if (!j.is_array()) {
            return false;
        }
        std::vector<T> items;
        items.reserve(j.size());
        std::size_t index = 0;
        for (const Json& element : j) {
            T item{};
            bool decoded = false;
            {
                const DecodePathStep step(index, element);
                decoded = Codec<T>::decode(element, item);
                if (!decoded && !DecodeRepairs::active()) {
                    DecodeFailurePath::fail({});
                    return false;
                }
            }
            if (decoded) {
                items.push_back(std::move(item));
            } else {
                DecodeRepairs::recordElement(index);
            }
            ++index;
        }
        out = std::move(items);
        return true;
    }
    static Json encode(const std::vector<T>& v) {
        Json array = Json::array();
        for (const T& item : v) {
            array.push_back(Codec<T>::encode(item));
        }
        return array;
    }
};

template <typename T>
struct Codec<std::map<std::string, T>> {
    static bool decode(const Json& j, std::map<std::string, T>& out) {
        if (!j.is_object()) {
            return false;
        }
        std::map<std::string, T> items;
        for (auto it = j.begin(); it != j.end(); ++it) {
            T item{};
            bool decoded = false;
            {
                const DecodePathStep step(it.key());
                decoded = Codec<T>::decode(it.value(), item);
                if (!decoded && !DecodeRepairs::active()) {
                    DecodeFailurePath::fail({});
                    return false;
                }
            }
            if (decoded) {
                items.emplace(it.key(), std::move(item));
            } else {
                DecodeRepairs::record(it.key());
            }
        }
        out = std::move(items);
        return true;
    }
    static Json encode(const std::map<std::string, T>& v) {
        Json object = Json::object();
        for (const auto& [key, item] : v) {
            object[key] = Codec<T>::encode(item);
        }
        return object;
    }
};

template <typename T>
bool decode(const Json& j, T& out) {
    return Codec<T>::decode(j, out);
}

template <typename T>
Json encode(const T& v) {
    return Codec<T>::encode(v);
}

// Decodes a whole value; absent when it does not decode.
template <typename T>
std::optional<T> decodeValue(const Json& j) {
    T out{};
    if (!Codec<T>::decode(j, out)) {
        return std::nullopt;
    }
    return out;
}

enum class FieldStatus { present, missing, null };

// Reads the fields of one JSON object. The first failure sticks: later calls do nothing and
// `failure()` names the key and why. While a DecodeRepairs lives, what can be repaired is instead
// (see there), and the members no call asked for are kept when the reader goes.
class ObjectReader {
  public:
    explicit ObjectReader(const Json& value) : object_(value), repairing_(DecodeRepairs::active()) {
        if (!value.is_object()) {
            failure_ = "not an object";
        }
    }
    ~ObjectReader();
    ObjectReader(const ObjectReader&) = delete;
    ObjectReader& operator=(const ObjectReader&) = delete;

    bool ok() const { return failure_.empty(); }
    const std::string& failure() const { return failure_; }

    void fail(std::string_view key, std::string_view reason) {
        if (failure_.empty()) {
            failure_ = std::string(key) + ": " + std::string(reason);
            DecodeFailurePath::fail(key);
        }
    }

    FieldStatus status(std::string_view key) const {
        const Json* value = find(key);
        if (value == nullptr) {
            return FieldStatus::missing;
        }
        return value->is_null() ? FieldStatus::null : FieldStatus::present;
    }

    const Json* find(std::string_view key) const {
        if (!object_.is_object()) {
            return nullptr;
        }
        if (repairing_) {
            asked_.emplace_back(key);
        }
        const auto it = object_.find(key);
        return it == object_.end() ? nullptr : &*it;
    }

    // Missing and null fail (are repaired: `out` keeps its default).
    template <typename T>
    ObjectReader& required(std::string_view key, T& out) {
        return requiredField(key, out, repairing_);
    }

    // A field without which the record means nothing (an identifier, a part of a key combination):
    // never repaired, so a record without a readable one fails even while repairing, and the record
    // that holds it takes its default whole (a list leaves it out).
    template <typename T>
    ObjectReader& essential(std::string_view key, T& out) {
        return requiredField(key, out, false);
    }

    // Missing and null keep `out` (its default); a present value must decode.
    template <typename T>
    ObjectReader& lenient(std::string_view key, T& out) {
        if (!ok()) {
            return *this;
        }
        const Json* value = find(key);
        if (value != nullptr && !value->is_null()) {
            decodeInto(key, *value, out);
        }
        return *this;
    }

    // Missing and null give absent; a present value must decode.
    template <typename T>
    ObjectReader& optional(std::string_view key, std::optional<T>& out) {
        if (!ok()) {
            return *this;
        }
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) {
            out.reset();
            return *this;
        }
        T item{};
        if (decodeInto(key, *value, item)) {
            out = std::move(item);
        } else if (repairing_) {
            out.reset();
        }
        return *this;
    }

  private:
    template <typename T>
    ObjectReader& requiredField(std::string_view key, T& out, bool repair) {
        if (!ok()) {
            return *this;
        }
        const Json* value = find(key);
        if (value == nullptr || value->is_null()) {
            if (repair) {
                DecodeRepairs::record(key);
            } else {
                fail(key, value == nullptr ? "missing" : "null");
            }
        } else {
            decodeInto(key, *value, out, repair);
        }
        return *this;
    }

    template <typename T>
    bool decodeInto(std::string_view key, const Json& value, T& out) {
        return decodeInto(key, value, out, repairing_);
    }
    template <typename T>
    bool decodeInto(std::string_view key, const Json& value, T& out, bool repair) {
        T item{};
        bool decoded = false;
        {
            const DecodePathStep step(key);
            decoded = Codec<T>::decode(value, item);
        }
        if (!decoded) {
            if (repair) {
                DecodeRepairs::record(key);
            } else {
                fail(key, "wrong type or value");
            }
            return false;
        }
        out = std::move(item);
        return true;
    }

    const Json& object_;
    const bool repairing_;
    // The keys asked for while repairing; the others are kept as unknown members.
    mutable std::vector<std::string> asked_;
    std::string failure_;
};

// Builds one JSON object; absent optionals are left out, never written as null.
class ObjectWriter {
  public:
    template <typename T>
    ObjectWriter& set(std::string_view key, const T& value) {
        object_[std::string(key)] = Codec<T>::encode(value);
        return *this;
    }

    template <typename T>
    ObjectWriter& set(std::string_view key, const std::optional<T>& value) {
        if (value) {
            object_[std::string(key)] = Codec<T>::encode(*value);
        }
        return *this;
    }

    Json take() { return std::move(object_); }

  private:
    Json object_ = Json::object();
};

}  // namespace glimmet::json
