#pragma once

#include "json_string.h"
#include "text_format.h"

#include <cmath>
#include <string>
#include <vector>

namespace kestrin::common {

// A number as JSON: the shortest decimal that reads back as the value; null when not finite.
template <typename Number> std::string jsonNumber(Number value) {
    return std::isfinite(value) ? shortestDecimal(value) : "null";
}

// One JSON object or array written member by member, two spaces per level: str(indent)
// gives the text for a value that stands at that indentation.
class JsonWriter {
public:
    enum class Kind { Object, Array };
    explicit JsonWriter(Kind kind = Kind::Object) : kind_(kind) {}

    // A member whose value is already JSON text; in an array the name is ignored.
    JsonWriter& add(const std::string& name, const std::string& json) {
        members_.push_back(kind_ == Kind::Object ? jsonString(name) + ": " + json : json);
        return *this;
    }
    JsonWriter& add(const std::string& name, int value) { return add(name, std::to_string(value)); }
    JsonWriter& add(const std::string& name, float value) { return add(name, jsonNumber(value)); }
    JsonWriter& add(const std::string& name, double value) { return add(name, jsonNumber(value)); }
    JsonWriter& flag(const std::string& name, bool value) {
        return add(name, std::string(value ? "true" : "false"));
    }
    JsonWriter& text(const std::string& name, const std::string& value) {
        return add(name, jsonString(value));
    }
    // Array elements.
    JsonWriter& element(const std::string& json) { return add({}, json); }

    std::string str(int indent) const {
        const char* brackets = kind_ == Kind::Object ? "{}" : "[]";
        if (members_.empty())
            return brackets;
        const std::string inner(static_cast<std::size_t>(indent + 2), ' ');
        std::string json(1, brackets[0]);
        json += "\n";
        for (std::size_t i = 0; i < members_.size(); ++i)
            json += inner + members_[i] + (i + 1 < members_.size() ? ",\n" : "\n");
        return json + std::string(static_cast<std::size_t>(indent), ' ') + brackets[1];
    }

    // The same on one line, members parted by ", ": for rows of a table.
    std::string line() const {
        const char* brackets = kind_ == Kind::Object ? "{}" : "[]";
        std::string json(1, brackets[0]);
        for (std::size_t i = 0; i < members_.size(); ++i)
            json += (i == 0 ? "" : ", ") + members_[i];
        return json + brackets[1];
    }

private:
    Kind kind_;
    std::vector<std::string> members_;
};

} // namespace kestrin::common
