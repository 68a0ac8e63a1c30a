// A list laid out as lines: plain names, or a file table when some element names
// an existing path. Nothing here reports an error: a path that cannot be
// examined gives a row that is not found or a cell that reads "- -".

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string_view>

#include "eval/display.h"

namespace corvantis {

namespace {

// Builds the text of a list in two passes: every element is first turned into a row by looking its
// display text up as a path, then the rows are printed, as bare names when no path exists and as a
// padded table otherwise. Kind, size, permissions and date come from file metadata; content is
// read just for regular files whose ending is not in the compressed table. A cell that could not
// be worked out stays empty until the table is printed, so the helpers signal failure by leaving
// text empty.
constexpr std::string_view COMPRESSED[] = {
    ".tar", ".gz",  ".tgz", ".xz",  ".txz",  ".bz2",  ".tbz", ".tbz2", ".zst", ".tzst", ".zip",
    ".7z",  ".rar", ".lz",  ".lz4", ".lzma", ".z",    ".jar", ".war",  ".apk", ".deb",  ".rpm",
    ".cab", ".iso", ".dmg", ".whl", ".xpi",  ".cpio", ".ar",  ".shar", ".sit", ".arj",  ".lzh",
};

// A match here keeps NUL bytes from making a file binary, though ELF content still wins. The
// leading dot is part of the ending, so .gitignore matches a file with just that name.
constexpr std::string_view TEXTUAL[] = {
    ".corv",       ".txt",          ".text",       ".md",        ".markdown",
    ".rst",        ".log",          ".csv",        ".tsv",       ".ini",
    ".cfg",        ".conf",         ".json",       ".yaml",      ".yml",
    ".toml",       ".xml",          ".html",       ".htm",       ".css",
    ".scss",       ".less",         ".svg",        ".tex",       ".bib",
    ".diff",       ".patch",        ".c",          ".h",         ".cc",
    ".hh",         ".cpp",          ".hpp",        ".cxx",       ".hxx",
    ".c++",        ".h++",          ".ipp",        ".inl",       ".m",
    ".mm",         ".cs",           ".java",       ".js",        ".mjs",
    ".cjs",        ".ts",           ".tsx",        ".jsx",       ".py",
    ".pyi",        ".rb",           ".pl",         ".pm",        ".php",
    ".go",         ".rs",           ".swift",      ".kt",        ".kts",
    ".scala",      ".clj",          ".cljs",       ".lisp",      ".el",
    ".scm",        ".rkt",          ".hs",         ".ml",        ".mli",
    ".ex",         ".exs",          ".erl",        ".hrl",       ".lua",
    ".r",          ".jl",           ".d",          ".zig",       ".nim",
    ".v",          ".sh",           ".bash",       ".zsh",       ".fish",
    ".ksh",        ".csh",          ".bat",        ".cmd",       ".ps1",
    ".vim",        ".sql",          ".asm",        ".s",         ".f",
    ".f90",        ".f95",          ".for",        ".pas",       ".vb",
    ".def",        ".mk",           ".cmake",      ".gradle",    ".spec",
    ".rules",      ".desktop",      ".service",    ".in",        ".am",
    ".ac",         ".po",           ".pot",        ".gitignore", ".env",
    ".dockerfile", ".editorconfig", ".properties", ".gradle",    ".sbt",
};

// Adding or dropping a row stops the build until the count here is changed with it.
static_assert(std::size(COMPRESSED) == 33);
// ".gradle" appears twice; the table keeps both rows.
static_assert(std::size(TEXTUAL) == 120);

// Indexed by one octal permission digit, where 4 is r, 2 is w and 1 is x: digit 5 picks r-x.
constexpr std::string_view PERMS[] = {"---", "--x", "-w-", "-wx", "r--", "r-x", "rw-", "rwx"};

constexpr size_t kChunk = 65536;
// A file of exactly this size fills 16 chunks and still gets a line count; one byte more and it
// gets none.
constexpr long long kScanLimit = 1048576;
constexpr std::string_view kPlaceholder = "- -";

// Upper-case ASCII letters in the name compare as lower case; entries are lower case.
bool ends_with_any(std::string_view name, const std::string_view* table, size_t count) {
    for (size_t t = 0; t < count; ++t) {
        std::string_view ending = table[t];
        // Without this test the unsigned subtraction below would wrap for a name shorter than the
        // ending.
        if (ending.size() > name.size()) continue;
        std::string_view tail = name.substr(name.size() - ending.size());
        bool same = true;
        for (size_t i = 0; i < ending.size() && same; ++i) {
            char c = tail[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == ending[i];
        }
        if (same) return true;
    }
    return false;
}

// One element's line. When found is false the five cells are still empty, and name is the only
// text that the plain layout prints.
struct Row {
    std::string name;
    bool found = false;
    std::string kind, permissions, size, lines, date;
};

std::string permissions_of(const struct stat& st) {
    // A root-owned file closed to group and others shows a word in place of its bits. Otherwise
    // mode 0754 gives rwxr-xr--; set-id and sticky bits are masked off.
    if ((st.st_mode & 077) == 0 && st.st_uid == 0) return "root_only";
    std::string out;
    out += PERMS[(st.st_mode >> 6) & 7];
    out += PERMS[(st.st_mode >> 3) & 7];
    out += PERMS[st.st_mode & 7];
    return out;
}

std::string date_of(const std::string& name, const struct stat& st) {
    std::time_t when = st.st_mtime;
    struct statx stx {};
    // The call can succeed on a file system that records no birth time, so the returned mask is
    // tested too; without that bit the modification time stays in use.
    if (statx(AT_FDCWD, name.c_str(), 0, STATX_BTIME, &stx) == 0 && (stx.stx_mask & STATX_BTIME)) {
        when = static_cast<std::time_t>(stx.stx_btime.tv_sec);
    }
    std::tm tm{};
    if (!localtime_r(&when, &tm)) return {};
    char buf[32];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return std::string(buf, n);
}

// unique_ptr skips its deleter for a null pointer, so fclose is not reached when fopen failed.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Kind and line count of a regular file from its content.
void scan_content(Row& row, const struct stat& st, bool textual) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(row.name.c_str(), "rb"));
    if (!file) {
        // An unreadable file is judged by its ending alone, and its line count stays empty.
        row.kind = textual ? "text" : "";
        return;
    }
    bool has_nul = false, all_ascii = true, is_elf = false, first = true;
    long long newlines = 0, total = 0;
    unsigned char last = '\n';
    std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk]);
    for (;;) {
        size_t got = std::fread(chunk.get(), 1, kChunk, file.get());
        if (got == 0) break;
        if (first) {
            is_elf = got >= 4 && chunk[0] == 0x7F && chunk[1] == 'E' && chunk[2] == 'L' &&
                     chunk[3] == 'F';
            first = false;
        }
        for (size_t i = 0; i < got; ++i) {
            unsigned char b = chunk[i];
            if (b == 0) has_nul = true;
            if (b >= 0x80) all_ascii = false;
            if (b == '\n') ++newlines;
        }
        last = chunk[got - 1];
        total += static_cast<long long>(got);
        // A NUL byte settles a file without a textual ending as exe or binary, neither of which
        // shows a line count, so reading on would change nothing. A textual file is read on
        // because its newlines still matter.
        if ((has_nul && !textual) || total >= kScanLimit) break;
    }
    // Beyond the limit only a prefix was read, so neither a line count nor the claim that all
    // bytes are ASCII can be made; such a file is at best text.
    bool small = st.st_size <= kScanLimit;
    if (is_elf) {
        row.kind = "exe";
    } else if (textual) {
        row.kind = small && all_ascii && !has_nul ? "ascii" : "text";
    } else if (has_nul) {
        row.kind = (st.st_mode & 0111) ? "exe" : "binary";
    } else {
        row.kind = small && all_ascii ? "ascii" : "text";
    }
    if (small && row.kind != "exe" && row.kind != "binary") {
        // A last line without a newline counts as well: "a\nb" and "a\nb\n" both give 2, and an
        // empty file gives 0.
        long long count = newlines + (total > 0 && last != '\n' ? 1 : 0);
        row.lines = std::to_string(count);
    }
}

