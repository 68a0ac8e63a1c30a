// list_lines on files made in a scratch directory that is the current
// directory for the duration of each test (names are looked up relative to it).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "eval/display.h"
#include "tests/unit/eval/value_builders.h"

namespace corvantis {
namespace {

using test::str;

// Checks the text that list_lines gives for a list of names: a plain line per value when nothing
// is found, otherwise a header and aligned rows. The fixture gives each test an empty directory
// and makes it the current one, so a bare name passed to write is the same name that list_lines
// later looks up. Tests of whole lines compare the padding exactly, while the others go through
// cells_of, which lists one name and cuts its row into trimmed cells. Because the current
// directory belongs to the whole process, TearDown has to put it back.
class ListLines : public ::testing::Test {
  protected:
    void SetUp() override {
        char cwd[PATH_MAX];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        // Kept before the chdir below, since TearDown needs the old directory to return to.
        saved_ = cwd;
        char dir[] = "/tmp/corv_list_lines_XXXXXX";
        // mkdtemp overwrites the X's in place, so dir has to be a writable array, and only
        // afterwards does it hold the real name.
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        ASSERT_EQ(chdir(dir), 0);
    }
    void TearDown() override {
        // Leaves the scratch directory before deleting it, so that the process does not stay in a
        // directory that is gone.
        EXPECT_EQ(chdir(saved_.c_str()), 0);
        std::filesystem::remove_all(dir_);
    }

    static void write(const std::string& name, const std::string& bytes, mode_t mode = 0644) {
        std::ofstream(name, std::ios::binary) << bytes;
        // Set after writing because the umask would trim a mode given at creation, and because a
        // mode such as 0000 would keep an ordinary user from opening the file to write. The
        // temporary stream is already closed here, so the bytes are in the file.
        ASSERT_EQ(chmod(name.c_str(), mode), 0);
    }

    std::string saved_, dir_;
};

std::vector<ValueRef> names(std::initializer_list<const char*> list) {
    std::vector<ValueRef> out;
    for (const char* n : list)
        out.push_back(str(n));
    return out;
}

// A closing newline adds no empty last element: "a\nb\n" gives two lines, and so does "a\nb".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// The cells of a one-file table: kind, permissions, size, lines, date (trimmed).
struct Cells {
    std::string kind, permissions, size, lines, date;
};

std::string trim(const std::string& s) {
    // Text that is empty or all spaces has no first non-space, so b is npos and the result is "".
    // For "  ab " b is 2 and e is 3, which gives a length of 2.
    size_t b = s.find_first_not_of(' '), e = s.find_last_not_of(' ');
    return b == std::string::npos ? "" : s.substr(b, e - b + 1);
}

Cells cells_of(const std::string& name) {
    std::vector<std::string> lines = split_lines(list_lines(names({name.c_str()})));
    Cells c;
    // One found name gives a header and one row. A name that was not found gives a single plain
    // line, which is reported here and leaves the cells empty; ASSERT macros cannot be used in a
    // function that returns a value.
    if (lines.size() != 2) {
        ADD_FAILURE() << "no table for " << name;
        return c;
    }
    std::string row = lines[1];
    // The name column is at least as wide as the name, then two spaces.
    std::vector<std::string> parts;
    size_t at = row.find(" | ");
    std::string first = row.substr(0, at);
    // For "notes.txt  ascii" the first 9 characters are dropped and the rest trims to "ascii".
    // This works only while the name itself holds no " | ".
    c.kind = trim(first.substr(name.size()));
    row = row.substr(at + 3);
    // The order must match the table's columns. The date is last with no separator after it, so
    // whatever remains is taken whole and untrimmed.
    for (std::string* cell : {&c.permissions, &c.size, &c.lines}) {
        at = row.find(" | ");
        *cell = trim(row.substr(0, at));
        row = row.substr(at + 3);
    }
    c.date = row;
    return c;
}

// Whether `text` has the shape of `pattern`, where '9' stands for any digit.
bool shaped(const std::string& text, std::string_view pattern) {
    // Equal lengths are what make pattern[i] valid in the loop.
    if (text.size() != pattern.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
    }
    return true;
}

bool is_date(const std::string& text) {
    // Only the shape is checked, not the ranges: month 99 would pass.
    return shaped(text, "9999-99-99 99:99");
}

// Local time `ago` seconds before now, in the table's date form.
std::string local_minute(time_t ago) {
    time_t when = time(nullptr) - ago;
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[32];
    // strftime returns the number of characters written, 16 for this form, which becomes the
    // length of the string.
    return std::string(buf, std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm));
}

TEST_F(ListLines, NothingFoundGivesPlainLines) {
    EXPECT_EQ(list_lines(names({"x", "y"})), "x\ny\n");
    // Values that are not strings are printed too: the empty reference as "corvantis", and 1.50
    // without its trailing zero.
    EXPECT_EQ(list_lines({str("x"), ValueRef{}, test::num("1.50")}), "x\ncorvantis\n1.5\n");
    EXPECT_EQ(list_lines({}), "");
}

TEST_F(ListLines, TableWithAMissingRow) {
    std::string text = std::string(1997, 'a') + "\nb\nc";  // 2000 bytes, three lines
    write("notes.txt", text, 0644);
    std::vector<std::string> lines = split_lines(list_lines(names({"notes.txt", "missing"})));
    ASSERT_EQ(lines.size(), 3u);
    // The name column is the longest name, 9 characters, plus two spaces, so "type" starts at
    // column 11 in every row. One found file is enough to get the table; the missing name then has
    // dashes in each other column.
    EXPECT_EQ(lines[0], "name       type  | permissions | size | lines | date");
    std::string prefix = "notes.txt  ascii | rw-r--r--   | 2 kb |     3 | ";
    EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix);
    // The file was made just now, so its birth (or change) time is this minute
    // or, across a minute boundary, the one before.
    std::string date = lines[1].substr(prefix.size());
    EXPECT_TRUE(date == local_minute(0) || date == local_minute(60)) << date;
    EXPECT_EQ(lines[2], "missing    - -   | - -         |  - - |   - - | - -");
}

