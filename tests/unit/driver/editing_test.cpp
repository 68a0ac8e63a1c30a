// What the line editor is built on, checked without a terminal: the history
// file, when a block goes on over further lines, and what Tab offers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/complete.h"
#include "driver/editor.h"
#include "driver/history.h"
#include "driver/interp.h"
#include "driver/repl.h"
#include "runtime/console.h"
#include "runtime/library.h"

namespace corvantis {
namespace {

// Checks the parts under the line editor by calling them directly, mostly with tables of rows that
// pair an input with the expected result. The history tests work on real files in a scratch
// directory that the fixture makes before each test and removes after it. The completion tests
// pass the text before the cursor to complete() and compare the words it offers. Some of them
// first put variables into the process-wide library, through eval_line or Library::set, because
// completion reads variable names from there, so those steps must come before the lookups.
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp overwrites the X characters in place, so the template has to be a writable array
        // and not a pointer to a literal.
        char name[] = "/tmp/corv-editing-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        dir = name;
    }
    // gtest runs this even when the assertion in SetUp fails. dir is then still empty and the
    // command names an empty path, which removes nothing.
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

    // Reads the raw bytes, so that tests can check the file itself and not what load() makes of
    // it. A file that cannot be opened reads as an empty string, the same as an empty file.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::string dir;
};

using HistoryFileTest = ScratchDir;

// Three rules decide what is recorded: an empty line is not, a repeat of the line just before is
// not, and a line that starts with a blank is not, unless it continues a block. Only the last of
// the three depends on `continues`.
TEST(History, PathAndWhatIsRecorded) {
    EXPECT_EQ(history_path("/home/ops"), "/home/ops/.corvantis_history");
    EXPECT_EQ(history_path("/"), "/.corvantis_history");
    EXPECT_EQ(history_path(""), "");
    EXPECT_EQ(history_path(nullptr), "");
    struct Row {
        const char* line;
        const char* last;
        bool continues;
        bool recorded;
    };
    const Row rows[] = {
        {"x + 1", "", false, true},
        {"x + 1", "x + 1", false, false},
        {"x + 1", "x + 2", false, true},
        {"", "x", false, false},
        {" x + 1", "", false, false},
        {"\tx + 1", "", false, false},
        // Inside a block a blank at the start is indentation.
        {"  x = x + 1", "", true, true},
        {"  x = x + 1", "  x = x + 1", true, false},
        {"", "", true, false},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(worth_recording(row.line, row.last, row.continues), row.recorded)
            << '"' << row.line << '"';
    }
}

// The mode is checked twice, since a new file and an existing one with wider permissions are
// separate cases: the first append has to create the file as 0600, and a later one has to bring
// 0644 back to 0600.
TEST_F(HistoryFileTest, AppendsPrivatelyAndLoadsBack) {
    std::string path = dir + "/history";
    HistoryFile file(path);
    EXPECT_TRUE(file.load().empty());
    file.append("first");
    file.append("second line");
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also carries, leaving only the permissions to
    // compare.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(read(path), "first\nsecond line\n");
    // A file made under another mode is made private at the next line.
    chmod(path.c_str(), 0644);
    file.append("third");
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A new object is used here so that the lines have to come from the disk and not from anything
    // `file` may still hold.
    EXPECT_EQ(HistoryFile(path).load(),
              (std::vector<std::string>{"first", "second line", "third"}));
}

TEST_F(HistoryFileTest, KeepsTheNewestLines) {
    std::string path = dir + "/history";
    {
        // The inner block closes the stream, which flushes it; without that, load() could see only
        // part of the lines.
        std::ofstream out(path);
        for (size_t i = 0; i < kHistoryLines + 5; ++i)
            out << "line " << i << "\n";
        // A last line cut short by a killed writer is not a line.
        out << "half";
    }
    HistoryFile file(path);
    std::vector<std::string> lines = file.load();
    ASSERT_EQ(lines.size(), kHistoryLines);
    EXPECT_EQ(lines.front(), "line 5");
    EXPECT_EQ(lines.back(), "line " + std::to_string(kHistoryLines + 4));
    // Loading cut the file back as well; appending keeps it at the limit.
    EXPECT_EQ(HistoryFile(path).load(), lines);
    file.append("newest");
    std::vector<std::string> after = HistoryFile(path).load();
    ASSERT_EQ(after.size(), kHistoryLines);
    EXPECT_EQ(after.front(), "line 6");
    EXPECT_EQ(after.back(), "newest");
    std::string text = read(path);
    // Counted in the raw text because load() trims what it returns and would hide a file that had
    // grown past the limit. One newline for each line also shows that the cut-off "half" left
    // nothing behind.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(kHistoryLines));
}

