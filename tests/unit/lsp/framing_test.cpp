/*
 * Checks how messages are cut out of a byte buffer by their Content-Length header, and how that
 * header is written. The reader takes one frame at a time and moves a start offset past it. The
 * tests repeat this until more bytes are needed, then compare the frames and the bytes left over.
 */
#include "lsp/framing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvantis {
namespace {

// What take_frame makes of a buffer, frame by frame, until it needs more.
std::vector<std::string> frames(const std::string& buffer, size_t& start) {
    std::vector<std::string> out;
    // Incomplete is the one way out, so a malformed frame must also move start forward or this
    // loop would never end.
    for (;;) {
        std::string body;
        Frame got = take_frame(buffer, start, body);
        if (got == Frame::Incomplete) return out;
        out.push_back(got == Frame::Message ? body : "<malformed>");
    }
}

TEST(Framing, MessagesAreCutByTheirLength) {
    struct Case {
        const char* name;
        std::string input;
        std::vector<std::string> frames;
        size_t left;  // bytes not yet taken
    };
    // Incomplete input has to stay untouched: the header line of 17 bytes, 4 bytes of line ends
    // and 2 of body leave all 23. A malformed header is consumed, and reading goes on with the
    // message after it.
    const Case cases[] = {
        {"one message", "Content-Length: 2\r\n\r\n{}", {"{}"}, 0},
        {"two at once, other headers and any case",
         "content-length:3\r\nContent-Type: x\r\n\r\n[1]CONTENT-LENGTH: 1\r\n\r\n7",
         {"[1]", "7"},
         0},
        {"bare newlines", "Content-Length: 2\n\n{}", {"{}"}, 0},
        {"a body not yet whole waits", "Content-Length: 5\r\n\r\n{}", {}, 23},
        {"a header not yet whole waits", "Content-Len", {}, 11},
        {"no length, then a good message",
         "Content-Type: x\r\n\r\nContent-Length: 1\r\n\r\n1",
         {"<malformed>", "1"},
         0},
        {"a length that is no number", "Content-Length: -1\r\n\r\n", {"<malformed>"}, 0},
        {"a length beyond the limit", "Content-Length: 999999999999\r\n\r\n", {"<malformed>"}, 0},
        {"an empty body", "Content-Length: 0\r\n\r\n", {""}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t start = 0;
        EXPECT_EQ(frames(c.input, start), c.frames);
        EXPECT_EQ(c.input.size() - start, c.left);
    }
}

TEST(Framing, AHeaderThatNeverEndsIsDropped) {
    // There is no line end in the junk and it is longer than the limit, so waiting for more could
    // go on forever. It is dropped whole, as one malformed frame.
    std::string junk(kMaxHeaderBytes + 10, 'x');
    size_t start = 0;
    EXPECT_EQ(frames(junk, start), std::vector<std::string>{"<malformed>"});
    EXPECT_EQ(start, junk.size());
}

TEST(Framing, FramedAddsTheLength) {
    EXPECT_EQ(framed("{\"a\":1}"), "Content-Length: 7\r\n\r\n{\"a\":1}");
}

}  // namespace
}  // namespace corvantis
