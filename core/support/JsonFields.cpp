#include "core/support/JsonFields.h"

#include <algorithm>

#include "core/support/NumberFormat.h"

namespace glimmet::json {

namespace {

// The DOM builder with a bound on nesting: refusing a level stops the parse there.
class DepthLimitedDomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    DepthLimitedDomParser(Json& result, std::size_t maxDepth)
        : json_sax_dom_parser(result, /*allow_exceptions=*/false), maxDepth_(maxDepth) {}

    bool start_object(std::size_t elements) {
        return ++depth_ <= maxDepth_ && json_sax_dom_parser::start_object(elements);
    }
    bool end_object() {
        --depth_;
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) {
        return ++depth_ <= maxDepth_ && json_sax_dom_parser::start_array(elements);
    }
    bool end_array() {
        --depth_;
        return json_sax_dom_parser::end_array();
    }

  private:
    const std::size_t maxDepth_;
    std::size_t depth_ = 0;
};

thread_local DecodeFailurePath* currentFailurePath = nullptr;
thread_local DecodeRepairs* currentRepairs = nullptr;

std::string indexText(std::size_t index) {
    return "[" + number::formatInteger(static_cast<std::int64_t>(index)) + "]";
}

// A list element found by its "id" text among the elements of `list`.
Json* elementWithId(Json& list, const std::string& id) {
    for (Json& element : list) {
        if (element.is_object()) {
            const auto found = element.find("id");
            if (found != element.end() && found->is_string() && found->get_ref<const std::string&>() == id) {
                return &element;
            }
        }
    }
    return nullptr;
}

}  // namespace

std::optional<Json> parse(std::string_view bytes) {
    Json value = Json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) {
        return std::nullopt;
    }
    return value;
}

std::optional<Json> parse(std::string_view bytes, std::size_t maxDepth) {
    Json value;
    DepthLimitedDomParser builder(value, maxDepth);
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder) || builder.is_errored()) {
        return std::nullopt;
    }
    return value;
}

std::string dumpPretty(const Json& value) {
    // nlohmann never escapes "/", and invalid UTF-8 is replaced rather than thrown on.
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

DecodeFailurePath::DecodeFailurePath() : outer_(currentFailurePath) {
    currentFailurePath = this;
}

DecodeFailurePath::~DecodeFailurePath() {
    currentFailurePath = outer_;
}

void DecodeFailurePath::enter(std::string_view key) {
    if (currentFailurePath != nullptr) {
        currentFailurePath->entered_.emplace_back(key);
    }
}

void DecodeFailurePath::enterIndex(std::size_t index) {
    if (currentFailurePath != nullptr) {
        currentFailurePath->entered_.push_back("[" + number::formatInteger(static_cast<std::int64_t>(index)) +
                                               "]");
    }
}

void DecodeFailurePath::leave() {
    if (currentFailurePath != nullptr && !currentFailurePath->entered_.empty()) {
        currentFailurePath->entered_.pop_back();
    }
}

void DecodeFailurePath::fail(std::string_view key) {
    DecodeFailurePath* const recorder = currentFailurePath;
    // The innermost failure is reported first; the enclosing values that fail with it add nothing.
    if (recorder == nullptr || recorder->failed_) {
        return;
    }
    recorder->failed_ = true;
    std::string path;
    const auto append = [&path](std::string_view part) {
        if (part.empty()) {
            return;
        }
        if (!path.empty() && part.front() != '[') {
            path += '.';
        }
        path += part;
    };
    for (const std::string& part : recorder->entered_) {
        append(part);
    }
    append(key);
    recorder->path_ = std::move(path);
}

}  // namespace glimmet::json

namespace glimmet::json {

ObjectReader::~ObjectReader() {
    if (!repairing_ || !ok() || !object_.is_object()) {
        return;
    }
    for (auto it = object_.begin(); it != object_.end(); ++it) {
        if (std::find(asked_.begin(), asked_.end(), it.key()) == asked_.end()) {
            DecodeRepairs::keepUnknown(it.key(), it.value());
        }
    }
}

DecodeRepairs::DecodeRepairs() : outer_(currentRepairs) {
    currentRepairs = this;
}

DecodeRepairs::~DecodeRepairs() {
    currentRepairs = outer_;
}

bool DecodeRepairs::active() {
    return currentRepairs != nullptr;
}

void DecodeRepairs::enter(std::string_view key) {
    if (currentRepairs != nullptr) {
        currentRepairs->entered_.push_back(Step{std::string(key), false, std::nullopt});
    }
}

void DecodeRepairs::enterElement(std::size_t index, const Json& element) {
    if (currentRepairs == nullptr) {
        return;
    }
    std::optional<std::string> id;
    if (element.is_object()) {
        if (const auto found = element.find("id"); found != element.end() && found->is_string()) {
            id = found->get<std::string>();
        }
    }
    currentRepairs->entered_.push_back(Step{indexText(index), true, std::move(id)});
}

void DecodeRepairs::leave() {
    if (currentRepairs != nullptr && !currentRepairs->entered_.empty()) {
        currentRepairs->entered_.pop_back();
    }
}

std::string DecodeRepairs::pathTo(std::string_view last) const {
    std::string path;
    const auto append = [&path](std::string_view part, bool element) {
        if (!path.empty() && !element) {
            path += '.';
        }
        path += part;
    };
    for (const Step& step : entered_) {
        append(step.key, step.isElement);
    }
    if (!last.empty()) {
        append(last, last.front() == '[');
    }
    return path;
}

void DecodeRepairs::record(std::string_view key) {
    if (currentRepairs != nullptr) {
        currentRepairs->paths_.push_back(currentRepairs->pathTo(key));
    }
}

void DecodeRepairs::recordElement(std::size_t index) {
    record(indexText(index));
}

void DecodeRepairs::keepUnknown(std::string_view key, const Json& value) {
    if (currentRepairs != nullptr) {
        currentRepairs->unknown_.push_back(UnknownMember{currentRepairs->entered_, std::string(key), value});
    }
}

void DecodeRepairs::restoreUnknown(Json& into, const std::vector<UnknownMember>& members) {
    for (const UnknownMember& member : members) {
        Json* place = &into;
        for (const Step& step : member.place) {
            if (step.isElement) {
                place =
                    place->is_array() && step.elementId ? elementWithId(*place, *step.elementId) : nullptr;
            } else if (place->is_object()) {
                const auto found = place->find(step.key);
                place = found != place->end() ? &*found : nullptr;
            } else {
                place = nullptr;
            }
            if (place == nullptr) {
                break;
            }
        }
        if (place != nullptr && place->is_object() && !place->contains(member.key)) {
            (*place)[member.key] = member.value;
        }
    }
}

}  // namespace glimmet::json