TEST_F(ListLines, WidthsGrowWithContent) {
    write("a-rather-long-name.md", "x\n", 0640);
    std::vector<std::string> lines = split_lines(list_lines(names({"a-rather-long-name.md"})));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "name                   type  | permissions | size | lines | date");
    std::string prefix = "a-rather-long-name.md  ascii | rw-r-----   | 1 kb |     1 | ";
    EXPECT_EQ(lines[1].substr(0, prefix.size()), prefix);
}

TEST_F(ListLines, KindsAndLineCounts) {
    // The explicit length keeps the bytes after the NUL, which a plain C string would lose.
    const std::string nul("a\0b\n", 4);
    // The literal is split because E is a hex digit and would otherwise be read as part of the
    // \x7f escape.
    const std::string elf(
        "\x7f"
        "ELF\n\n",
        6);
    const std::string two_mib(2 << 20, 'x');
    std::string exactly_mib;
    // 2^19 pairs of bytes make exactly 1 MiB with 524288 lines. At that size lines are still
    // counted; the "over.txt" case adds one byte, which loses the count and rounds the size up to
    // 1025 kb.
    for (int i = 0; i < (1 << 19); ++i)
        exactly_mib += "a\n";
    struct Case {
        const char* name;
        std::string content;
        mode_t mode;
        const char* kind;
        const char* lines;
        const char* size;
    };
    // Several rows differ in one respect only: the same NUL bytes are "exe" with mode 0755 and
    // "binary" with 0644, while a .txt name makes such content "text". ELF content is "exe" even
    // under a .txt name.
    Case cases[] = {
        {"empty.dat", "", 0644, "ascii", "0", "0 kb"},
        {"one.dat", "z", 0644, "ascii", "1", "1 kb"},
        {"open.txt", "a\nb", 0644, "ascii", "2", "1 kb"},
        {"closed.txt", "a\nb\n", 0644, "ascii", "2", "1 kb"},
        {"plain", "hello\n", 0644, "ascii", "1", "1 kb"},
        {"utf.txt", "h\xc3\xa9llo\n", 0644, "text", "1", "1 kb"},
        {"utf", "h\xc3\xa9llo", 0644, "text", "1", "1 kb"},
        {"nul.txt", nul, 0644, "text", "1", "1 kb"},
        {"script", "#!/bin/sh\n" + nul, 0755, "exe", "- -", "1 kb"},
        {"blob", "#!/bin/sh\n" + nul, 0644, "binary", "- -", "1 kb"},
        {"prog", elf, 0644, "exe", "- -", "1 kb"},
        {"elf.txt", elf, 0644, "exe", "- -", "1 kb"},
        {"ARCHIVE.TAR.GZ", "not really gzip\n", 0644, "compressed", "- -", "1 kb"},
        {"notes.Md", "x\n", 0644, "ascii", "1", "1 kb"},
        {"page.4k", std::string(4096, 'q'), 0644, "ascii", "1", "4 kb"},
        {"big.log", two_mib, 0644, "text", "- -", "2048 kb"},
        {"big.dat", two_mib, 0644, "text", "- -", "2048 kb"},
        {"edge.txt", exactly_mib, 0644, "ascii", "524288", "1024 kb"},
        {"over.txt", exactly_mib + "a", 0644, "text", "- -", "1025 kb"},
    };
    for (const Case& c : cases) {
        write(c.name, c.content, c.mode);
        Cells got = cells_of(c.name);
        EXPECT_EQ(got.kind, c.kind) << c.name;
        EXPECT_EQ(got.lines, c.lines) << c.name;
        EXPECT_EQ(got.size, c.size) << c.name;
        EXPECT_TRUE(is_date(got.date)) << c.name << ": " << got.date;
    }
}

