/*
 * Maps a Value to its runtime type letter by variant index, and prints whole numbers.
 */
#include "core/value.h"

#include <cmath>
#include <cstdio>

namespace dyx {

char Value::typeLetter() const {
    // The cases follow the order of Value::Storage, index 0 being Nil, so reordering the variant
    // changes the letters.
    switch (v_.index()) {
    case 1:
        return 'C';
    case 2:
        return 'N';
    case 3:
        return 'D';
    case 4:
        return 'L';
    case 5:
        return 'A';
    case 6:
        return 'O';
    case 7:
        return 'B';
    default:
        return 'U';
    }
}

std::string wholeNumberText(double n) {
    if (!std::isfinite(n))
        return std::isnan(n) ? "0" : (n < 0 ? "-***" : "***");
    char buf[400];
    std::snprintf(buf, sizeof buf, "%.0f", std::trunc(n));
    std::string s = buf;
    return s == "-0" ? "0" : s;
}

} // namespace dyx
