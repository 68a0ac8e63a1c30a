// Number values for the runtime tests, written as decimal text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "number/number.h"
#include "value/value.h"

namespace corvantis {

// The number `text` stands for as a value; fails the test when it is no number.
inline ValueRef number(std::string_view text) {
    Number n;
    EXPECT_TRUE(Number::parse(text, n)) << text;
    return make_ref(n);
}

}  // namespace corvantis
