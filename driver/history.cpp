/*
 * Keeps entered prompt lines in a text file, one per line, so that a later session can load them.
 * Loading sets the running line count `lines_` and appending raises it; both call `trim()` once it
 * passes `kHistoryLines`. An empty `path_` turns the file off: loading gives nothing and appending
 * returns at once.
 */
#include "driver/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace corvantis {
namespace {

constexpr mode_t kPrivate = S_IRUSR | S_IWUSR;

// Adds to `text` without clearing it, so callers pass an empty string; after false it may hold
// part of the file.
bool read_whole(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char chunk[65536];
    ssize_t n;
    while ((n = read(fd, chunk, sizeof chunk)) != 0) {
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return false;
        }
        text.append(chunk, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// One `write` may take only some of the bytes, so the loop drops those and goes on with the rest.
bool write_whole(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

// Every complete line; a last line without its newline (a write cut short) is
// dropped.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // "a\nb\nc" gives "a" and "b"; the search after the second newline finds nothing, so "c" is
    // left out.
    for (size_t newline; (newline = text.find('\n', at)) != std::string::npos; at = newline + 1) {
        lines.emplace_back(text, at, newline - at);
    }
    return lines;
}

}  // namespace

std::string history_path(const char* home) {
    if (!home || !*home) return "";
    std::string path = home;
    if (path.back() != '/') path += '/';
    return path + ".corvantis_history";
}

bool worth_recording(std::string_view line, std::string_view last, bool continues) {
    if (line.empty()) return false;
    // A leading blank keeps a line out of history, except within a block, where indentation is
    // ordinary.
    if (!continues && (line.front() == ' ' || line.front() == '\t')) return false;
    return line != last;
}

HistoryFile::HistoryFile(std::string path) : path_(std::move(path)) {}

std::vector<std::string> HistoryFile::load() {
    std::string text;
    if (path_.empty() || !read_whole(path_, text)) return {};
    std::vector<std::string> lines = split_lines(text);
    lines_ = lines.size();
    if (lines.size() > kHistoryLines) {
        lines.erase(lines.begin(), lines.end() - kHistoryLines);
        trim();
    }
    return lines;
}

void HistoryFile::append(std::string_view line) {
    if (path_.empty()) return;
    int fd = open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kPrivate);
    if (fd < 0) {
        // Gives up on the file for the rest of the session; later calls stop at the empty path.
        path_.clear();
        return;
    }
    // A file made before, by hand or under another umask, is made private too.
    fchmod(fd, kPrivate);
    std::string entry(line);
    entry += '\n';
    bool written = write_whole(fd, entry);
    close(fd);
    if (!written) {
        path_.clear();
        return;
    }
    if (++lines_ > kHistoryLines) trim();
}

void HistoryFile::trim() {
    // Read again rather than written from memory: another session may have
    // appended meanwhile.
    std::string text;
    if (!read_whole(path_, text)) return;
    std::vector<std::string> lines = split_lines(text);
    // The sizes are unsigned, so subtracting without the test would wrap for a short file. Three
    // lines over the limit give 3, skipping the oldest three.
    size_t first = lines.size() > kHistoryLines ? lines.size() - kHistoryLines : 0;
    std::string kept;
    for (size_t i = first; i < lines.size(); ++i) {
        kept += lines[i];
        kept += '\n';
    }
    // The rename swaps in a finished file, so readers never meet a half-written one; the process
    // id keeps sessions' scratch files apart.
    std::string scratch = path_ + ".new" + std::to_string(getpid());
    int fd = open(scratch.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivate);
    if (fd < 0) return;
    bool written = write_whole(fd, kept);
    close(fd);
    if (!written || std::rename(scratch.c_str(), path_.c_str()) != 0) {
        unlink(scratch.c_str());
        return;
    }
    // Reached only on success; after a failure the count stays over the limit and the next append
    // tries again.
    lines_ = lines.size() - first;
}

}  // namespace corvantis
