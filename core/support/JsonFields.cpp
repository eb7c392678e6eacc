/*
 * Parses JSON text into a DOM, with or without a bound on nesting, and keeps the per-thread notes
 * made while that DOM is decoded into records. The bounded parse runs nlohmann's SAX parser over a
 * DOM builder that counts depth and can list repeated keys. DecodeFailurePath and DecodeRepairs
 * are scope objects: each makes itself current on its thread and puts the previous one back when
 * it goes, while the decoders report to the current one through static calls. Both build paths
 * from the steps still open, so every step entered must be left in reverse order.
 */
#include "core/support/JsonFields.h"

#include <algorithm>
#include <unordered_set>

#include "core/support/NumberFormat.h"

namespace glimmet::json {

namespace {

// The DOM builder with a bound on nesting: refusing a level stops the parse there. Given a list, it
// also names each key given twice in one object (the object keeps the last).
class CheckedDomParser : public nlohmann::detail::json_sax_dom_parser<Json> {
  public:
    // sax_parse is a template on the builder's type, so the methods below are the ones called
    // although they hide the base's and override nothing virtual. Each does its own bookkeeping
    // and passes the event on to the base, which builds the value.
    CheckedDomParser(Json& result, std::size_t maxDepth, std::vector<std::string>* duplicateKeys)
        : json_sax_dom_parser(result, /*allow_exceptions=*/false),
          maxDepth_(maxDepth),
          duplicateKeys_(duplicateKeys) {}

    bool null() {
        countElement();
        return json_sax_dom_parser::null();
    }
    bool boolean(bool value) {
        countElement();
        return json_sax_dom_parser::boolean(value);
    }
    bool number_integer(number_integer_t value) {
        countElement();
        return json_sax_dom_parser::number_integer(value);
    }
    bool number_unsigned(number_unsigned_t value) {
        countElement();
        return json_sax_dom_parser::number_unsigned(value);
    }
    bool number_float(number_float_t value, const string_t& text) {
        countElement();
        return json_sax_dom_parser::number_float(value, text);
    }
    bool string(string_t& value) {
        countElement();
        return json_sax_dom_parser::string(value);
    }
    bool binary(binary_t& value) {
        countElement();
        return json_sax_dom_parser::binary(value);
    }
    bool start_object(std::size_t elements) {
        return enter(false) && json_sax_dom_parser::start_object(elements);
    }
    bool key(string_t& name) {
        // A key given three times is named twice, once for each repeat. lastKey is set for repeats
        // too, since an object or array that follows takes its step from it.
        if (duplicateKeys_ != nullptr) {
            Frame& frame = frames_.back();
            if (!frame.keys.insert(name).second) {
                duplicateKeys_->push_back(pathTo(name));
            }
            frame.lastKey = name;
        }
        return json_sax_dom_parser::key(name);
    }
    bool end_object() {
        leave();
        return json_sax_dom_parser::end_object();
    }
    bool start_array(std::size_t elements) {
        return enter(true) && json_sax_dom_parser::start_array(elements);
    }
    bool end_array() {
        leave();
        return json_sax_dom_parser::end_array();
    }

  private:
    // An object or array being read, kept only while keys are checked.
    struct Frame {
        bool isArray = false;
        // Values begun so far, and so the index of the next one; it moves only for arrays.
        std::size_t elements = 0;
        std::string step;  // how its parent reaches it: a key, or "[index]"
        std::string lastKey;
        std::unordered_set<std::string> keys;
    };

    // A value in an array takes the next index.
    void countElement() {
        if (duplicateKeys_ != nullptr && !frames_.empty() && frames_.back().isArray) {
            ++frames_.back().elements;
        }
    }
    // The step an object or array that starts takes from the innermost open value.
    std::string stepOfNewValue() {
        if (frames_.empty()) {
            return {};
        }
        Frame& parent = frames_.back();
        if (parent.isArray) {
            // The old count is the new container's own index, and the container is counted at
            // once: in [5, {}] the number makes elements 1, so the object gets "[1]" and elements
            // becomes 2.
            return indexStep(parent.elements++);
        }
        return parent.lastKey;
    }
    bool enter(bool isArray) {
        // The level is counted before the test, so with maxDepth 1 "[]" passes and "[[" stops at
        // the second bracket, and with 0 only a scalar can be read. Depth is counted with or
        // without a key list; frames_ is filled only with one.
        if (++depth_ > maxDepth_) {
            return false;
        }
        if (duplicateKeys_ != nullptr) {
            std::string step = stepOfNewValue();
            frames_.push_back(Frame{isArray, 0, std::move(step), {}, {}});
        }
        return true;
    }
    void leave() {
        --depth_;
        if (duplicateKeys_ != nullptr && !frames_.empty()) {
            frames_.pop_back();
        }
    }
    static std::string indexStep(std::size_t index) {
        return "[" + number::formatInteger(static_cast<std::int64_t>(index)) + "]";
    }
    std::string pathTo(const std::string& name) const {
        std::string path;
        // Starts at 1 because frame 0 is the outermost value, whose step is empty. In
        // {"a":[{},{"b":1,"b":2}]} the later frames hold "a" and "[1]", so the second "b" is named
        // "a[1].b".
        for (std::size_t k = 1; k < frames_.size(); ++k) {
            path = joinedKeyPath(path, frames_[k].step);
        }
        return joinedKeyPath(path, name);
    }

