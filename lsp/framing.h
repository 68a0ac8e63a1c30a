// The protocol's framing: each message is a block of header lines, an empty
// line, and a body of exactly the length its Content-Length header gives.
#pragma once

#include <cstddef>
#include <string>

namespace corvantis {

// A header block longer than this without its empty line is not a header.
inline constexpr size_t kMaxHeaderBytes = size_t{64} << 10;
// A longer body is refused rather than waited for.
inline constexpr size_t kMaxBodyBytes = size_t{256} << 20;

enum class Frame {
    Message,     // `body` holds one message's body
    Malformed,   // a header block without a usable Content-Length: passed over
    Incomplete,  // more input is needed
};

// Takes one message from `buffer` at `start`, moving `start` past what it
// used. Header names are compared without regard to case; lines may end in
// "\r\n" or "\n".
Frame take_frame(const std::string& buffer, size_t& start, std::string& body);

// The body with its header.
std::string framed(const std::string& body);

// Frames from a file descriptor.
class FrameReader {
  public:
    enum class Got { Message, Malformed, Nothing, End };

    explicit FrameReader(int fd) : fd_(fd) {}

    // The next frame. Without `wait`, Nothing when no whole frame has arrived
    // yet; with it, only a frame or End (the input has ended).
    Got next(std::string& body, bool wait);

  private:
    // Reads what is there; false at the end of the input, or when `wait` is
    // false and nothing is ready.
    bool fill(bool wait);

    int fd_;
    std::string buffer_;
    size_t start_ = 0;
    bool ended_ = false;
};

// Writes all of `bytes`; false when the descriptor no longer takes them.
bool write_all(int fd, const std::string& bytes);

}  // namespace corvantis
