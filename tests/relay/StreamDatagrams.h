#pragma once
// Stream datagrams written by hand (big-endian, as on the wire), for tests that send what a well-behaved
// end never would.
#include <cstdint>
#include <string>
#include <string_view>

namespace Tallowmere::Testing {

// The header: the cumulative acknowledgement and the selective mask.
inline std::string StreamHeader(uint32_t ack, uint32_t mask) {
    std::string d;
    for (uint32_t v : {ack, mask})
        for (int shift = 24; shift >= 0; shift -= 8)
            d.push_back(static_cast<char>(v >> shift));
    return d;
}

// d with one more message: its sequence, its length (LEB128) and its bytes.
inline std::string WithMessage(std::string d, uint32_t seq, std::string_view bytes) {
    for (int shift = 24; shift >= 0; shift -= 8)
        d.push_back(static_cast<char>(seq >> shift));
    size_t n = bytes.size();
    for (; n >= 0x80; n >>= 7)
        d.push_back(static_cast<char>((n & 0x7f) | 0x80));
    d.push_back(static_cast<char>(n));
    d.append(bytes);
    return d;
}

} // namespace Tallowmere::Testing
