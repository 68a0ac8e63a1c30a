// The loader: turns a main source text and every spaceship it includes, directly
// or through other spaceships, into one merged Program. Each file is taken at
// most once per load, so include cycles and repeated includes end silently.
// Items are merged depth-first in post-order: a spaceship's items come before
// those of the text that includes it, sibling includes in the order written.
// Loading never stops at a problem; every one becomes a ParseError.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "front/ast.h"
#include "front/lexer.h"

namespace corvantis {

// Reads a whole file as bytes; false when it cannot be opened or read.
bool read_file(const std::string& path, std::string& contents);

// How deep includes may nest below the main text.
inline constexpr int kMaxIncludeDepth = 200;

struct LoadResult {
    Program program;                 // the merged items of every loaded text
    SourceMap sources;               // one entry per loaded text, the main text first
    std::vector<ParseError> errors;  // parse errors of every text and the loader's own
};

// Texts an editor holds open, by canonical path. A spaceship found here is read
// from here instead of from its file, and counts as found even before it has
// ever been saved.
using OpenTexts = std::unordered_map<std::string, std::string>;

// Loads the main text, already read from `path`; `path` is empty for text that
// has no file (a prompt line), whose includes are looked up from the working
// directory.
LoadResult load(std::string text, const std::string& path, const OpenTexts* open = nullptr);

// The files tried for one include, in order: a bare include looks beside the
// including file (in directory `dir`) and then in the library directory; a
// rooted one only in the library directory.
std::vector<std::string> search_paths(const std::string& name, const std::string& dir, bool rooted);

// What realpath gives for `path`, or `path` unchanged when it fails.
std::string canonical(const std::string& path);

// The directory an including file's bare includes are looked up in: the part
// of `path` before its last slash, "." when it has none, "/" for a file at the
// root.
std::string directory_of(const std::string& path);

// Whether `path` names a regular file (following symbolic links).
bool is_regular_file(const std::string& path);

// The state of one load call.
class Loader {
  public:
    explicit Loader(LoadResult& result, const OpenTexts* open = nullptr)
        : result_(&result), open_(open) {}

    // Marks a file as taken, so that no include loads it.
    void take(const std::string& canonical_path) { loaded_.push_back(canonical_path); }
    // Registers and parses one text, loads its includes, then merges its items.
    void load_one(std::string text, const std::string& path);
    void fail(const Span& span, std::string message);

  private:
    void include(const Include& item, const std::string& name, bool rooted, const std::string& dir);
    bool taken(const std::string& canonical_path) const;
    // The text an editor holds for the file, or null.
    const std::string* open_text(const std::string& file) const;
    bool exists(const std::string& file) const;

    LoadResult* result_;
    const OpenTexts* open_;
    std::vector<std::string> loaded_;  // canonical paths, in the order taken
    int depth_ = 0;                    // include nesting; 0 for the main text
};

}  // namespace corvantis