Row examine(std::string name) {
    Row row;
    row.name = std::move(name);
    struct stat st {};
    // A name with a NUL byte inside would name a different, shorter path.
    if (row.name.find('\0') != std::string::npos || ::stat(row.name.c_str(), &st) != 0) {
        return row;
    }
    row.found = true;
    row.permissions = permissions_of(st);
    // Rounds up to whole units of 1024 bytes: 0 bytes is 0 kb, 1 byte is 1 kb, 1025 bytes are 2
    // kb.
    row.size = std::to_string((static_cast<long long>(st.st_size) + 1023) / 1024) + " kb";
    row.date = date_of(row.name, st);
    if (S_ISDIR(st.st_mode)) {
        row.kind = "dir";
    } else if (!S_ISREG(st.st_mode)) {
        // Pipes, sockets and devices stop here and are not opened, since opening or reading one
        // could block. stat follows symbolic links, so a link is classed by its target.
        row.kind = "special";
    } else if (ends_with_any(row.name, COMPRESSED, std::size(COMPRESSED))) {
        row.kind = "compressed";
    } else {
        scan_content(row, st, ends_with_any(row.name, TEXTUAL, std::size(TEXTUAL)));
    }
    return row;
}

void pad_right(std::string& out, std::string_view text, size_t width) {
    out += text;
    if (text.size() < width) out.append(width - text.size(), ' ');
}

