/*
 * Checks the lexer by comparing whole token lists, the closing End token included, with expected
 * text. Many tests hand a table of sources to expect_lexes, which lexes each source twice and
 * renders the tokens through show_all and show. Others look at what that rendering leaves out,
 * such as number values and string values with escapes applied, or at helpers that work on
 * finished tokens, such as describe, split_punct and the span functions. The last tests cover
 * SourceMap, which turns the file id kept in a span back into a path.
 */
#include "front/lexer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "front/corvantis_string.h"

namespace corvantis {
namespace {

// One token as "Kind(text) start-end Lline", so a whole token list compares in
// one assertion and a failure shows every field.
std::string show(const Token& t) {
    // The end offset is excluded, as in "Word(Y) 12-13". A string literal shows its text as
    // written, with escapes not yet applied; its decoded value does not appear here and has a test
    // of its own.
    return std::string(kind_name(t.kind)) + "(" + t.text + ") " + std::to_string(t.start) + "-" +
           std::to_string(t.end) + " L" + std::to_string(t.line);
}

std::vector<std::string> show_all(const std::vector<Token>& tokens) {
    std::vector<std::string> out;
    for (const Token& t : tokens)
        out.push_back(show(t));
    return out;
}

struct LexCase {
    std::string source;
    std::vector<std::string> expected;
};

// Bytes and their text code lex alike, so every case checks both entry points.
void expect_lexes(const std::vector<LexCase>& cases) {
    for (const LexCase& c : cases) {
        EXPECT_EQ(show_all(lex(c.source)), c.expected) << c.source;
        // The expected offsets are the same as for bytes, so encode_raw has to yield one unit per
        // source byte; an accented letter of two bytes counts as two in both runs.
        EXPECT_EQ(show_all(lex(encode_raw(c.source))), c.expected) << "as text code: " << c.source;
    }
}

TEST(Lexer, WordsNumbersAndPunctuation) {
    // Blank text still yields an End token, placed after the blanks and not at 0. A number stops
    // at the first letter, so "9a" is two tokens that touch at offset 1.
    expect_lexes({
        {"", {"End() 0-0 L1"}},
        {"   \t\r ", {"End() 6-6 L1"}},
        {"foo_bar9 _x Y",
         {"Word(foo_bar9) 0-8 L1", "Word(_x) 9-11 L1", "Word(Y) 12-13 L1", "End() 13-13 L1"}},
        {"9a", {"Number(9) 0-1 L1", "Word(a) 1-2 L1", "End() 2-2 L1"}},
        {"a.b(1)",
         {"Word(a) 0-1 L1", "Punct(.) 1-2 L1", "Word(b) 2-3 L1", "Punct(() 3-4 L1",
          "Number(1) 4-5 L1", "Punct()) 5-6 L1", "End() 6-6 L1"}},
        {"a / b", {"Word(a) 0-1 L1", "Punct(/) 2-3 L1", "Word(b) 4-5 L1", "End() 5-5 L1"}},
        {"\\;", {"Punct(\\) 0-1 L1", "Punct(;) 1-2 L1", "End() 2-2 L1"}},
    });
}

TEST(Lexer, NumberForms) {
    // A point joins a number only when a digit follows and the number has no point yet. "1.2.3"
    // therefore reads 1.2, takes the second point as punctuation and starts afresh at 3. Signs and
    // exponents are never part of a number: "1e5" gives 1 and the word e5.
    expect_lexes({
        {"12.50", {"Number(12.50) 0-5 L1", "End() 5-5 L1"}},
        {"1.2.3", {"Number(1.2) 0-3 L1", "Punct(.) 3-4 L1", "Number(3) 4-5 L1", "End() 5-5 L1"}},
        {"1.", {"Number(1) 0-1 L1", "Punct(.) 1-2 L1", "End() 2-2 L1"}},
        {"1.x", {"Number(1) 0-1 L1", "Punct(.) 1-2 L1", "Word(x) 2-3 L1", "End() 3-3 L1"}},
        {".5", {"Punct(.) 0-1 L1", "Number(5) 1-2 L1", "End() 2-2 L1"}},
        {"-1", {"Punct(-) 0-1 L1", "Number(1) 1-2 L1", "End() 2-2 L1"}},
        {"1e5", {"Number(1) 0-1 L1", "Word(e5) 1-3 L1", "End() 3-3 L1"}},
    });
}

TEST(Lexer, NumberTokensCarryTheirValueAndOthersZero) {
    std::vector<Token> tokens = lex("1.2.3 x 007");
    // The six are 1.2, the point, 3, x, 007 and End; the indexes in the table below rely on this
    // count.
    ASSERT_EQ(tokens.size(), 6u);
    struct Case {
        size_t index;
        std::string value;
    };
    for (const Case& c :
         std::vector<Case>{{0, "1.2"}, {1, "0"}, {2, "3"}, {3, "0"}, {4, "7"}, {5, "0"}}) {
        Number expected;
        ASSERT_TRUE(Number::parse(c.value, expected));
        // The comparison is by value and not by text, which is why the token written 007 matches
        // 7.
        EXPECT_EQ(Number::compare(tokens[c.index].number, expected), 0) << c.index;
    }
}

TEST(Lexer, TwoCharacterOperators) {
    // Operators are matched from the left, two characters first: "===" gives "==" and then a lone
    // "=". A blank between the halves keeps them apart, and pairs outside the set, such as "=<"
    // and "+=", stay two tokens.
    expect_lexes({
        {"x==1", {"Word(x) 0-1 L1", "Punct(==) 1-3 L1", "Number(1) 3-4 L1", "End() 4-4 L1"}},
        {"<=>=!=", {"Punct(<=) 0-2 L1", "Punct(>=) 2-4 L1", "Punct(!=) 4-6 L1", "End() 6-6 L1"}},
        {"= =", {"Punct(=) 0-1 L1", "Punct(=) 2-3 L1", "End() 3-3 L1"}},
        {"=<", {"Punct(=) 0-1 L1", "Punct(<) 1-2 L1", "End() 2-2 L1"}},
        {"===", {"Punct(==) 0-2 L1", "Punct(=) 2-3 L1", "End() 3-3 L1"}},
        {"+=", {"Punct(+) 0-1 L1", "Punct(=) 1-2 L1", "End() 2-2 L1"}},
        {"!", {"Punct(!) 0-1 L1", "End() 1-1 L1"}},
    });
}

TEST(Lexer, CommentsAndLineCounting) {
    expect_lexes({
        {"// only", {"End() 7-7 L1"}},
        {"x // note\ny", {"Word(x) 0-1 L1", "Word(y) 10-11 L2", "End() 11-11 L2"}},
        {"a\n\n// c\r\nb", {"Word(a) 0-1 L1", "Word(b) 9-10 L4", "End() 10-10 L4"}},
        {"a\r\nb\n", {"Word(a) 0-1 L1", "Word(b) 3-4 L2", "End() 5-5 L3"}},
        {"/ /x", {"Punct(/) 0-1 L1", "Punct(/) 2-3 L1", "Word(x) 3-4 L1", "End() 4-4 L1"}},
        {"\"a // b\"", {"String(a // b) 0-8 L1", "End() 8-8 L1"}},
    });
}

// An interpreter line opens an executable script; "#" anywhere else is the
// punctuation it always was.
TEST(Lexer, InterpreterLineIsSkippedButCounted) {
    expect_lexes({
        {"#!/usr/bin/env corv\nx", {"Word(x) 20-21 L2", "End() 21-21 L2"}},
        {"#!/usr/bin/env corv", {"End() 19-19 L1"}},
        {"#!", {"End() 2-2 L1"}},
        {"#!x\n\n\"a\"", {"String(a) 5-8 L3", "End() 8-8 L3"}},
        {"# x", {"Punct(#) 0-1 L1", "Word(x) 2-3 L1", "End() 3-3 L1"}},
        {"#", {"Punct(#) 0-1 L1", "End() 1-1 L1"}},
        {" #!x", {"Punct(#) 1-2 L1", "Punct(!) 2-3 L1", "Word(x) 3-4 L1", "End() 4-4 L1"}},
        {"x\n#!y",
         {"Word(x) 0-1 L1", "Punct(#) 2-3 L2", "Punct(!) 3-4 L2", "Word(y) 4-5 L2",
          "End() 5-5 L2"}},
    });
}

TEST(Lexer, StringLiterals) {
    // The offsets take in both quotes while the text leaves them out: "abc" in quotes spans 0-5
    // with a text of three characters. A backslash before a quote keeps the literal open, and the
    // token carries the line of its opening quote.
    expect_lexes({
        {"\"abc\"", {"String(abc) 0-5 L1", "End() 5-5 L1"}},
        {"\"\" \"x\"", {"String() 0-2 L1", "String(x) 3-6 L1", "End() 6-6 L1"}},
        {"\"a\\\"b\"", {"String(a\\\"b) 0-6 L1", "End() 6-6 L1"}},
        // An escaped line feed stays in the literal, but what follows is still on
        // the next source line.
        {"\"a\\\nb\" c\nd",
         {"String(a\\\nb) 0-6 L1", "Word(c) 7-8 L2", "Word(d) 9-10 L3", "End() 10-10 L3"}},
    });
}

// The value is a sequence of text code units, not bytes. An escape pair becomes one unit, and the
// whole of \home becomes a single placeholder with the "!" as a unit after it. The line feed and
// the two bytes of the accented letter appear as 0x8000 plus the byte, for instance 0xC3 as
// 0x80C3.
TEST(Lexer, StringValueHasEscapesApplied) {
    struct Case {
        std::string source;
        std::u16string value;
    };
    const std::vector<Case> cases = {
        {"\"a\\\"b\"", {1, 86, 2}},
        {"\"a\\nb\"", {1, 0x800A, 2}},
        {"\"\\\\\\\\\"", {81, 81}},
        {"\"\\home!\"", {95, 63}},
        {"\"caf\xc3\xa9\"", {3, 1, 6, 0x80C3, 0x80A9}},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens = lex(c.source);
        // One literal and End; the count is asserted before the first token is read.
        ASSERT_EQ(tokens.size(), 2u) << c.source;
        EXPECT_EQ(tokens[0].kind, TokenKind::String) << c.source;
        EXPECT_EQ(tokens[0].value, c.value) << c.source;
    }
    // The value stays empty for words, numbers, punctuation and End, and an empty literal has an
    // empty value as well, so emptiness alone does not tell a string from another token.
    for (const Token& t : lex("x 1 + \"\""))
        EXPECT_TRUE(t.value.empty()) << show(t);
}

TEST(Lexer, UnterminatedLiteralEndsLexing) {
    expect_lexes({
        {"\"abc\nx y \"z\"", {"Error(unterminated string literal) 0-4 L1", "End() 4-4 L1"}},
        {"a\n  \"abc",
         {"Word(a) 0-1 L1", "Error(unterminated string literal) 4-8 L2", "End() 8-8 L2"}},
        {"x \"", {"Word(x) 0-1 L1", "Error(unterminated string literal) 2-3 L1", "End() 3-3 L1"}},
        // A backslash at the very end escapes nothing.
        {"\"ab\\", {"Error(unterminated string literal) 0-4 L1", "End() 4-4 L1"}},
        {"\"ab\\\"", {"Error(unterminated string literal) 0-5 L1", "End() 5-5 L1"}},
        {"\"a\\\nb\nc", {"Error(unterminated string literal) 0-5 L1", "End() 5-5 L2"}},
    });
}

TEST(Lexer, NonAsciiBytesOutsideLiteralsArePunctuationOfTheirOwn) {
    // The source with a zero byte is built with an explicit length, since a plain C string would
    // stop at the zero. The expected text needs the same care: 6 bytes before the zero, the zero
    // itself and 8 after it make 15.
    expect_lexes({
        {"caf\xc3\xa9 x",
         {"Word(caf) 0-3 L1", "Punct(\xc3) 3-4 L1", "Punct(\xa9) 4-5 L1", "Word(x) 6-7 L1",
          "End() 7-7 L1"}},
        {"\"caf\xc3\xa9\"", {"String(caf\xc3\xa9) 0-7 L1", "End() 7-7 L1"}},
        {std::string("a\0b", 3),
         {"Word(a) 0-1 L1", std::string("Punct(\0) 1-2 L1", 15), "Word(b) 2-3 L1", "End() 3-3 L1"}},
    });
}

// Text code that no source byte produces: a placeholder outside a literal is
// punctuation whose text is what it stands for, and an unknown unit shows "?".
TEST(Lexer, LexesTextCodeDirectly) {
    // The encoded text fills units 0 to 7, so the two units added by hand lie at 8 and 9. Each is
    // one position wide, however long the text it stands for.
    std::u16string units = encode_raw("x <= 10 ");
    units.push_back(kThreadsUnit);
    units.push_back(0x7000);
    const std::string threads = decode(std::u16string(1, kThreadsUnit));
    EXPECT_EQ(show_all(lex(units)),
              (std::vector<std::string>{"Word(x) 0-1 L1", "Punct(<=) 2-4 L1", "Number(10) 5-7 L1",
                                        "Punct(" + threads + ") 8-9 L1", "Punct(?) 9-10 L1",
                                        "End() 10-10 L1"}));
}

// Source denser than the lexer's first guess at the token count makes the list
// grow while it is being filled.
TEST(Lexer, DenseSourceGrowsTheTokenList) {
    // Without blanks every byte is a token: 50000 pairs give 100000 tokens, and End makes 100001.
    std::string source;
    for (int i = 0; i < 50000; ++i)
        source += "a+";
    const std::vector<Token> tokens = lex(source);
    ASSERT_EQ(tokens.size(), 100001u);
    EXPECT_EQ(show(tokens[0]), "Word(a) 0-1 L1");
    EXPECT_EQ(show(tokens[99999]), "Punct(+) 99999-100000 L1");
    EXPECT_EQ(show(tokens[100000]), "End() 100000-100000 L1");
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        // With one token per byte, start equals the index, so a token lost, doubled or moved while
        // the list grew would show at once. The loop stops short of End, which has no width.
        ASSERT_EQ(tokens[i].start, i);
        ASSERT_EQ(tokens[i].text, i % 2 == 0 ? "a" : "+");
    }
}

// Values that belong to no kind must give "?" and not fail.
TEST(Lexer, KindNames) {
    struct Case {
        TokenKind kind;
        std::string name;
    };
    const std::vector<Case> cases = {
        {TokenKind::Word, "Word"},        {TokenKind::Number, "Number"},
        {TokenKind::String, "String"},    {TokenKind::Punct, "Punct"},
        {TokenKind::End, "End"},          {TokenKind::Error, "Error"},
        {static_cast<TokenKind>(6), "?"}, {static_cast<TokenKind>(-1), "?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kind_name(c.kind), c.name);
}

TEST(Lexer, DescribeShowsTokensAsParseMessagesDo) {
    const char* home = std::getenv("HOME");
    // The old value is copied before setenv, because the pointer from getenv may not survive a
    // change of the variable.
    std::string old_home = home ? home : "";
    setenv("HOME", "/home/ada", 1);
    struct Case {
        std::string source;
        size_t index;
        std::string expected;
    };
    // Unlike show, describe prints a string's decoded value, so \n is a real line feed and \home
    // is the HOME set above. End comes without parentheses.
    const std::vector<Case> cases = {
        {"x", 0, "Word(x)"},
        {"1.5", 0, "Number(1.5)"},
        {";", 0, "Punct(;)"},
        {">=", 0, "Punct(>=)"},
        {"\"a\\nb\"", 0, "String(a\nb)"},
        {"\"at \\home\"", 0, "String(at /home/ada)"},
        {"\"x", 0, "Error(unterminated string literal)"},
        {"x", 1, "End"},
    };
    for (const Case& c : cases) {
        std::vector<Token> tokens = lex(c.source);
        ASSERT_LT(c.index, tokens.size()) << c.source;
        EXPECT_EQ(describe(tokens[c.index]), c.expected) << c.source;
    }
    // A HOME that was unset is removed again, which is not the same as setting it to an empty
    // string.
    if (home) {
        setenv("HOME", old_home.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

TEST(Lexer, SplitPunctSplitsOnlyTwoCharacterPunctuation) {
    std::vector<Token> tokens = lex("a>=\n b");
    // Token 1 at 1-3 becomes ">" at 1-2 and "=" at 2-3. Later tokens move up one index but keep
    // their offsets and lines, so an index taken before the split is stale after it.
    ASSERT_TRUE(split_punct(tokens, 1));
    EXPECT_EQ(show_all(tokens),
              (std::vector<std::string>{"Word(a) 0-1 L1", "Punct(>) 1-2 L1", "Punct(=) 2-3 L1",
                                        "Word(b) 5-6 L2", "End() 6-6 L2"}));

    struct Case {
        std::string source;
        size_t index;
    };
    const std::vector<Case> refused = {
        {"a >", 1},     // one-byte Punct
        {"ab", 0},      // Word
        {"12", 0},      // Number with a two-byte text
        {"\"ab\"", 0},  // String with a two-byte text
        {"a", 1},       // End
        {">=", 2},      // past the end
        {">=", 99},
    };
    for (const Case& c : refused) {
        std::vector<Token> before = lex(c.source);
        // The copy allows a comparison of the whole list afterwards: a refused split must leave it
        // as it was, also for an index beyond the end.
        std::vector<Token> after = before;
        EXPECT_FALSE(split_punct(after, c.index)) << c.source << " at " << c.index;
        EXPECT_EQ(show_all(after), show_all(before)) << c.source;
    }
}

TEST(Lexer, SpansOfTokens) {
    std::vector<Token> tokens = lex("a\n  bc + d");
    Span b = span_of(tokens[1], 3);
    EXPECT_EQ(b.start, 4u);
    EXPECT_EQ(b.end, 6u);
    EXPECT_EQ(b.line, 2u);
    EXPECT_EQ(b.file, 3u);

    // The joined span takes start, line and file from the first span and the end from the second,
    // here 0 and 10. The second span's file, 2, is dropped.
    Span joined = span_join(span_of(tokens[0], 1), span_of(tokens[3], 2));
    EXPECT_EQ(joined.start, 0u);
    EXPECT_EQ(joined.end, 10u);
    EXPECT_EQ(joined.line, 1u);
    EXPECT_EQ(joined.file, 1u);
}

TEST(SourceMap, EntriesByIdAndUnknownIdsEmpty) {
    SourceMap sources("main text", "src/main.corv");
    EXPECT_EQ(sources.add("prompt line", ""), 1u);
    // The reference is held across a hundred additions on purpose; storage that moved its entries
    // while growing would leave it dangling.
    const std::string& first = sources.text(0);
    for (int i = 0; i < 100; ++i)
        sources.add("more", "lib/more.corv");
    EXPECT_EQ(sources.add("last", "lib/last.corv"), 102u);

    // References handed out earlier still point at their entry.
    EXPECT_EQ(first, "main text");
    EXPECT_EQ(sources.path(0), "src/main.corv");
    EXPECT_EQ(sources.text(1), "prompt line");
    EXPECT_EQ(sources.path(1), "");
    EXPECT_EQ(sources.path(102), "lib/last.corv");
    EXPECT_EQ(sources.text(103), "");
    EXPECT_EQ(sources.path(4000000000u), "");
}

TEST(SourceMap, SpanLocation) {
    SourceMap sources("", "src/main.corv");
    sources.add("", "");
    struct Case {
        uint32_t file;
        uint32_t line;
        std::string expected;
    };
    // A location falls back to the bare line number whenever the path is empty, which holds for a
    // prompt line and for an id the map does not know.
    const std::vector<Case> cases = {
        {0, 12, "src/main.corv:12"},
        {1, 3, "line 3"},  // a prompt line
        {7, 5, "line 5"},  // not in the map
    };
    for (const Case& c : cases) {
        EXPECT_EQ(span_location(Span{0, 0, c.line, c.file}, sources), c.expected);
    }
}

}  // namespace
}  // namespace corvantis