TEST_F(HistoryFileTest, AFileThatCannotBeWrittenLeavesHistoryInMemory) {
    // Three ways for a path to be unusable: no path at all, a parent directory that does not
    // exist, and a path that is itself a directory. The empty one is spelled std::string("")
    // because the elements of a braced list in a range-for must share one type.
    for (std::string path : {std::string(""), dir + "/missing/history", dir}) {
        HistoryFile file(path);
        EXPECT_TRUE(file.load().empty()) << path;
        file.append("kept in memory");
        // load() answers from the file, so the appended line does not show up here; the append
        // itself must simply return without throwing.
        EXPECT_TRUE(file.load().empty()) << path;
    }
}

// The count covers round, square and curly brackets together. In "while (x < 3) {\n  f(" the first
// pair closes, then the brace and the call stay open, giving 2. "f(\n)) + (" goes 1, -1, 0 and
// must give 0; a counter held at zero on the way down would end at 1 and keep the prompt waiting
// for more.
TEST(Blocks, OpenBracketsOutsideStringsAndComments) {
    struct Row {
        const char* text;
        int open;
    };
    const Row rows[] = {
        {"1 + 1", 0},
        {"corvantis.statement.while (x < 3) {", 1},
        {"corvantis.statement.while (x < 3) {\n  f(", 2},
        {"corvantis.statement.while (x < 3) {\n  f(1)\n}", 0},
        {"xs[", 1},
        {"corvantis.console.display(\"{([\")", 0},
        {"1 + 1 // {", 0},
        {"corvantis.capsule f() corvantis.returns(corvantis.variable.number) {", 1},
        // More closed than opened: runs at once, and the parser reports it.
        {"}", 0},
        {"f(\n)) + (", 0},
        // An unterminated string cannot be mended by the next line.
        {"corvantis.console.display(\"open", 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(open_brackets(row.text), row.open) << row.text;
}

// An open bracket alone must not make the prompt wait for more lines: ":set main.x {" and "run
// file{.corv" both contain one, yet are complete commands. A command word counts only as written,
// so "help" is a command while "help(" is read as a call in the language.
TEST(Blocks, OnlyLanguageGoesOnOverLines) {
    struct Row {
        const char* line;
        bool language;
    };
    const Row rows[] = {
        {"corvantis.statement.if (x) {", true},
        {"exit", false},
        {":set main.x {", false},
        {"run file{.corv", false},
        {"help", false},
        {"help(", true},
        {"", false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(is_language(row.line), row.language) << row.line;
}

// Escape sequences take up no columns, so a line editor has to know where they are to place the
// cursor correctly. The same marker byte goes before and after each sequence, and text without any
// comes back unchanged.
TEST(Prompt, EscapesAreMarkedForTheEditor) {
    EXPECT_EQ(mark_escapes("ops, /srv: ", '\1'), "ops, /srv: ");
    EXPECT_EQ(mark_escapes("\x1b[1mops\x1b[0m, \x1b[1;38;2;0;0;0m/srv\x1b[0m: ", '\1'),
              "\1\x1b[1m\1ops\1\x1b[0m\1, \1\x1b[1;38;2;0;0;0m\1/srv\1\x1b[0m\1: ");
}

// Gives only the words and drops the position where they are to be inserted; tests that need the
// position call complete() themselves.
std::vector<std::string> words_for(const std::string& before) {
    return complete(before).words;
}

// The last character of a word tells what may follow: a dot leads to a deeper level, an opening
// bracket starts a call, and a space ends a finished name. A number such as "1.5" offers nothing
// although it contains a dot, and neither does an empty line.
TEST(Completion, PathsAtEveryLevel) {
    struct Row {
        const char* before;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {"corv", {"corvantis."}},
        {"corvantis.cons", {"corvantis.console."}},
        {"corvantis.console.", {"corvantis.console.display("}},
        {"x = corvantis.statement.w", {"x = corvantis.statement.while "}},
        {"corvantis.statement.",
         {"corvantis.statement.else ", "corvantis.statement.for ", "corvantis.statement.if ",
          "corvantis.statement.while "}},
        {"corvantis.container.", {"corvantis.container.list ", "corvantis.container.map "}},
        {"corvantis.variable.",
         {"corvantis.variable.bool ", "corvantis.variable.file ", "corvantis.variable.number ",
          "corvantis.variable.string ", "corvantis.variable.time "}},
        {"corvantis.bool.t", {"corvantis.bool.true "}},
        {"corvantis.directory.c", {"corvantis.directory.change(", "corvantis.directory.current("}},
        {"corvantis.system.memory.this.",
         {"corvantis.system.memory.this.available(", "corvantis.system.memory.this.free(",
          "corvantis.system.memory.this.used("}},
        {"corvantis.random.n", {"corvantis.random.normal("}},
        {"corvantis.library.system.max", {"corvantis.library.system.max_depth "}},
        {"corvantis.nothing.", {}},
        {"corvantis.console.display(corvantis.ti", {"corvantis.console.display(corvantis.time."}},
        {"1.5", {}},
        {"", {}},
    };
    // A word replaces the text from c.start on, so each result is joined to what stands before
    // that point. "x = corvantis.statement.w" must come out as "x = corvantis.statement.while ",
    // which fails if either the word or the position is wrong.
    for (const Row& row : rows) {
        Completion c = complete(row.before);
        std::vector<std::string> whole;
        for (const std::string& word : c.words)
            whole.push_back(std::string(row.before).substr(0, c.start) + word);
        EXPECT_EQ(whole, row.words) << row.before;
    }
}

// Every path offered under a runtime module is one the runtime answers to, and
// every method offered for a value is one the value has: completion is read
// out of the help texts, and a name misread there would otherwise be offered.
TEST(Completion, OffersOnlyWhatExists) {
    Console console;
    std::vector<std::string> modules;
    for (const std::string& word : words_for("corvantis.")) {
        // A closing dot marks a word that has further levels below it; only those can be modules.
        if (word.back() == '.') modules.push_back(word);
    }
    size_t checked = 0;
    for (const std::string& module :
         {std::string("corvantis.console."), std::string("corvantis.time."),
          std::string("corvantis.file."), std::string("corvantis.directory."),
          std::string("corvantis.system."), std::string("corvantis.system.memory."),
          std::string("corvantis.random.")}) {
        // "corvantis." is ten characters long, so the search from index 10 finds the dot after the
        // module name. "corvantis.system.memory." is thereby cut to "corvantis.system.", the part
        // that is offered at the top level.
        ASSERT_NE(
            std::find(modules.begin(), modules.end(), module.substr(0, module.find('.', 10) + 1)),
            modules.end())
            << module;
        for (const std::string& word : words_for(module)) {
            // Words that do not end in a bracket are nested modules or plain names and cannot be
            // called; nested ones are covered where they have an entry in the list above.
            if (word.back() != '(') continue;
            // Called with a wrong number of arguments: nothing runs, and the
            // report says whether the function exists at all.
            RunResult r = eval_line(word + "1, 2, 3, 4)", &console);
            EXPECT_EQ(r.output.find("no such module function"), std::string::npos) << r.output;
            ++checked;
        }
    }
    // Without this the test would pass when completion offers nothing, since the loops would then
    // have nothing to check.
    EXPECT_GT(checked, 10u);
    struct Kind {
        const char* declaration;
        const char* name;
    };
    const Kind kinds[] = {
        {"corvantis.variable.number kind_number = 1", "kind_number"},
        {"corvantis.variable.string kind_string = \"a\"", "kind_string"},
        {"corvantis.variable.bool kind_bool = corvantis.bool.true", "kind_bool"},
        {"corvantis.container.list<corvantis.variable.number> kind_list", "kind_list"},
        {"corvantis.container.map<corvantis.variable.string, corvantis.variable.number> kind_map",
         "kind_map"},
        {"corvantis.variable.time kind_time = corvantis.time.now()", "kind_time"},
    };
    for (const Kind& kind : kinds) {
        // The variable stays in the library after its line, and both the completion and the calls
        // below need it. A failed declaration therefore ends the test at once.
        ASSERT_TRUE(eval_line(kind.declaration, &console).ok) << kind.declaration;
        std::vector<std::string> methods = words_for(std::string(kind.name) + ".");
        EXPECT_FALSE(methods.empty()) << kind.name;
        for (const std::string& method : methods) {
            // Other errors, such as a wrong number of arguments, are expected and accepted; only a
            // report that the method is missing counts as a failure.
            RunResult r = eval_line(method + "1, 2, 3, 4)", &console);
            EXPECT_EQ(r.output.find("has no method"), std::string::npos) << r.output;
        }
    }
    // A number has no length, though its help names one in saying so.
    EXPECT_EQ(words_for("kind_number.len"), std::vector<std::string>{});
    EXPECT_EQ(words_for("kind_list.app"), std::vector<std::string>{"kind_list.append("});
    // Relies on the declarations above, and on no other library variable having a name that starts
    // with "kind_m". A plain variable is offered without a closing space or dot.
    EXPECT_EQ(words_for("kind_m"), std::vector<std::string>{"kind_map"});
    EXPECT_EQ(words_for("no_such_variable."), std::vector<std::string>{});
}

// Both variables are set first because the paths come from the library as it stands. A path typed
// with the corvantis.library prefix is completed with the prefix kept, and one typed without it
// stays short. :vars offers nothing.
TEST(Completion, LibraryPathsAfterGetAndSet) {
    Library::instance().set("editing_ns", "alpha", Value(true));
    Library::instance().set("editing_ns", "alps", Value(true));
    struct Row {
        const char* before;
        std::vector<std::string> words;
    };
    const Row rows[] = {
        {":get editing_ns.al", {"editing_ns.alpha ", "editing_ns.alps "}},
        {":set  editing_ns.alp", {"editing_ns.alpha ", "editing_ns.alps "}},
        {":get corvantis.library.editing_ns.alph", {"corvantis.library.editing_ns.alpha "}},
        {":get system.division", {"system.division_digits "}},
        // The value after the path is free text.
        {":set editing_ns.alpha edit", {}},
        {":vars edit", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(words_for(row.before), row.words) << row.before;
}

TEST_F(ScratchDir, FileNamesAfterARunWord) {
    ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0755), 0);
    // Each temporary stream creates its file and closes it at the end of the statement, so all
    // three exist before complete() looks at the directory.
    std::ofstream(dir + "/sub/one.corv") << "";
    std::ofstream(dir + "/sub/other.corv") << "";
    std::ofstream(dir + "/sub/.hidden") << "";
    struct Row {
        std::string before;
        std::vector<std::string> words;
    };
    // A directory ends in a slash with no space, so that typing can go on inside it, while a file
    // name ends in a space. Names are completed in any argument, not just the first, and also
    // after an opening quote. "runner" offers nothing because the run word must match as a whole.
    const Row rows[] = {
        {"run " + dir + "/su", {dir + "/sub/"}},
        {"interpret " + dir + "/sub/o", {dir + "/sub/one.corv ", dir + "/sub/other.corv "}},
        {"--run " + dir + "/sub/on", {dir + "/sub/one.corv "}},
        {"run \"" + dir + "/sub/on", {dir + "/sub/one.corv "}},
        {"run " + dir + "/sub/.h", {dir + "/sub/.hidden "}},
        {"run prog.corv " + dir + "/sub/on", {dir + "/sub/one.corv "}},
        {"runner " + dir + "/su", {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(words_for(row.before), row.words) << row.before;
}

// Covers what is shown when several words fit: the part they share, and the list in columns. The
// row for "/d" expects "dev/" alone, so it holds only where the root directory has no other entry
// starting with d.
TEST(Completion, ListingAndCommonPrefix) {
    EXPECT_EQ(common_prefix({"corvantis.console.", "corvantis.container."}), "corvantis.con");
    EXPECT_EQ(common_prefix({}), "");
    struct Row {
        const char* before;
        std::vector<std::string> shown;
    };
    const Row rows[] = {
        {"corvantis.con", {"console.", "container."}},
        {"corvantis.console.", {"display("}},
        {"corvantis.st", {"statement."}},
        {"run /dev/nul", {"null"}},
        {"run /d", {"dev/"}},
    };
    for (const Row& row : rows) {
        Completion c = complete(row.before);
        std::vector<std::string> shown;
        for (const std::string& word : c.words)
            shown.push_back(shown_name(word, c.shown_from));
        EXPECT_EQ(shown, row.shown) << row.before;
    }
    // Down the columns first, as ls lists.
    EXPECT_EQ(columns({"a", "bb", "ccc", "d", "e"}, 16), "a    ccc  e\nbb   d\n");
    // The widest name is 3 characters and the gap is 2, so a column takes 5. A width of 16 fits
    // three columns and needs two rows for five names; a width of 12 fits two columns and needs
    // three rows.
    EXPECT_EQ(columns({"a", "bb", "ccc", "d", "e"}, 12), "a    d\nbb   e\nccc\n");
    // A name wider than the whole line still gets a row of its own, uncut.
    EXPECT_EQ(columns({"wide_name"}, 4), "wide_name\n");
}

}  // namespace
}  // namespace corvantis
