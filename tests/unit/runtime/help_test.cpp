/*
 * Pins the help texts by exact byte count and first line instead of full content, so rewording a
 * text usually means updating its count here. The language overview, the lookup by module name and
 * the choice by value kind each get a test, and every non-empty result goes through one shared
 * layout check.
 */
#include "runtime/help.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace corvantis {
namespace {

// Every help text is plain lines: a final newline, no tabs, no trailing blanks.
void expect_plain_lines(const std::string& text) {
    // back() on an empty string is undefined, so this assertion must come first; it leaves only
    // this helper, and the calling test carries on.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_EQ(text.find(" \n"), std::string::npos);
}

TEST(Help, OverviewIsTheWholeLanguage) {
    const std::string text = help_overview();
    EXPECT_EQ(text.size(), 2003u);
    EXPECT_EQ(text.substr(0, text.find('\n')), "corvantis 0.1 -- the whole language");
    expect_plain_lines(text);
}

TEST(Help, ModuleTexts) {
    struct Row {
        const char* name;
        size_t bytes;
    };
    // Zero bytes stands for a name that yields an empty text: matching is case-sensitive and takes
    // the bare name, so "Console" and "corvantis.console" both give nothing.
    const Row rows[] = {
        {"console", 131}, {"time", 147},   {"file", 141},   {"directory", 225},
        {"system", 364},  {"random", 148}, {"analyze", 0},  {"help", 0},
        {"Console", 0},   {"", 0},         {"console.", 0}, {"corvantis.console", 0},
        {"library", 0},   {"bool", 0},
    };
    for (const Row& row : rows) {
        const std::string text = help_for_module(row.name);
        EXPECT_EQ(text.size(), row.bytes) << row.name;
        // An empty text has no heading and would fail the layout check.
        if (row.bytes == 0) continue;
        EXPECT_EQ(text.substr(0, text.find('\n')), std::string("corvantis.") + row.name);
        expect_plain_lines(text);
    }
}

TEST(Help, OneTextPerKind) {
    struct Row {
        Value value;
        size_t bytes;
        const char* first_line;
    };
    // The object and file rows hold null pointers, so help_for must choose by kind without
    // dereferencing them.
    const Row rows[] = {
        {Value(), 19, "nil has no methods"},
        {Value(true), 76, "corvantis.variable.bool"},
        {Value(Number(7)), 220, "corvantis.variable.number"},
        {Value(StringBody(std::make_shared<const std::u16string>())), 129,
         "corvantis.variable.string"},
        {Value(ListBody(std::make_shared<const std::vector<ValueRef>>())), 129,
         "corvantis.container.list"},
        {Value(std::shared_ptr<Object>()), 133, "a spacesuit instance"},
        {Value(Time{5}), 92, "corvantis.variable.time"},
        {Value(std::shared_ptr<FileHandle>()), 123, "corvantis.variable.file"},
        {Value(MapRef()), 180, "corvantis.container.map"},
    };
    for (const Row& row : rows) {
        const std::string text = help_for(row.value);
        EXPECT_EQ(text.size(), row.bytes) << row.first_line;
        EXPECT_EQ(text.substr(0, text.find('\n')), row.first_line);
        expect_plain_lines(text);
    }
}

}  // namespace
}  // namespace corvantis
