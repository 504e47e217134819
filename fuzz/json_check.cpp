/*
 * Checks a text against the JSON grammar by recursive descent, building no values on the way. The
 * methods share one read position, i_: they test the character there, move past what they accept
 * and answer whether the text still fits. document() starts value(), which picks a rule from the
 * first character, and container() calls value() again for its elements. A rule that fails leaves
 * i_ where it stopped, so its false has to end the whole check.
 */
#include "json_check.h"

#include <cstring>

namespace fuzzing {
namespace {

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : s_(text) {}

    bool document() {
        space();
        if (!value(0))
            return false;
        space();
        // Text left over makes the document invalid: for 01, number() stops after the 0 and this
        // comparison refuses the 1.
        return i_ == s_.size();
    }

private:
    static constexpr int kDeepest = 64;

    bool value(int depth) {
        // Depth counts from 0, so values are read at depths 0 to 64 and one at 65 is refused; this
        // bounds the recursion however deeply the input is nested.
        if (depth > kDeepest || i_ >= s_.size())
            return false;
        switch (s_[i_]) {
        case '{':
            return container(depth, '}', true);
        case '[':
            return container(depth, ']', false);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

    bool container(int depth, char close, bool object) {
        ++i_;
        space();
        // An empty container closes here, before the loop. After a comma the loop demands another
        // element, so [1,] fails in value() at the closing bracket.
        if (take(close))
            return true;
        for (;;) {
            if (object) {
                if (!string())
                    return false;
                space();
                if (!take(':'))
                    return false;
                space();
            }
            if (!value(depth + 1))
                return false;
            space();
            if (take(close))
                return true;
            if (!take(','))
                return false;
            space();
        }
    }

    bool string() {
        if (!take('"'))
            return false;
        while (i_ < s_.size()) {
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            if (c == '"') {
                ++i_;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape())
                    return false;
            } else if (!utf8Character()) {
                return false;
            }
        }
        return false;
    }

    bool escape() {
        ++i_;
        if (i_ >= s_.size())
            return false;
        const char c = s_[i_++];
        if (std::strchr("\"\\/bfnrt", c) != nullptr)
            return true;
        if (c != 'u' || i_ + 4 > s_.size())
            return false;
        for (int k = 0; k < 4; ++k)
            if (std::strchr("0123456789abcdefABCDEF", s_[i_++]) == nullptr)
                return false;
        return true;
    }

    bool utf8Character() {
        const unsigned char c = static_cast<unsigned char>(s_[i_]);
        int continuation = 0;
        unsigned code = 0;
        if (c < 0x80) {
            ++i_;
            return true;
        } else if (c >= 0xC2 && c <= 0xDF) {
            continuation = 1;
            code = c & 0x1Fu;
        } else if (c >= 0xE0 && c <= 0xEF) {
            continuation = 2;
            code = c & 0x0Fu;
        } else if (c >= 0xF0 && c <= 0xF4) {
            continuation = 3;
            code = c & 0x07u;
        } else {
            return false;
        }
        ++i_;
        for (int k = 0; k < continuation; ++k, ++i_) {
            if (i_ >= s_.size() || (static_cast<unsigned char>(s_[i_]) & 0xC0u) != 0x80u)
                return false;
            code = code << 6 | (static_cast<unsigned char>(s_[i_]) & 0x3Fu);
        }
        // The smallest code for each number of continuation bytes, which refuses overlong forms:
        // E0 80 80 decodes to 0, below 0x800. The bytes E2 82 AC give 0x2, then 0x82, then 0x20AC,
        // which passes.
        const unsigned smallest[] = {0, 0x80, 0x800, 0x10000};
        return code >= smallest[continuation] && code <= 0x10FFFF &&
               !(code >= 0xD800 && code <= 0xDFFF);
    }

    bool number() {
        take('-');
        if (take('0')) {
        } else if (!digits()) {
            return false;
        }
        if (take('.') && !digits())
            return false;
        if (take('e') || take('E')) {
            if (!take('+'))
                take('-');
            if (!digits())
                return false;
        }
        return true;
    }

    bool digits() {
        const std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9')
            ++i_;
        return i_ > start;
    }

    bool word(const char* w) {
        const std::size_t n = std::strlen(w);
        if (s_.compare(i_, n, w) != 0)
            return false;
        i_ += n;
        return true;
    }

    bool take(char c) {
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }

    void space() {
        // strchr also finds the terminator of its list, so without the last test a NUL byte in the
        // text would count as white space.
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]) != nullptr && s_[i_] != '\0')
            ++i_;
    }

    // A reference, not a copy: the text has to outlive the reader, as it does within the single
    // expression of isValidJson().
    const std::string& s_;
    std::size_t i_ = 0;
};

} // namespace

bool isValidJson(const std::string& text) {
    return JsonReader(text).document();
}

} // namespace fuzzing
