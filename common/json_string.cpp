/*
 * Turns arbitrary bytes into JSON strings or into well-formed UTF-8. Both public functions walk
 * the text by index and ask utf8Length about each byte from 0x80 up: a valid sequence is copied
 * whole, while a stray byte is converted alone and the walk resumes at the very next byte. Because
 * they share that test, they agree on which bytes are stray.
 */
#include "json_string.h"

#include "text_format.h"

namespace kestrin::common {
namespace {

bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[i], or 0 when the byte there does not
// begin one: overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
std::size_t utf8Length(const std::string& text, std::size_t i) {
    // char may be signed, so bytes are compared as unsigned; otherwise 0xC2 could be negative and
    // fail the range tests.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = at(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms of characters below
    // U+0080.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0 a second byte below 0xA0 would be overlong (under U+0800); after 0xED one
        // above 0x9F would give a surrogate (U+D800 and up).
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0 a second byte below 0x90 would be overlong (under U+10000); after 0xF4 one
        // above 0x8F would pass U+10FFFF.
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // The length is tested first, so a sequence cut off by the end of the text is refused before
    // its missing bytes are read.
    if (i + length > text.size() || at(i + 1) < low || at(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(at(i + k)))
            return 0;
    return length;
}

} // namespace

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            out += formatted("\\u%04x", c);
        } else if (c >= 0x80) {
            const std::size_t length = utf8Length(text, i);
            if (length == 0) {
                out += formatted("\\u%04x", c);
            } else {
                out.append(text, i, length);
                i += length;
                continue;
            }
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

std::string wellFormedUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : utf8Length(text, i);
        if (length > 0) {
            out.append(text, i, length);
            i += length;
            continue;
        }
        // The two-byte form of U+0080 to U+00FF: 0xE9 gives 0xC3 (0xC0 with the top two bits, 3)
        // and 0xA9 (0x80 with the low six, 0x29).
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
        ++i;
    }
    return out;
}

} // namespace kestrin::common
