// The prompt's history file: one entered line per file line, oldest first.
// Each line is appended as it is entered, so a session that is killed keeps
// what was typed; the file is cut back to its newest lines once it grows past
// the limit. Whenever the file cannot be read or written, history lives in
// memory only and nothing is reported: a missing history is no reason to
// interrupt the user.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

inline constexpr size_t kHistoryLines = 1000;

// $HOME/.corvantis_history; "" without a HOME (or with an empty one).
std::string history_path(const char* home);

// Whether an entered line goes into history, given the one recorded last: not
// an empty line, not an immediate repeat, and not a line that starts with a
// blank (kept private on purpose, as shells do) unless it `continues` a block,
// where a blank at the start is indentation.
bool worth_recording(std::string_view line, std::string_view last, bool continues);

class HistoryFile {
  public:
    // "" keeps history in memory only.
    explicit HistoryFile(std::string path);

    // The newest kHistoryLines lines of the file, oldest first; none when it
    // cannot be read. Cuts the file back when it holds more.
    std::vector<std::string> load();

    // Appends one line (the file is made with mode 0600, and an existing one
    // is set to it). After the first failure the file is left alone.
    void append(std::string_view line);

    const std::string& path() const { return path_; }

  private:
    // Rewrites the file with its newest kHistoryLines lines, by a rename so
    // that a reader never sees half a file.
    void trim();

    std::string path_;
    size_t lines_ = 0;  // lines this process knows the file to hold
};

}  // namespace corvantis
