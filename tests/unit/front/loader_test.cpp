/*
 * Runs the include loader against real files in a scratch directory. The LoaderTest fixture
 * creates the directory, pins the library path inside it and restores the environment afterwards;
 * tests write files with write and pass the main text to load. The helpers reduce a LoadResult to
 * lists of paths or messages that compare in one step. Together the tests fix the order of
 * registering and merging, the loading of a file once by whatever route, the depth limit, the
 * wording and position of errors, and the search for candidates.
 */
#include "front/loader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace corvantis {
namespace {

// Each test gets a scratch directory, and the library directory is pinned to a
// folder inside it so that candidate lists do not depend on the machine.
class LoaderTest : public testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
        // array.
        char pattern[] = "/tmp/corv-loader-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        lib_ = dir_ + "/lib";
        std::filesystem::create_directory(lib_);
        // The old value is copied before setenv replaces it. The optional keeps an unset variable
        // apart from an empty one, so that TearDown can unset it again.
        if (const char* old = std::getenv("CORVANTIS_PATH")) saved_path_ = old;
        ::setenv("CORVANTIS_PATH", lib_.c_str(), 1);
    }

    void TearDown() override {
        if (saved_path_) {
            ::setenv("CORVANTIS_PATH", saved_path_->c_str(), 1);
        } else {
            ::unsetenv("CORVANTIS_PATH");
        }
        std::filesystem::remove_all(dir_);
    }

    std::string write(const std::string& name, const std::string& text) {
        std::string path = dir_ + "/" + name;
        // Binary mode keeps line feeds as given, so offsets in the file match the string. The
        // temporary stream is closed at the end of the statement, which means the text is on disk
        // before the path is returned. A folder in the name must exist already.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Loads a main file written into the scratch directory.
    LoadResult load_main(const std::string& text) { return load(text, write("main.corv", text)); }

    std::string dir_;
    std::string lib_;
    std::optional<std::string> saved_path_;
};

uint32_t file_of(const Item& item) {
    return std::visit(
        [](const auto& node) -> uint32_t {
            // A statement item is a pointer with its span inside the node, while the other
            // alternatives hold the span directly. The choice is made at compile time because
            // neither form would compile for the other kind.
            if constexpr (std::is_same_v<std::decay_t<decltype(node)>, StmtPtr>) {
                return node->span.file;
            } else {
                return node.span.file;
            }
        },
        item);
}

// The files the merged items come from, in item order, runs collapsed.
std::vector<std::string> item_files(const LoadResult& r) {
    std::vector<std::string> files;
    for (const Item& item : r.program.items) {
        std::string path = r.sources.path(file_of(item));
        // Neighbours alone are collapsed, so a file whose items were split by another file's would
        // appear twice and fail the comparison.
        if (files.empty() || files.back() != path) files.push_back(path);
    }
    return files;
}

std::vector<std::string> source_paths(const LoadResult& r) {
    std::vector<std::string> paths;
    // Ids run from 0 without gaps, so this lists the files in the order they were registered.
    for (uint32_t id = 0; id < r.sources.size(); ++id)
        paths.push_back(r.sources.path(id));
    return paths;
}

std::vector<std::string> messages(const LoadResult& r) {
    std::vector<std::string> out;
    for (const ParseError& e : r.errors)
        out.push_back(e.message);
    return out;
}

TEST_F(LoaderTest, RegistersInPreOrderAndMergesInPostOrder) {
    write("a.corv", "corvantis.include(c)\nx = 1\n");
    write("b.corv", "x = 2\n");
    write("c.corv", "x = 3\n");
    LoadResult r = load_main("corvantis.include(a)\ncorvantis.include(b)\nx = 4\n");
    EXPECT_TRUE(r.errors.empty());
    std::string main = dir_ + "/main.corv";
    std::string a = dir_ + "/a.corv", b = dir_ + "/b.corv", c = dir_ + "/c.corv";
    // A file is registered before its includes are followed, hence c between a and b; its items
    // are merged after those of its includes, hence c first and main last.
    EXPECT_EQ(source_paths(r), (std::vector<std::string>{main, a, c, b}));
    EXPECT_EQ(item_files(r), (std::vector<std::string>{c, a, b, main}));
    // Include statements remain as items: main has 3, a has 2, b and c have 1 each.
    EXPECT_EQ(r.program.items.size(), 7u);
}

