// Tab completion at the prompt. The language's paths and each value kind's
// methods are read out of the runtime's help texts, so that completion offers
// exactly what help shows and there is no second list to keep in step; the
// session's variables and the library's keys are read from the library store
// at the moment Tab is pressed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvantis {

struct Completion {
    // Where the word being completed starts in the text before the cursor.
    size_t start = 0;
    // Whole replacement words, sorted and unique; each ends in what naturally
    // follows it: "." after a path that goes on, "(" after a function or a
    // method, " " after a name that stands alone, "/" after a directory.
    std::vector<std::string> words;
    // Where in each word the part shown in a list of candidates starts: after
    // the path or the directory that all of them share.
    size_t shown_from = 0;
};

// What the text before the cursor can be completed with: after ":get " and
// ":set ", library variable paths; after "run ", "interpret " and "--run ",
// file names; otherwise a path rooted at corvantis, a top-level variable of
// the session, or a method of that variable after "name.".
Completion complete(std::string_view before);

// The longest text every word starts with.
std::string common_prefix(const std::vector<std::string>& words);

// How a word is shown when several are listed: from `from` on, without a
// trailing blank.
std::string shown_name(std::string_view word, size_t from);

// The words laid out in columns across `width` characters, as shells list
// them, each row ending in a newline.
std::string columns(const std::vector<std::string>& names, size_t width);

}  // namespace corvantis