TEST_F(ListLines, DirectoriesAndSpecialFiles) {
    ASSERT_EQ(mkdir("sub", 0755), 0);
    // The umask may have taken bits from the mkdir mode, so the exact mode is set again.
    ASSERT_EQ(chmod("sub", 0750), 0);
    ASSERT_EQ(mkfifo("pipe", 0644), 0);
    Cells dir = cells_of("sub");
    EXPECT_EQ(dir.kind, "dir");
    EXPECT_EQ(dir.permissions, "rwxr-x---");
    EXPECT_EQ(dir.lines, "- -");
    // A directory's own size depends on the file system, so any one or two digit number is
    // accepted.
    EXPECT_TRUE(shaped(dir.size, "9 kb") || shaped(dir.size, "99 kb")) << dir.size;
    Cells fifo = cells_of("pipe");  // must not block: special files are never opened
    EXPECT_EQ(fifo.kind, "special");
    EXPECT_EQ(fifo.lines, "- -");
    EXPECT_EQ(fifo.size, "0 kb");
    EXPECT_EQ(cells_of("/dev/null").kind, "special");
}

TEST_F(ListLines, Permissions) {
    struct Case {
        mode_t mode;
        const char* text;
    };
    Case cases[] = {
        {0644, "rw-r--r--"}, {0751, "rwxr-x--x"}, {0222, "-w--w--w-"}, {0007, "------rwx"}};
    for (const Case& c : cases) {
        write("p", "", c.mode);
        EXPECT_EQ(cells_of("p").permissions, c.text) << std::oct << c.mode;
    }
    write("secret", "", 0600);
    struct stat st {};
    ASSERT_EQ(stat("secret", &st), 0);
    // The skip ends the test, so the checks below it run only when new files belong to root. There
    // 0600 shows as "root_only", while 0640, which lets the group read, goes back to the usual
    // letters.
    if (st.st_uid != 0) GTEST_SKIP() << "root_only needs a file owned by root";
    EXPECT_EQ(cells_of("secret").permissions, "root_only");
    write("shared", "", 0640);
    EXPECT_EQ(cells_of("shared").permissions, "rw-r-----");
}

TEST_F(ListLines, UnreadableFiles) {
    write("locked.txt", "a\n", 0000);
    write("locked", "a\n", 0000);
    // Root can read a file of mode 0000, so the case cannot be set up for such a user.
    if (access("locked.txt", R_OK) == 0) GTEST_SKIP() << "running with the right to read anything";
    // With the content out of reach, the .txt name still gives a kind; the same file without an
    // extension gets dashes.
    EXPECT_EQ(cells_of("locked.txt").kind, "text");
    EXPECT_EQ(cells_of("locked.txt").lines, "- -");
    EXPECT_EQ(cells_of("locked").kind, "- -");
}

}  // namespace
}  // namespace corvantis
