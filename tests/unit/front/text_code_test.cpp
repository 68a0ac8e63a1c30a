/*
 * Checks the mapping between bytes and 16-bit text units in both directions. Raw encoding turns
 * one byte into one unit, the escape-aware encoding also replaces backslash names, and decoding
 * turns units back into bytes. Units 95 to 100 stand for facts about the host, which are looked up
 * at decoding time. Those tests therefore run in a fixture that changes HOME, the working
 * directory and the meminfo path for the whole process and puts them back afterwards.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "front/corvantis_string.h"
#include "runtime/system.h"

namespace corvantis {
namespace {

std::u16string units(std::initializer_list<char16_t> list) {
    return std::u16string(list);
}

TEST(TextCode, EncodeRawGivesOneUnitPerByteInEachRange) {
    struct Case {
        std::string byte;
        char16_t unit;
    };
    // Letters take units 1 to 52, digits 53 to 62 and punctuation 63 to 94. Any other byte becomes
    // 0x8000 plus its value, so a tab, byte 9, gives 0x8009 and a space gives 0x8020.
    const std::vector<Case> cases = {
        {"a", 1},         {"z", 26},        {"A", 27},        {"Z", 52},
        {"0", 53},        {"9", 62},        {"!", 63},        {"@", 64},
        {"_", 74},        {"=", 75},        {"\\", 81},       {"|", 82},
        {"'", 85},        {"\"", 86},       {"<", 88},        {".", 89},
        {"/", 91},        {"`", 93},        {"~", 94},        {std::string(1, '\0'), 0x8000},
        {"\t", 0x8009},   {"\n", 0x800A},   {"\r", 0x800D},   {" ", 0x8020},
        {"\x7f", 0x807F}, {"\xc3", 0x80C3}, {"\xff", 0x80FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encode_raw(c.byte), units({c.unit})) << "byte " << int(unsigned(c.byte[0]));
    }
    // Raw encoding knows no escapes: the backslash and the n stay two units, 81 and 14.
    EXPECT_EQ(encode_raw("\\n"), units({81, 14}));
}

TEST(TextCode, EveryByteRoundTrips) {
    std::string bytes;
    // The counter is an int because a one-byte counter would wrap before it reached 256 and the
    // loop would not end.
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    std::u16string text = encode_raw(bytes);
    ASSERT_EQ(text.size(), bytes.size());
    EXPECT_EQ(decode(text), bytes);
}

TEST(TextCode, UnitsOrderLowerUpperDigitsPunctuationThenRawBytes) {
    // The length is given because the text contains a zero byte, at which the constructor would
    // otherwise stop. The order differs from ASCII, where "A" comes before "a" and a space before
    // both.
    const std::string ascending("azAZ09!~\0 \xff", 11);
    for (size_t i = 1; i < ascending.size(); ++i) {
        EXPECT_LT(encode_raw(ascending.substr(i - 1, 1)), encode_raw(ascending.substr(i, 1))) << i;
    }
}

TEST(TextCode, EncodeAppliesFirstMatchingEscape) {
    struct Case {
        std::string source;
        std::u16string expected;
    };
    // Full names win over single letters: "\threads" gives 97 and not a tab followed by "hreads".
    // If nothing matches, the backslash stays as unit 81 and the next character is encoded as
    // usual, so "\x" gives 81, 24.
    const std::vector<Case> cases = {
        {"\\memtotal", units({98})},
        {"\\memused", units({99})},
        {"\\threads", units({97})},
        {"\\home", units({95})},
        {"\\user", units({96})},
        {"\\void", units({0})},
        {"\\cwd", units({100})},
        {"\\n", units({0x800A})},
        {"\\t", units({0x8009})},
        {"\\r", units({0x800D})},
        {"\\\\", units({81})},
        {"\\\"", units({86})},
        // The longer name wins only when it is present in full.
        {"\\thread ", units({0x8009}) + encode_raw("hread ")},
        {"\\threadsx", units({97, 24})},
        {"\\homes", units({95, 19})},
        {"\\mem", units({81}) + encode_raw("mem")},
        {"\\nope", units({0x800A}) + encode_raw("ope")},
        // Two backslashes are consumed together, so the "n" after them is plain.
        {"\\\\n", units({81, 14})},
        {"\\x", units({81, 24})},
        {"a\\", units({1, 81})},
        {"\\", units({81})},
        {"\\\xc3\xa9", units({81, 0x80C3, 0x80A9})},
        {"a\\nb", units({1, 0x800A, 2})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(encode(c.source), c.expected) << c.source;
}

TEST(TextCode, DecodeFixedUnits) {
    struct Case {
        std::u16string text;
        std::string expected;
    };
    // Unit 0 decodes to no text at all, while a real zero byte is 0x8000. The raw range ends at
    // 0x80FF, so 0x8100 is already unknown and gives "?", as does the gap from 101 to 0x7FFF.
    const std::vector<Case> cases = {
        {units({0}), ""},
        {units({1, 0, 26}), "az"},
        {units({27, 52}), "AZ"},
        {units({53, 62}), "09"},
        {units({63, 74, 81, 86, 94}), "!_\\\"~"},
        {units({0x8000}), std::string(1, '\0')},
        {units({0x800A, 0x8020}), "\n "},
        {units({0x80C3, 0x80A9}), "\xc3\xa9"},
        {units({0x80FF}), "\xff"},
        // Units outside every range.
        {units({101}), "?"},
        {units({0x7FFF}), "?"},
        {units({0x8100}), "?"},
        {units({0xFFFF}), "?"},
        {units({1, 200, 2}), "a?b"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decode(c.text), c.expected) << "first unit " << int(c.text[0]);
    }
}

// Points the host facts the placeholders read at known values, and puts them
// back afterwards.
class Placeholders : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* home = std::getenv("HOME");
        // An unset HOME and an empty one are different states, so the flag is kept beside the
        // text.
        had_home_ = home != nullptr;
        // The value is copied before setenv runs, since setenv may invalidate the pointer that
        // getenv returned.
        if (had_home_) old_home_ = home;
        old_cwd_ = std::filesystem::current_path();
        setenv("HOME", "/srv/corv home", 1);
        host_testing::set_meminfo_path(std::string(CORVANTIS_TEST_DATA) + "/text_code/meminfo");
    }
    // gtest runs this even after a failed assertion in the test body, so later tests in the
    // process get their environment back.
    void TearDown() override {
        if (had_home_) {
            setenv("HOME", old_home_.c_str(), 1);
        } else {
            unsetenv("HOME");
        }
        std::filesystem::current_path(old_cwd_);
        host_testing::set_meminfo_path("");
    }

  private:
    bool had_home_ = false;
    std::string old_home_;
    std::filesystem::path old_cwd_;
};

TEST_F(Placeholders, EachPlaceholderExpandsToItsHostFact) {
    std::filesystem::current_path("/");
    // hardware_concurrency may return 0 when the count is unknown; the expected text is then "1".
    unsigned threads = std::thread::hardware_concurrency();
    struct Case {
        char16_t unit;
        std::string expected;
    };
    // The memory figures are kilobytes divided by 1024: 2048000 gives 2000, and 2048000 - 512000 =
    // 1536000 gives 1500.
    const std::vector<Case> cases = {
        {95, "/srv/corv home"},
        {96, username()},
        {97, std::to_string(threads == 0 ? 1 : threads)},
        {98, "2000"},  // 2048000 kB
        {99, "1500"},  // (2048000 - 512000) kB
        {100, "/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(decode(units({c.unit})), c.expected) << int(c.unit);
    // The row for unit 96 compares username() with itself, so it would also pass if both sides
    // were empty. This check rules that out.
    EXPECT_FALSE(username().empty());
    EXPECT_EQ(decode(units({27, 95, 0})), "A/srv/corv home");
}

TEST_F(Placeholders, ExpandWhenDecodedNotWhenEncoded) {
    std::u16string text = encode("at \\cwd as \\user");
    // Each placeholder is still a single unit here: 3 for "at ", 1 for the directory, 4 for " as "
    // and 1 for the user.
    ASSERT_EQ(text.size(), 9u);
    // The directory changes after encoding and again between the two decodings, so the same units
    // must give different text.
    std::filesystem::current_path("/");
    EXPECT_EQ(decode(text), "at / as " + username());
    std::filesystem::current_path("/tmp");
    // The expected path is read back from the system because /tmp may be a symbolic link to
    // another directory.
    EXPECT_EQ(decode(text), "at " + std::filesystem::current_path().string() + " as " + username());
}

}  // namespace
}  // namespace corvantis
