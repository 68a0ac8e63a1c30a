// Random whole numbers of any size, in three tiers that differ only in how long
// each draw spends gathering unpredictability before it produces a word.
#pragma once

#include <string_view>

#include "number/number.h"

namespace corvantis {

enum class RandomTier : int {
    fast = 0,
    normal = 1,
    ultra = 2,
};

// Per tier, the gathering window's bounds in milliseconds: {low, high}.
extern const long long kWindows[3][2];

// "fast", "normal" and "ultra", exactly; false for any other name.
bool random_tier(std::string_view name, RandomTier& tier);
void random_window(RandomTier tier, long long& low, long long& high);

// Uniform over 0 .. 10^digits - 1, for 0 <= digits <= 100000.
bool random_digits(RandomTier tier, int digits, Number& out);
// Uniform over low .. high inclusive, for whole low <= high; false when the span
// has more digits than a draw allows.
bool random_range(RandomTier tier, const Number& low, const Number& high, Number& out);

}  // namespace corvantis
