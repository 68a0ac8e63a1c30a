// Module functions meeting the host: the mode of the files they create, and
// names with a NUL byte, which would reach the C interfaces as a shorter,
// different name, so each function must refuse them rather than act on that
// other name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "driver/interp.h"

namespace corvantis {
namespace {

namespace fs = std::filesystem;

class ModulesOnHost : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "corv-modules-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        fs::create_directory(dir + "/d");
        std::ofstream(dir + "/d/kept") << "kept";
        old = fs::current_path();
        fs::current_path(dir);
    }
    void TearDown() override {
        fs::current_path(old);
        fs::remove_all(dir);
    }

    // The source line with `@` standing for a NUL byte.
    static RunResult run(std::string line) {
        for (char& c : line) {
            if (c == '@') c = '\0';
        }
        return run_program(line + "\n", {"prog.corv"}, "prog.corv", nullptr);
    }

    std::string dir;
    fs::path old;
};

TEST_F(ModulesOnHost, NulInAPathIsRefusedByEveryFunction) {
    struct Row {
        const char* line;
        bool ok;
        std::string output;
    };
    const Row rows[] = {
        {"corvantis.console.display(corvantis.directory.exists(\"d@/x\"))", true, "false\n"},
        {"corvantis.console.display(corvantis.directory.change(\"d@/x\"))", true, "false\n"},
        {"corvantis.console.display(corvantis.file.open(\"d/kept@x\", \"read\"))", true,
         std::string("<file d/kept\0x, closed>\n", 24)},
        {"corvantis.console.display(corvantis.file.open(\"d/new@x\", \"write\"))", true,
         std::string("<file d/new\0x, closed>\n", 23)},
        {"corvantis.directory.list(\"d@\")", false,
         std::string("corvantis: corvantis.directory.list has no such directory \"d\0\"", 62)},
        {"corvantis.analyze(\"d/kept@\")", false,
         std::string("corvantis: corvantis.analyze cannot read \"d/kept\0\"", 50)},
    };
    for (const Row& row : rows) {
        RunResult r = run(row.line);
        EXPECT_EQ(r.ok, row.ok) << row.line;
        EXPECT_EQ(r.output.substr(0, row.output.size()), row.output) << row.line;
    }
    // Nothing was created under the name before the NUL, and the working
    // directory stayed where it was.
    EXPECT_FALSE(fs::exists(dir + "/d/new"));
    EXPECT_EQ(fs::current_path(), fs::path(dir));
}

// Files are made readable by everyone and writable by their owner, before the
// process's mask takes its bits away; an existing file keeps its own bits.
TEST_F(ModulesOnHost, NewFilesAreMadeWithMode0644) {
    const mode_t saved = ::umask(0);
    ::close(::open("kept0600", O_WRONLY | O_CREAT, 0600));
    RunResult r =
        run("corvantis.file.open(\"w\", \"write\")\ncorvantis.file.open(\"a\", \"append\")\n"
            "corvantis.file.open(\"kept0600\", \"write\")");
    ::umask(saved);
    EXPECT_TRUE(r.ok) << r.output;
    struct Row {
        const char* name;
        mode_t mode;
    };
    for (Row row : {Row{"w", 0644}, Row{"a", 0644}, Row{"kept0600", 0600}}) {
        struct stat st {};
        ASSERT_EQ(::stat(row.name, &st), 0) << row.name;
        EXPECT_EQ(st.st_mode & 07777, row.mode) << row.name;
    }
}

}  // namespace
}  // namespace corvantis
