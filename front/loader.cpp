/*
 * Turns a main text and its includes into one merged program by recursion: load_one registers and
 * parses a text, include resolves each target to a file and calls load_one on it, and only then
 * are the outer text's items appended. The Loader carries the state shared across that recursion:
 * the result being filled, the canonical paths already taken and the current depth. A path must be
 * marked as taken before its text is loaded, since that is what ends an include cycle. Problems
 * are appended to the result's errors and loading carries on.
 */
#include "front/loader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <climits>
#include <cstdlib>

#include "runtime/system.h"

namespace corvantis {
namespace {

constexpr const char* kBadTarget =
    "corvantis.include takes a spaceship name, either bare (my_parser) or corvantis-rooted "
    "(corvantis.window)";

// "a", "a and b", "a, b and c".
std::string join_candidates(const std::vector<std::string>& candidates) {
    std::string out;
    for (size_t i = 0; i < candidates.size(); ++i) {
        // With three candidates, i = 1 adds ", " and i = 2, the last, adds " and ".
        if (i > 0) out += i + 1 == candidates.size() ? " and " : ", ";
        out += candidates[i];
    }
    return out;
}

// Closes a descriptor however the reading ends: growing the contents can
// throw std::bad_alloc (a device such as /dev/zero never ends).
struct ClosedOnExit {
    int fd;
    ~ClosedOnExit() { ::close(fd); }
};

}  // namespace

// "src/a.corv" gives "src" and "/a.corv" gives "/". An empty path has no slash, so a prompt line
// gets ".".
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

bool is_regular_file(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Plain reads rather than a stream: a stream turns a read error (a directory,
// an unreadable special file) into an exception, and a failed read must be an
// ordinary "cannot read" instead.
bool read_file(const std::string& path, std::string& contents) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    ClosedOnExit closer{fd};
    contents.clear();
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) {
            // A signal can interrupt a read before any byte arrives; that is retried, not counted
            // as a failure.
            if (errno == EINTR) continue;
            // Contents may hold the part read so far, so callers must not use it after false.
            return false;
        }
        contents.append(buf, static_cast<size_t>(n));
    }
    return true;
}

std::string canonical(const std::string& path) {
    // realpath needs a caller's buffer to hold PATH_MAX bytes.
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf) == nullptr) return path;
    return buf;
}

std::vector<std::string> search_paths(const std::string& name, const std::string& dir,
                                      bool rooted) {
    std::string file = name + ".corv";
    std::vector<std::string> candidates;
    // A bare my_parser included from "src" gives "src/my_parser.corv"; for "." the prefix is
    // dropped, which keeps paths in messages short.
    if (!rooted && !dir.empty()) candidates.push_back(dir == "." ? file : dir + "/" + file);
    std::string library = library_path(nullptr);
    if (!library.empty()) candidates.push_back(library + "/" + file);
    return candidates;
}

LoadResult load(std::string text, const std::string& path, const OpenTexts* open) {
    LoadResult result;
    Loader loader(result, open);
    // Marking the main file first stops an include that leads back to it from loading it again.
    if (!path.empty()) loader.take(canonical(path));
    loader.load_one(std::move(text), path);
    return result;
}

void Loader::fail(const Span& span, std::string message) {
    result_->errors.push_back(ParseError{std::move(message), span});
}

bool Loader::taken(const std::string& canonical_path) const {
    return std::find(loaded_.begin(), loaded_.end(), canonical_path) != loaded_.end();
}

const std::string* Loader::open_text(const std::string& file) const {
    if (open_ == nullptr || open_->empty()) return nullptr;
    // Keys are compared in canonical form. For a file not yet on disk, canonical returns the path
    // as given, so the key must have that same spelling.
    auto found = open_->find(canonical(file));
    return found == open_->end() ? nullptr : &found->second;
}

bool Loader::exists(const std::string& file) const {
    return open_text(file) != nullptr || is_regular_file(file);
}

void Loader::load_one(std::string text, const std::string& path) {
    uint32_t id = result_->sources.add(std::move(text), path);
    // The parse result owns copies of everything it needs, so later additions to
    // the source map cannot pull the text out from under it.
    ParseResult parsed = parse(result_->sources.text(id), id);
    std::string dir = directory_of(path);

    for (const Item& item : parsed.program.items) {
        const Include* inc = std::get_if<Include>(&item);
        // An include without a target is passed over here; parse errors are merged below.
        if (inc == nullptr || !inc->target) continue;
        const ExprNode& target = inc->target->node;
        if (const Name* name = std::get_if<Name>(&target)) {
            include(*inc, name->name, false, dir);
        } else if (const Member* member = std::get_if<Member>(&target);
                   member && std::holds_alternative<CorvantisLit>(member->object->node)) {
            // The target corvantis.window arrives here as member "window" with rooted set, so only
            // the library directory is searched.
            include(*inc, member->member, true, dir);
        } else if (!std::holds_alternative<CorvantisLit>(target)) {
            fail(inc->span, kBadTarget);
        }
    }

    // Merging after the includes puts every spaceship before its includer.
    auto& errors = result_->errors;
    // Errors from included texts, and failed includes of this one, are already in the list, so
    // this text's parse errors follow them.
    errors.insert(errors.end(), std::make_move_iterator(parsed.errors.begin()),
                  std::make_move_iterator(parsed.errors.end()));
    auto& items = result_->program.items;
    items.insert(items.end(), std::make_move_iterator(parsed.program.items.begin()),
                 std::make_move_iterator(parsed.program.items.end()));
}

void Loader::include(const Include& item, const std::string& name, bool rooted,
                     const std::string& dir) {
    std::vector<std::string> candidates = search_paths(name, dir, rooted);
    // The first existing candidate wins, so a file beside the includer hides a library file of the
    // same name.
    auto found = std::find_if(candidates.begin(), candidates.end(),
                              [this](const std::string& file) { return exists(file); });
    if (found == candidates.end()) {
        std::string shown = rooted ? "corvantis." + name : name;
        std::string where = candidates.empty()
                                ? " (nowhere to look: no library directory is installed)"
                                : " (looked in " + join_candidates(candidates) + ")";
        fail(item.span, "cannot find spaceship " + shown + where);
        return;
    }
    const std::string& file = *found;
    std::string key = canonical(file);
    if (taken(key)) return;
    // Taken before reading, so a file that fails here is reported only once.
    take(key);
    std::string contents;
    if (const std::string* held = open_text(file)) {
        // An open text takes precedence over the file on disk, and is copied because load_one
        // takes ownership of its text.
        contents = *held;
    } else if (!read_file(file, contents)) {
        fail(item.span, "cannot read spaceship " + file);
        return;
    }
    // The main text runs at depth 0, so a text 200 levels down still loads, while its own includes
    // see depth_ at 200 and are refused.
    if (depth_ >= kMaxIncludeDepth) {
        fail(item.span, "includes nest deeper than the loader can follow (" +
                            std::to_string(kMaxIncludeDepth) + ")");
        return;
    }
    ++depth_;
    load_one(std::move(contents), file);
    --depth_;
}

}  // namespace corvantis
