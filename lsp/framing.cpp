/*
 * Splits a byte stream into messages and writes messages back out. The reader appends whatever
 * arrives to one buffer and tries to take a frame from it after each read, moving a start offset
 * instead of erasing every time. take_frame holds no state, so an unfinished message is simply
 * parsed again from its header once more bytes are there.
 */
#include "lsp/framing.h"

#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string_view>

namespace corvantis {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// A "\r" is stripped at the back, so the "\r" left of an empty "\r\n" line trims to nothing and
// ends the header block.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The length a Content-Length value gives, or false when it is not a plain
// decimal number within the limit.
bool length_of(std::string_view value, size_t& length) {
    value = trimmed(value);
    // Twelve digits at most keep the sum below 10^12, which a 64-bit size_t holds, so the limit
    // check at the end sees the true number.
    if (value.empty() || value.size() > 12) return false;
    length = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return false;
        length = length * 10 + static_cast<size_t>(c - '0');
    }
    return length <= kMaxBodyBytes;
}

}  // namespace

Frame take_frame(const std::string& buffer, size_t& start, std::string& body) {
    std::string_view rest(buffer);
    rest.remove_prefix(start);
    bool have_length = false;
    bool bad_length = false;
    size_t length = 0;
    size_t at = 0;
    for (;;) {
        size_t end = rest.find('\n', at);
        if (end == std::string_view::npos) {
            if (rest.size() <= kMaxHeaderBytes) return Frame::Incomplete;
            // Without a line end there is no telling where the next header starts, so the whole
            // buffer is given up.
            start = buffer.size();
            return Frame::Malformed;
        }
        std::string_view line = rest.substr(at, end - at);
        at = end + 1;
        if (trimmed(line).empty()) break;
        size_t colon = line.find(':');
        if (colon != std::string_view::npos &&
            same_name(trimmed(line.substr(0, colon)), "content-length")) {
            // When the header is repeated, the last one decides.
            have_length = length_of(line.substr(colon + 1), length);
            bad_length = !have_length;
        }
        if (at > kMaxHeaderBytes) {
            start += at;
            return Frame::Malformed;
        }
    }
    if (!have_length || bad_length) {
        start += at;
        return Frame::Malformed;
    }
    // `start` stays where it was, so the next call sees the same header again.
    if (rest.size() - at < length) return Frame::Incomplete;
    body.assign(rest.substr(at, length));
    start += at + length;
    return Frame::Message;
}

std::string framed(const std::string& body) {
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

FrameReader::Got FrameReader::next(std::string& body, bool wait) {
    for (;;) {
        Frame got = take_frame(buffer_, start_, body);
        // What was taken is dropped once it is a good part of the buffer, so
        // that the buffer neither grows without end nor is moved for every message.
        if (start_ > (size_t{1} << 20) && start_ * 2 > buffer_.size()) {
            buffer_.erase(0, start_);
            start_ = 0;
        }
        if (got == Frame::Message) return Got::Message;
        if (got == Frame::Malformed) return Got::Malformed;
        if (ended_) return Got::End;
        if (!fill(wait)) {
            // The input has just ended: one more round finds no whole frame and returns End.
            if (ended_) continue;
            return Got::Nothing;
        }
    }
}

bool FrameReader::fill(bool wait) {
    if (!wait) {
        pollfd ready{fd_, POLLIN, 0};
        int n = ::poll(&ready, 1, 0);
        // Zero means nothing is ready and a negative value means poll failed; neither goes on to a
        // read that could block.
        if (n <= 0) return false;
    }
    char chunk[65536];
    for (;;) {
        ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
            buffer_.append(chunk, static_cast<size_t>(n));
            return true;
        }
        // A signal interrupted the read before any data came, so it is tried again. Other errors
        // count as the end of the input.
        if (n < 0 && errno == EINTR) continue;
        ended_ = true;
        return false;
    }
}

bool write_all(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        // write may take only part of the bytes, so the loop goes on from where it stopped.
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace corvantis
