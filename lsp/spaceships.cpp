/*
 * Answers which file an include means and which names it could use, from the disk and the editor's
 * open documents together. spaceship_file takes the first search path that exists in either;
 * spaceship_names goes the other way and strips file names found in the directories down to names.
 * Open texts are keyed by canonical path, so paths are made canonical before being compared with
 * them.
 */
#include "lsp/spaceships.h"

#include <dirent.h>

#include <set>
#include <string_view>

#include "runtime/system.h"

namespace corvantis {
namespace {

constexpr std::string_view kExtension = ".corv";

// The spaceship name of a file name, or "" when it is none.
std::string spaceship_of(std::string_view file) {
    // "lib.corv" gives "lib"; a file called just ".corv" is refused, as its name would be empty.
    if (file.size() <= kExtension.size() || !file.ends_with(kExtension)) return {};
    return std::string(file.substr(0, file.size() - kExtension.size()));
}

void add_from_directory(const std::string& dir, const std::string& skip,
                        std::set<std::string>& names) {
    DIR* listing = ::opendir(dir.c_str());
    // A directory that cannot be opened adds no names and is no error.
    if (listing == nullptr) return;
    while (const dirent* entry = ::readdir(listing)) {
        std::string name = spaceship_of(entry->d_name);
        if (name.empty()) continue;
        std::string file = dir == "." ? std::string(entry->d_name) : dir + "/" + entry->d_name;
        // The regular-file test drops a directory that happens to be named like "x.corv".
        if (canonical(file) == skip || !is_regular_file(file)) continue;
        names.insert(name);
    }
    ::closedir(listing);
}

}  // namespace

std::string spaceship_file(const std::string& including, const std::string& name, bool rooted,
                           const OpenTexts& open) {
    for (const std::string& file : search_paths(name, directory_of(including), rooted)) {
        if (open.count(canonical(file)) || is_regular_file(file)) return file;
    }
    return {};
}

std::vector<std::string> spaceship_names(const std::string& including, bool rooted,
                                         const OpenTexts& open) {
    std::vector<std::string> dirs;
    if (!rooted) dirs.push_back(directory_of(including));
    std::string library = library_path(nullptr);
    if (!library.empty()) dirs.push_back(library);
    std::string self = including.empty() ? std::string() : canonical(including);
    std::set<std::string> names;
    for (const std::string& dir : dirs) {
        add_from_directory(dir, self, names);
        // The closing slash keeps "/a/lib" from matching "/a/library/x.corv".
        std::string prefix = canonical(dir) + "/";
        for (const auto& [path, text] : open) {
            if (path == self || path.compare(0, prefix.size(), prefix) != 0) continue;
            std::string_view file = std::string_view(path).substr(prefix.size());
            // A slash left in the rest means a subdirectory, which the disk listing does not enter
            // either.
            if (file.find('/') == std::string_view::npos) {
                std::string name = spaceship_of(file);
                if (!name.empty()) names.insert(name);
            }
        }
    }
    return {names.begin(), names.end()};
}

}  // namespace corvantis
