/*
 * Checks the report that analyze_spaceship builds from a source file on disk, and its refusal of
 * paths it cannot read. Sources are written into a temporary directory made afresh for each test,
 * analysed there, and compared as text with a report assembled from the expected flags and counts.
 * The counts come from runs of tokens rather than from a parsed program, so many rows are
 * fragments that would not be valid programs.
 */
#include "front/analyze.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace corvantis {
namespace {

namespace fs = std::filesystem;

class Analyze : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corv-analyze-XXXXXX").string();
        // mkdtemp replaces the six X characters in place, so it needs the string's own writable
        // buffer, and pattern then holds the real path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    // This also removes the unreadable file and the pipe that one test makes, since deleting an
    // entry depends on rights to its directory, not to the file.
    void TearDown() override { fs::remove_all(dir); }

    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir + "/" + name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before anything reads the path. Writing to the same name again replaces the old text.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // The report's lines after the file line.
    std::string counts(const std::string& source) {
        std::string path = write("ship.corv", source);
        // The stale text proves that a successful run clears the error instead of leaving it as it
        // was.
        std::string error = "stale";
        std::string report = analyze_spaceship(path, error);
        EXPECT_EQ(error, "");
        std::string head = "file: " + path + "\n";
        EXPECT_EQ(report.substr(0, head.size()), head);
        return report.substr(head.size());
    }

    std::string dir;
};

// include, main, return flags, then spacesuits, statements, variables.
std::string expect(const char* flags, int suits, int statements, int variables,
                   const std::string& note = "") {
    const char* names[] = {"has_corvantis_include_corvantis: ", "has_corvantis_main: ",
                           "has_corvantis_return_corvantis: "};
    std::string out;
    // Each of the three letters sets one line, and anything but T reads as FALSE: FTF reports only
    // main as present.
    for (int i = 0; i < 3; ++i)
        out += names[i] + std::string(flags[i] == 'T' ? "TRUE" : "FALSE") + "\n";
    out += "spacesuits: " + std::to_string(suits) + "\n";
    out += "statements: " + std::to_string(statements) + "\n";
    out += "variables: " + std::to_string(variables) + "\n";
    if (!note.empty()) out += "note: " + note + "\n";
    return out;
}

TEST_F(Analyze, CountsFromTokens) {
    struct Row {
        const char* source;
        std::string report;
    };
    // Words must match whole, so mainly is not main, though spaces around a dot are allowed. An
    // include needs its closing bracket, and a declaration needs a name after the type, so a
    // following 5 does not count.
    const Row rows[] = {
        {"", expect("FFF", 0, 0, 0)},
        {"corvantis.capsule corvantis.main() {\n    corvantis.variable.number x = 1\n"
         "    corvantis.statement.if (x == 1) {}\n}\n",
         expect("FTF", 0, 1, 1)},
        {"corvantis.include(corvantis)", expect("TFF", 0, 0, 0)},
        {"corvantis.include(other)\ncorvantis.include\n", expect("FFF", 0, 0, 0)},
        {"corvantis.include ( corvantis", expect("FFF", 0, 0, 0)},
        {"corvantis.return(corvantis)", expect("FFT", 0, 0, 0)},
        {"corvantis.return(x)", expect("FFF", 0, 0, 0)},
        {"corvantis.container.map<corvantis.variable.string, corvantis.variable.number> m",
         expect("FFF", 0, 0, 2)},
        {"corvantis.container.list<corvantis.container.list<corvantis.variable.number>> l",
         expect("FFF", 0, 0, 2)},
        // An unclosed type-argument list is no declaration; the path inside it
        // is followed by a word, so that one counts.
        {"corvantis.container.list<corvantis.variable.number l", expect("FFF", 0, 0, 1)},
        {"corvantis.variable.number", expect("FFF", 0, 0, 0)},
        {"corvantis.variable.number 5", expect("FFF", 0, 0, 0)},
        {"corvantis.statement.else corvantis.statement.while corvantis.statement (",
         expect("FFF", 0, 2, 0)},
        {"corvantis.statement.", expect("FFF", 0, 0, 0)},
        {"corvantis.spacesuit a(b) {}\ncorvantis.spacesuit b {}", expect("FFF", 2, 0, 0)},
        // Paths inside longer expressions count too.
        {"f(corvantis.main, corvantis.spacesuit)", expect("FTF", 1, 0, 0)},
        {"corvantis . main", expect("FTF", 0, 0, 0)},
        {"corvantis.mainly corvantis_main", expect("FFF", 0, 0, 0)},
    };
    for (const Row& row : rows)
        EXPECT_EQ(counts(row.source), row.report) << row.source;
}

TEST_F(Analyze, UnterminatedLiteralEndsTheWalkWithANote) {
    std::string source =
        "corvantis.variable.number a = 1\n"
        "corvantis.statement.if (a) {}\n"
        "corvantis.variable.string s = \"open\n"
        "corvantis.variable.number b = 2\n"
        "corvantis.capsule corvantis.main() {}\n";
    EXPECT_EQ(counts(source),
              expect("FFF", 0, 1, 2, "lexing stopped at line 3 -- unterminated string literal"));
}

TEST_F(Analyze, UnreadablePaths) {
    fs::create_directory(dir + "/sub");
    std::string locked = write("locked.corv", "corvantis.main");
    ::chmod(locked.c_str(), 0);
    const std::string fifo = dir + "/pipe.corv";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Root can read a file whatever its mode, so the locked row is swapped for a second missing
    // path when the tests run as root.
    const bool root = ::geteuid() == 0;
    const std::string paths[] = {
        dir + "/missing.corv",
        dir + "/sub",
        dir + "/ship.corv" + std::string("\0tail", 5),
        root ? dir + "/missing-too.corv" : locked,
        // No end to read to, or no writer to wait for.
        "/dev/zero",
        fifo,
    };
    write("ship.corv", "corvantis.main");
    for (const std::string& path : paths) {
        // A fresh error for each path keeps one row's message from passing for the next.
        std::string error;
        EXPECT_EQ(analyze_spaceship(path, error), "") << path;
        EXPECT_EQ(error, "cannot read") << path;
    }
}

}  // namespace
}  // namespace corvantis