void pad_left(std::string& out, std::string_view text, size_t width) {
    if (text.size() < width) out.append(width - text.size(), ' ');
    out += text;
}

// Must run before the widths are measured and before printing, as an empty cell would leave a gap
// in the table.
void fill(std::string& cell) {
    if (cell.empty()) cell = kPlaceholder;
}

}  // namespace

std::string list_lines(const std::vector<ValueRef>& items) {
    std::vector<Row> rows;
    rows.reserve(items.size());
    bool any_found = false;
    for (const ValueRef& item : items) {
        // An empty ref gets a fixed name and is looked up like the others, so the output keeps one
        // line per element.
        rows.push_back(examine(item ? to_string(*item) : std::string("corvantis")));
        any_found = any_found || rows.back().found;
    }
    std::string out;
    if (!any_found) {
        for (const Row& row : rows) {
            out += row.name;
            out += '\n';
        }
        return out;
    }
    // The starting widths are the lengths of the headings name, type, size and lines; a column
    // grows only when a cell is longer, so a 9-byte name makes the first column 9 wide.
    size_t name_w = 4, kind_w = 4, size_w = 4, lines_w = 5;
    // The length of the heading itself. The longest cell, root_only, has 9 characters, so this
    // column needs no measuring.
    constexpr size_t kPermsWidth = 11;
    for (Row& row : rows) {
        for (std::string* cell : {&row.kind, &row.permissions, &row.size, &row.lines, &row.date}) {
            fill(*cell);
        }
        name_w = std::max(name_w, row.name.size());
        kind_w = std::max(kind_w, row.kind.size());
        size_w = std::max(size_w, row.size.size());
        lines_w = std::max(lines_w, row.lines.size());
    }
    pad_right(out, "name", name_w);
    out += "  ";
    pad_right(out, "type", kind_w);
    out += " | ";
    pad_right(out, "permissions", kPermsWidth);
    out += " | ";
    pad_left(out, "size", size_w);
    out += " | ";
    pad_left(out, "lines", lines_w);
    out += " | date\n";
    for (const Row& row : rows) {
        pad_right(out, row.name, name_w);
        out += "  ";
        pad_right(out, row.kind, kind_w);
        out += " | ";
        pad_right(out, row.permissions, kPermsWidth);
        out += " | ";
        pad_left(out, row.size, size_w);
        out += " | ";
        pad_left(out, row.lines, lines_w);
        out += " | ";
        out += row.date;
        out += '\n';
    }
    return out;
}

}  // namespace corvantis
