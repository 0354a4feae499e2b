/*
 * Checks one UTF-8 sequence by its lead byte: 0xC2 to 0xDF lead two bytes, 0xE0 to 0xEF three,
 * 0xF0 to 0xF4 four. Any other lead gives null, including a lone continuation byte or 0xC0 and
 * 0xC1.
 */
#pragma once

#include <cstdint>

namespace oskavin {

// Past one well-formed UTF-8 sequence at p (no overlong forms, surrogates or
// code points past U+10FFFF), or null.
inline const char *after_utf8(const char *p, const char *end)
{
    const auto at = [p](int i) { return static_cast<std::uint8_t>(p[i]); };
    const auto tail = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
    const std::uint8_t b0 = at(0);
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return end - p >= 2 && tail(at(1)) ? p + 2 : nullptr;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (end - p < 3)
            return nullptr;
        const std::uint8_t b1 = at(1);
        // After 0xE0 the second byte must be at least 0xA0, ruling out overlong forms; after 0xED
        // it is at most 0x9F, ruling out surrogates.
        const bool second = b0 == 0xE0 ? (b1 >= 0xA0 && b1 <= 0xBF)
            : b0 == 0xED               ? (b1 >= 0x80 && b1 <= 0x9F)
                                       : tail(b1);
        return second && tail(at(2)) ? p + 3 : nullptr;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (end - p < 4)
            return nullptr;
        const std::uint8_t b1 = at(1);
        // 0xF0 needs at least 0x90 against overlong forms, and 0xF4 at most 0x8F, so nothing
        // passes U+10FFFF.
        const bool second = b0 == 0xF0 ? (b1 >= 0x90 && b1 <= 0xBF)
            : b0 == 0xF4               ? (b1 >= 0x80 && b1 <= 0x8F)
                                       : tail(b1);
        return second && tail(at(2)) && tail(at(3)) ? p + 4 : nullptr;
    }
    return nullptr;
}

} // namespace oskavin
