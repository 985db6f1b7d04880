// Hex text helpers shared by the tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

std::vector<uint8_t> fromHex(const std::string& hex);
// Lower-case digits unless upperCase, no separators.
std::string toHex(const uint8_t* bytes, size_t length, bool upperCase = false);
inline std::string toHex(const std::vector<uint8_t>& bytes, bool upperCase = false) {
    return toHex(bytes.data(), bytes.size(), upperCase);
}
