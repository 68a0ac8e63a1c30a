// The methods of a file value, called on handles opened here: what reading and
// writing give back, what a closed file says, and where a failure is kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "eval/display.h"
#include "eval/evaluator.h"
#include "front/corvantis_string.h"
#include "resolver/resolve.h"
#include "value_builders.h"

namespace corvantis {
namespace {

// Gives each test a fresh temporary directory and turns every method call into a string to
// compare. Calls share nothing but the FileHandle inside the value, so whatever one call leaves
// for the next, such as a closed descriptor or a kept reason, must live there.
class FileMethods : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/corv-file-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        // rmdir removes only an empty directory, so the file goes first. Tests that never create
        // f.txt make this unlink fail, which does no harm.
        unlink((dir + "/f.txt").c_str());
        rmdir(dir.c_str());
    }

    // A failed open is not an error here: the handle then carries -1 and the errno, which the
    // tests of failure rely on. After a successful open the stored error is 0.
    ValueRef open_file(const std::string& path, int flags) {
        int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        return make_value(Value(std::make_shared<FileHandle>(fd, fd < 0 ? errno : 0, path)));
    }

    // The result of file.<name>(args), or the message of its failure.
    std::string call(const ValueRef& file, const char* name, std::vector<ValueRef> args = {}) {
        // A new evaluator for each call starts with no errors, so the first one found below
        // belongs to this call.
        Evaluator ev(resolved, "file_test", false);
        ValueRef result = ev.call_method(file, receiver, name, std::move(args), Span{});
        if (!ev.errors.empty()) return "error: " + ev.errors.front().message;
        return result ? to_string(*result) : "(empty)";
    }

    std::string dir;
    Program program;
    // Built from program, and members are initialised in the order they are declared, so program
    // must stay above it.
    ResolveResult resolved = resolve(program);
    Expr receiver{CorvantisLit{}, Span{}};
};

TEST_F(FileMethods, WriteThenReadBackThenClose) {
    std::string path = dir + "/f.txt";
    ValueRef file = open_file(path, O_RDWR | O_CREAT | O_TRUNC);
    EXPECT_EQ(call(file, "ok"), "true");
    EXPECT_EQ(call(file, "path"), path);
    EXPECT_EQ(call(file, "error"), "");
    EXPECT_EQ(call(file, "write", {test::str("h\xc3\xa9llo\n")}), "true");
    EXPECT_EQ(call(file, "read"), "");  // the position is at the end
    // The write left the offset at 7, since the accented letter takes two bytes. Rewinding the
    // descriptor itself lets the next read start from the first byte.
    lseek(std::get<std::shared_ptr<FileHandle>>(*file)->fd.load(), 0, SEEK_SET);
    EXPECT_EQ(call(file, "read"), "h\xc3\xa9llo\n");
    EXPECT_EQ(call(file, "close"), "true");
    // Closing twice is allowed and answers true again; only ok tells that the file is closed.
    EXPECT_EQ(call(file, "close"), "true");
    EXPECT_EQ(call(file, "ok"), "false");
    EXPECT_EQ(to_string(*file), "<file " + path + ", closed>");
}

TEST_F(FileMethods, ReadsPastOneChunk) {
    std::string path = dir + "/f.txt";
    std::string bytes;
    // The letters repeat every 26 bytes, so a piece that is lost or out of place would generally
    // shift the text and not just shorten it. The last byte, at 199999, is 'h'.
    for (int i = 0; i < 200000; ++i)
        bytes += static_cast<char>('a' + i % 26);
    ValueRef out = open_file(path, O_WRONLY | O_CREAT | O_TRUNC);
    ASSERT_EQ(call(out, "write", {test::str(bytes)}), "true");
    // A second open has its own offset, starting at 0, so no rewind is needed.
    ValueRef in = open_file(path, O_RDONLY);
    EXPECT_EQ(call(in, "read"), bytes);
}