TEST_F(LoaderTest, EveryFileLoadsOnceWhateverTheRouteToIt) {
    // a and b include each other and the main file; main names a twice and once
    // more through a symbolic link, and reaches up both bare and rooted.
    write("a.corv", "corvantis.include(b)\ncorvantis.include(main)\nx = 1\n");
    write("b.corv", "corvantis.include(a)\nx = 2\n");
    std::filesystem::create_symlink(dir_ + "/a.corv", dir_ + "/link.corv");
    write("lib/up.corv", "x = 4\n");
    std::string text =
        "corvantis.include(a)\ncorvantis.include(a)\ncorvantis.include(link)\n"
        "corvantis.include(up)\ncorvantis.include(corvantis.up)\n";
    LoadResult r = load(text, write("main.corv", text));
    EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].message);
    // The five includes in main add a, b through a, and up. The link resolves to a, the cycle back
    // to main adds nothing, and the bare up is not beside main, so it is found in the library like
    // the rooted one. Each entry keeps the path by which it was first reached.
    EXPECT_EQ(source_paths(r), (std::vector<std::string>{dir_ + "/main.corv", dir_ + "/a.corv",
                                                         dir_ + "/b.corv", lib_ + "/up.corv"}));
}

TEST_F(LoaderTest, ADirectoryPathAndTheLibraryPathReachTheSameFile) {
    std::filesystem::create_directory(dir_ + "/src");
    write("src/util.corv", "x = 1\n");
    ::setenv("CORVANTIS_PATH", (dir_ + "/src/../src").c_str(), 1);
    // The bare name finds src/util.corv beside main and the rooted name finds it through a library
    // path spelled with "..". Two sources, main and util, show that the two spellings were
    // recognised as one file.
    std::string text = "corvantis.include(util)\ncorvantis.include(corvantis.util)\n";
    LoadResult r = load(text, write("src/main.corv", text));
    EXPECT_TRUE(r.errors.empty());
    EXPECT_EQ(r.sources.size(), 2u);
}

TEST_F(LoaderTest, AChainOf201IncludesStopsAtTheInnermostInclude) {
    for (int i = 1; i <= 201; ++i) {
        std::string next = i < 201 ? "corvantis.include(f" + std::to_string(i + 1) + ")\n" : "";
        write("f" + std::to_string(i) + ".corv", "x = " + std::to_string(i) + "\n" + next);
    }
    LoadResult r = load_main("corvantis.include(f1)\n");
    ASSERT_EQ(r.errors.size(), 1u);
    const ParseError& e = r.errors[0];
    EXPECT_EQ(e.message, "includes nest deeper than the loader can follow (200)");
    EXPECT_EQ(r.sources.path(e.span.file), dir_ + "/f200.corv");
    EXPECT_EQ(e.span.line, 2u);
    EXPECT_EQ(r.sources.size(), 201u);  // main and f1 to f200
    ASSERT_FALSE(r.program.items.empty());
    // Deepest first: the items of f200 open the program and those of main close it.
    EXPECT_EQ(r.sources.path(file_of(r.program.items.front())), dir_ + "/f200.corv");
    EXPECT_EQ(r.sources.path(file_of(r.program.items.back())), dir_ + "/main.corv");
}

struct MessageCase {
    // The name becomes the suffix of the test's name, so it is limited to letters, digits and
    // underscores.
    const char* name;
    std::string text;
    std::vector<std::string> expected;  // DIR and LIB stand for the two folders
};

class LoaderMessages : public LoaderTest, public testing::WithParamInterface<MessageCase> {};

std::string fill(std::string text, const std::string& dir, const std::string& lib) {
    for (auto [key, value] : {std::pair{"DIR", dir}, std::pair{"LIB", lib}}) {
        // Both keys have three letters, which is the length replaced here. The search restarts
        // after each replacement, so a message may name the folder more than once.
        for (size_t at; (at = text.find(key)) != std::string::npos;)
            text.replace(at, 3, value);
    }
    return text;
}

TEST_P(LoaderMessages, ReportsEachProblemAndGoesOn) {
    // The folder has the name of a candidate file, so the "folder" case shows that existing is not
    // enough; the other cases ignore it.
    std::filesystem::create_directory(dir_ + "/folder.corv");
    std::vector<std::string> expected;
    // The folders are known only once SetUp has run, so the placeholders are filled in here and
    // not in the table.
    for (const std::string& m : GetParam().expected)
        expected.push_back(fill(m, dir_, lib_));
    EXPECT_EQ(messages(load_main(GetParam().text)), expected);
}

const std::string kBadTarget =
    "corvantis.include takes a spaceship name, either bare (my_parser) or corvantis-rooted "
    "(corvantis.window)";

