/*
 * Checks and cleans player text by walking its UTF-8 bytes. ValidUtf8 is the strict decoder and
 * has to come first: Next trusts its input, and the counting, width and control checks are built
 * on Next. ValidName and ValidMail keep that order through short-circuiting conditions. The
 * functions share no state and do not change the text passed in; Trim and NormalizeMail return a
 * new string.
 */
#include "Text.h"

#include <cstdint>

namespace Tallowmere::Server {

namespace {

// Decodes the code point at s[i] (valid UTF-8 assumed) and moves i past it.
uint32_t Next(std::string_view s, size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length: 0xE3 is below 0xF0, so it starts a three-byte
    // sequence.
    int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // The size test keeps a sequence cut off at the end from being read past the view; i may then
    // land beyond s.size(), which still ends the callers' loops.
    for (int k = 1; k < len && i + static_cast<size_t>(k) < s.size(); ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<size_t>(k)]) & 0x3F);
    i += static_cast<size_t>(len);
    return cp;
}

} // namespace

bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t len;
        uint32_t min;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            min = 0x10000;
        } else {
            return false;
        }
        if (i + len > s.size()) return false;
        // The shift leaves the payload bits of the lead byte: 0x7F >> 2 is 0x1F, >> 3 is 0x0F and
        // >> 4 is 0x07.
        uint32_t cp = c & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), values past the end
        // of Unicode, and UTF-16 surrogates.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

size_t CodePoints(std::string_view s) {
    size_t n = 0, i = 0;
    while (i < s.size()) {
        Next(s, i);
        ++n;
    }
    return n;
}

size_t DisplayWidth(std::string_view s) {
    size_t w = 0, i = 0;
    while (i < s.size()) {
        uint32_t cp = Next(s, i);
        bool halfKatakana = cp >= 0xFF66 && cp <= 0xFF9F;
        // "aあ" is 1 + 2 = 3 wide. An accented Latin letter counts 2 as well, being above U+007E.
        w += (halfKatakana || (cp >= 0x01 && cp <= 0x7E)) ? 1 : 2;
    }
    return w;
}

bool HasControl(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        uint32_t cp = Next(s, i);
        // C1 controls take two bytes in UTF-8 (U+0085 is C2 85), so the test needs decoded code
        // points and not bytes.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F)) return true;
    }
    return false;
}

std::string Trim(std::string_view s) {
    auto blankAt = [&](size_t i, size_t& len) {
        if (s[i] == ' ' || s[i] == '\t') {
            len = 1;
            return true;
        }
        // substr shortens the piece near the end of the text, so a tail of one or two bytes simply
        // compares unequal.
        if (s.substr(i, 3) == "\xE3\x80\x80") {
            len = 3;
            return true;
        }
        return false;
    };
    size_t b = 0, len = 0;
    while (b < s.size() && blankAt(b, len))
        b += len;
    size_t e = s.size();
    while (e > b) {
        // The ideographic space is removed as three whole bytes, which keeps the cut on a
        // character boundary; the e - b test keeps the match from reaching before b.
        if (s[e - 1] == ' ' || s[e - 1] == '\t')
            --e;
        else if (e - b >= 3 && s.substr(e - 3, 3) == "\xE3\x80\x80")
            e -= 3;
        else
            break;
    }
    return std::string(s.substr(b, e - b));
}

bool ValidName(std::string_view s, size_t maxWidth) {
    if (!ValidUtf8(s) || HasControl(s)) return false;
    if (Trim(s).empty()) return false;
    // The width is that of the text as given, so blanks at its ends use up part of maxWidth.
    return DisplayWidth(s) <= maxWidth;
}

std::string NormalizeMail(std::string_view s) {
    std::string out = Trim(s);
    // Just A to Z change. Bytes of multi-byte characters are 0x80 or higher and pass through
    // untouched.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

bool ValidMail(std::string_view s) {
    if (s.size() < 3 || s.size() > 254 || !ValidUtf8(s) || HasControl(s)) return false;
    size_t at = s.find('@');
    // Requires exactly one '@' with something before it; the second find starts just after the
    // first match.
    if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos)
        return false;
    std::string_view domain = s.substr(at + 1);
    if (domain.empty() || domain.find('.') == std::string_view::npos || domain.front() == '.' ||
        domain.back() == '.')
        return false;
    for (char c : s)
        if (c == ' ' || c == '"' || c == '<' || c == '>' || c == ',' || c == ';') return false;
    return true;
}

bool ValidPhone(std::string_view s) {
    // The length includes the '+', and testing it first makes s[0] valid to read.
    if (s.size() < 9 || s.size() > 16 || s[0] != '+') return false;
    for (size_t i = 1; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

} // namespace Tallowmere::Server