    const std::size_t maxDepth_;
    std::vector<std::string>* const duplicateKeys_;
    std::size_t depth_ = 0;
    std::vector<Frame> frames_;
};

// The innermost living recorder of each kind on this thread, or null. They link outwards through
// outer_, so they must go in the reverse order of their making, on the thread that made them.
thread_local DecodeFailurePath* currentFailurePath = nullptr;
thread_local DecodeRepairs* currentRepairs = nullptr;

std::string indexText(std::size_t index) {
    return "[" + number::formatInteger(static_cast<std::int64_t>(index)) + "]";
}

// A list element found by its "id" text among the elements of `list`.
Json* elementWithId(Json& list, const std::string& id) {
    // When two elements share an id the first one wins; elements that are no objects, or whose id
    // is missing or not text, are passed over.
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
    return parse(bytes, maxDepth, nullptr);
}

std::optional<Json> parse(std::string_view bytes, std::size_t maxDepth,
                          std::vector<std::string>* duplicateKeys) {
    Json value;
    CheckedDomParser builder(value, maxDepth, duplicateKeys);
    // A refused level makes sax_parse return false just as a syntax error does, so callers cannot
    // tell the two apart; the half-built value is dropped.
    if (!Json::sax_parse(bytes.begin(), bytes.end(), &builder) || builder.is_errored()) {
        return std::nullopt;
    }
    return value;
}

std::string joinedKeyPath(std::string_view path, std::string_view step) {
    // The step's first character alone decides: "a" and "b" give "a.b", "a" and "[2]" give "a[2]".
    // A key that itself begins with "[" is therefore joined without a dot.
    if (path.empty() || step.empty() || step.front() == '[') {
        return std::string(path) + std::string(step);
    }
    return std::string(path) + "." + std::string(step);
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
    // The path has to be built now, because the entered steps are popped as the decoders unwind.
    // With "a" and "[2]" entered and the key "b" it becomes "a[2].b".
    for (const std::string& part : recorder->entered_) {
        append(part);
    }
    append(key);
    recorder->path_ = std::move(path);
}

}  // namespace glimmet::json

namespace glimmet::json {

ObjectReader::~ObjectReader() {
    // A reader that failed keeps nothing, as its record is not used. The reader must go while the
    // step of its own value is still entered, because keepUnknown takes the open steps as the
    // members' place. Keys only asked about through status() or find() count as asked for.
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
    // A reader looks at active() once, when it is made, so this object must exist before the
    // readers it is to serve.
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
    // The index is good only for reporting: once unreadable elements are left out, later ones move
    // up. The id text is what finds the element again when members are restored.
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
        // Entered steps know whether they are elements, while `last` comes as bare text and is
        // judged by its first character.
        append(step.key, step.isElement);
    }
    if (!last.empty()) {
        append(last, last.front() == '[');
    }
    return path;
}

void DecodeRepairs::record(std::string_view key) {
    if (currentRepairs != nullptr) {
        // The key is added to the open steps, so its own step must have been left first; otherwise
        // "a" would be recorded as "a.a".
        currentRepairs->paths_.push_back(currentRepairs->pathTo(key));
    }
}

void DecodeRepairs::recordElement(std::size_t index) {
    record(indexText(index));
}

void DecodeRepairs::keepUnknown(std::string_view key, const Json& value) {
    if (currentRepairs != nullptr) {
        // The open steps are copied, since entered_ goes on changing as decoding moves along.
        currentRepairs->unknown_.push_back(UnknownMember{currentRepairs->entered_, std::string(key), value});
    }
}

void DecodeRepairs::restoreUnknown(Json& into, const std::vector<UnknownMember>& members) {
    for (const UnknownMember& member : members) {
        // Each member is walked to from the top, one step at a time. An empty place means `into`
        // itself, and nothing on the way is created: a member whose object is gone is skipped.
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
        // What the writer wrote wins over the kept member.
        if (place != nullptr && place->is_object() && !place->contains(member.key)) {
            (*place)[member.key] = member.value;
        }
    }
}

}  // namespace glimmet::json