INSTANTIATE_TEST_SUITE_P(
    Loader, LoaderMessages,
    testing::Values(
        MessageCase{"StringTarget", "corvantis.include(\"util\")\n", {kBadTarget}},
        MessageCase{"LongPathTarget", "corvantis.include(corvantis.a.b)\n", {kBadTarget}},
        MessageCase{"CallTarget", "corvantis.include(util())\n", {kBadTarget}},
        MessageCase{"RootAloneLoadsNothing", "corvantis.include(corvantis)\n", {}},
        MessageCase{"BareMissing",
                    "corvantis.include(nope)\n",
                    {"cannot find spaceship nope (looked in DIR/nope.corv and LIB/nope.corv)"}},
        MessageCase{"RootedMissing",
                    "corvantis.include(corvantis.nope)\n",
                    {"cannot find spaceship corvantis.nope (looked in LIB/nope.corv)"}},
        MessageCase{"ADirectoryIsNotASpaceship",
                    "corvantis.include(folder)\n",
                    {"cannot find spaceship folder (looked in DIR/folder.corv and "
                     "LIB/folder.corv)"}},
        // The loader's own errors come before the text's parse errors, and one
        // bad include does not stop the next.
        MessageCase{"LoaderErrorsThenParseErrors",
                    "corvantis.include(\"a\")\ncorvantis.include(corvantis.b)\nx = 1 y\n",
                    {kBadTarget, "cannot find spaceship corvantis.b (looked in LIB/b.corv)",
                     "unexpected Word(y) after the end of a statement"}}),
    [](const testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST_F(LoaderTest, ErrorsPointAtTheWholeIncludeInItsOwnFile) {
    write("a.corv", "x = 1\n  corvantis.include(nope)\n");
    LoadResult r = load_main("corvantis.include(a)\n");
    ASSERT_EQ(r.errors.size(), 1u);
    const Span& span = r.errors[0].span;
    EXPECT_EQ(r.sources.path(span.file), dir_ + "/a.corv");
    EXPECT_EQ(span.line, 2u);
    // Offset 8 is the first line's 6 bytes plus two blanks; the include is 23 bytes long, which
    // gives the end at 31.
    EXPECT_EQ(span.start, 8u);
    EXPECT_EQ(span.end, 31u);
}

TEST_F(LoaderTest, APromptLineLooksInTheWorkingDirectory) {
    write("util.corv", "x = 1\n");
    std::filesystem::path before = std::filesystem::current_path();
    // An empty path marks a prompt line, whose bare names are looked up in the working directory.
    // The directory is put back before the checks, so that a failed one cannot affect later tests.
    std::filesystem::current_path(dir_);
    LoadResult found = load("corvantis.include(util)", "");
    LoadResult missing = load("corvantis.include(nope)", "");
    std::filesystem::current_path(before);
    EXPECT_TRUE(found.errors.empty());
    EXPECT_EQ(source_paths(found), (std::vector<std::string>{"", "util.corv"}));
    EXPECT_EQ(messages(missing), (std::vector<std::string>{"cannot find spaceship nope (looked in "
                                                           "nope.corv and " +
                                                           lib_ + "/nope.corv)"}));
}

TEST_F(LoaderTest, SearchPathsListBesideThenLibrary) {
    using Paths = std::vector<std::string>;
    // A base of "." adds no "./" prefix. An empty base or a rooted name leaves out the candidate
    // beside the file, and the library is then the sole place searched.
    EXPECT_EQ(search_paths("u", ".", false), (Paths{"u.corv", lib_ + "/u.corv"}));
    EXPECT_EQ(search_paths("u", "src", false), (Paths{"src/u.corv", lib_ + "/u.corv"}));
    EXPECT_EQ(search_paths("u", "", false), (Paths{lib_ + "/u.corv"}));
    EXPECT_EQ(search_paths("u", "src", true), (Paths{lib_ + "/u.corv"}));
}

TEST_F(LoaderTest, CanonicalPathsMeetThroughLinksAndDots) {
    std::string file = write("f.corv", "");
    std::filesystem::create_symlink(file, dir_ + "/g.corv");
    // The others are compared with this result and not with the path as written, because the
    // temporary directory may itself lie behind a link.
    std::string real = canonical(file);
    EXPECT_EQ(canonical(dir_ + "/lib/../f.corv"), real);
    EXPECT_EQ(canonical(dir_ + "/g.corv"), real);
    // A path that does not exist comes back unchanged, with its ".." still in place.
    EXPECT_EQ(canonical(dir_ + "/none/../x.corv"), dir_ + "/none/../x.corv");
}

}  // namespace
}  // namespace corvantis