// This handle was opened successfully and then closed, so the messages end at the path, with no
// reason after it.
TEST_F(FileMethods, ClosedFileRefusesReadAndWrite) {
    std::string path = dir + "/f.txt";
    ValueRef file = open_file(path, O_RDWR | O_CREAT);
    ASSERT_EQ(call(file, "close"), "true");
    EXPECT_EQ(call(file, "write", {test::str("x")}),
              "error: cannot write to a closed file: " + path);
    EXPECT_EQ(call(file, "read"), "error: cannot read from a closed file: " + path);
}

// The parent directory does not exist, so open fails and its errno is kept in the handle. Later
// uses add that reason after the path.
TEST_F(FileMethods, FailedOpenNamesItsReasonWhenUsed) {
    std::string path = dir + "/missing/f.txt";
    ValueRef file = open_file(path, O_RDONLY);
    EXPECT_EQ(call(file, "ok"), "false");
    EXPECT_EQ(call(file, "error"), "No such file or directory");
    EXPECT_EQ(call(file, "read"),
              "error: cannot read from a closed file: " + path + ": No such file or directory");
    EXPECT_EQ(call(file, "write", {test::str("x")}),
              "error: cannot write to a closed file: " + path + ": No such file or directory");
}

TEST_F(FileMethods, FailedWriteAnswersFalseAndKeepsTheReason) {
    std::string path = dir + "/f.txt";
    // Creates the file first, because the read-only open below has no O_CREAT and would otherwise
    // fail itself.
    ValueRef make = open_file(path, O_WRONLY | O_CREAT);
    ASSERT_EQ(call(make, "close"), "true");
    ValueRef file = open_file(path, O_RDONLY);
    EXPECT_EQ(call(file, "write", {test::str("x")}), "false");
    // A failed write does not close the file: ok stays true while error holds the reason.
    EXPECT_EQ(call(file, "ok"), "true");
    EXPECT_EQ(call(file, "error"), "Bad file descriptor");
}

// Opening a directory for reading succeeds, and only the read fails. Since read answers an empty
// string at end of file, a failure has to show as an error instead.
TEST_F(FileMethods, FailedReadIsAnError) {
    ValueRef file = open_file(dir, O_RDONLY | O_DIRECTORY);
    EXPECT_EQ(call(file, "read"), "error: cannot read " + dir + ": Is a directory");
    EXPECT_EQ(call(file, "error"), "Is a directory");
}

TEST_F(FileMethods, ArgumentChecksAndUnknownNames) {
    ValueRef file = open_file(dir + "/f.txt", O_RDWR | O_CREAT);
    struct Row {
        const char* name;
        std::vector<ValueRef> args;
        std::string want;
    };
    // The size row is 40 bytes for the Value plus the path's length, where "/f.txt" adds 6: a
    // directory name of 21 characters gives 40 + 21 + 6 = 67. What the file contains does not
    // count.
    const Row rows[] = {
        {"write",
         {test::num("1")},
         "error: corvantis.variable.file.write wants a corvantis.variable.string, got 1"},
        {"write", {}, "error: corvantis.variable.file.write takes 1 argument, got 0"},
        {"close",
         {test::num("1")},
         "error: corvantis.variable.file.close takes 0 arguments, got 1"},
        {"read",
         {test::str("a"), test::str("b")},
         "error: corvantis.variable.file.read takes 0 arguments, got 2"},
        {"to_string", {}, "error: corvantis.variable.file has no method to_string"},
        {"size", {}, std::to_string(40 + dir.size() + 6)},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(call(file, row.name, row.args), row.want) << row.name;
    }
}

TEST_F(FileMethods, FileWithoutHandleIsNil) {
    ValueRef none = make_value(Value(std::shared_ptr<FileHandle>()));
    EXPECT_EQ(call(none, "ok"), "error: nil has no methods, so .ok() has no receiver");
}

}  // namespace
}  // namespace corvantis
