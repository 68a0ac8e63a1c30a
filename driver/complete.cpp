#include "driver/complete.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <variant>

#include "runtime/help.h"
#include "runtime/library.h"
#include "value/value.h"

namespace corvantis {
namespace {

constexpr std::string_view kRoot = "corvantis";
constexpr std::string_view kLibraryPrefix = "corvantis.library.";

bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The name that starts at `at` in `text`, and `at` moved past it.
std::string_view name_at(std::string_view text, size_t& at) {
    size_t start = at;
    while (at < text.size() && is_name_char(text[at]))
        ++at;
    return text.substr(start, at - start);
}

struct PathNode {
    std::map<std::string, PathNode, std::less<>> children;
    bool callable = false;  // written with "(" straight after it
};

// What follows a completed path: a path that goes on takes ".", a function
// "(", a name that stands alone a blank. One that both goes on and is called
// gets nothing, and the user says which.
std::string_view suffix_of(const PathNode& node) {
    bool more = !node.children.empty();
    if (more && node.callable) return "";
    if (more) return ".";
    return node.callable ? "(" : " ";
}

// Every path rooted at corvantis written in `text`, such as
// corvantis.console.display(value) or corvantis.statement.for (i;c;s).
void gather_paths(std::string_view text, PathNode& root) {
    for (size_t at = text.find(kRoot); at != std::string_view::npos; at = text.find(kRoot, at)) {
        bool starts_word = at == 0 || !is_name_char(text[at - 1]);
        at += kRoot.size();
        if (!starts_word || (at < text.size() && is_name_char(text[at]))) continue;
        PathNode* node = &root;
        while (at + 1 < text.size() && text[at] == '.' && is_name_char(text[at + 1])) {
            ++at;
            node = &node->children[std::string(name_at(text, at))];
        }
        if (node != &root && at < text.size() && text[at] == '(') node->callable = true;
    }
}

// A module's help names its members one to a line, each line starting with
// two blanks and the member's path (".memory.used([unit])"); further names in
// the line's description (".free .total") are its siblings, of the same
// sort. Deeper indented lines describe what a member hands back, not the
// module, and are passed over.
void gather_members(std::string_view text, PathNode& module) {
    size_t line_start = 0;
    while (line_start < text.size()) {
        size_t line_end = text.find('\n', line_start);
        if (line_end == std::string_view::npos) line_end = text.size();
        std::string_view line = text.substr(line_start, line_end - line_start);
        line_start = line_end + 1;
        if (!line.starts_with("  .")) continue;
        size_t at = 2;
        PathNode* parent = &module;
        PathNode* node = &module;
        while (at + 1 < line.size() && line[at] == '.' && is_name_char(line[at + 1])) {
            ++at;
            parent = node;
            node = &node->children[std::string(name_at(line, at))];
        }
        bool callable = at < line.size() && line[at] == '(';
        node->callable = node->callable || callable;
        for (; at + 1 < line.size(); ++at) {
            if (!is_blank(line[at]) || line[at + 1] != '.') continue;
            size_t name_start = at + 2;
            if (name_start >= line.size() || !is_name_char(line[name_start])) continue;
            std::string_view name = name_at(line, name_start);
            PathNode& sibling = parent->children[std::string(name)];
            sibling.callable = sibling.callable || callable ||
                               (name_start < line.size() && line[name_start] == '(');
            at = name_start - 1;
        }
    }
}

// A value of each kind, for the kind's help text (which depends on the kind
// alone).
template <size_t... I>
std::vector<Value> one_of_each_kind(std::index_sequence<I...>) {
    std::vector<Value> values(sizeof...(I));
    (values[I].template emplace<I>(), ...);
    return values;
}

std::vector<Value> kind_samples() {
    return one_of_each_kind(std::make_index_sequence<std::variant_size_v<ValueVariant>>{});
}

// The tree of the language's paths, read out of every help text once.
const PathNode& language_paths() {
    static const PathNode root = [] {
        PathNode tree;
        gather_paths(help_overview(), tree);
        for (const Value& sample : kind_samples())
            gather_paths(help_for(sample), tree);
        for (auto& [name, node] : tree.children) {
            std::string text = help_for_module(name);
            if (!text.empty()) gather_members(text, node);
        }
        return tree;
    }();
    return root;
}

// The methods a kind's help names: ".name(" standing after a blank, except
// one the help says the kind lacks ("no .length()").
std::set<std::string> methods_in(std::string_view text) {
    std::set<std::string> names;
    for (size_t at = 0; at + 1 < text.size(); ++at) {
        if (text[at] != '.' || !is_name_char(text[at + 1])) continue;
        if (at > 0 && !is_blank(text[at - 1]) && text[at - 1] != '\n') continue;
        size_t end = at + 1;
        std::string_view name = name_at(text, end);
        if (end >= text.size() || text[end] != '(') continue;
        std::string_view before = text.substr(0, at);
        while (!before.empty() && is_blank(before.back()))
            before.remove_suffix(1);
        if (before.ends_with(" no") || before.ends_with("\nno") || before == "no") continue;
        names.emplace(name);
    }
    return names;
}

// Every library key that exists, and the runtime's settings, which may not
// hold a value yet.
std::vector<std::string> library_keys() {
    std::vector<std::string> keys = Library::instance().list();
    for (std::string_view setting : kSettings)
        keys.push_back(std::string(kSettingsNamespace) + "." + std::string(setting));
    return keys;
}

// The library's keys ("system.max_depth", "main.x") as branches under
// corvantis.library, namespaces first and names below them.
void add_library(PathNode& root) {
    PathNode& library = root.children["library"];
    for (const std::string& key : library_keys()) {
        size_t dot = key.find('.');
        if (dot == std::string::npos) continue;
        library.children[key.substr(0, dot)].children[key.substr(dot + 1)];
    }
}

void add_word(Completion& c, std::string word) {
    c.words.push_back(std::move(word));
}

void finish(Completion& c) {
    std::sort(c.words.begin(), c.words.end());
    c.words.erase(std::unique(c.words.begin(), c.words.end()), c.words.end());
}

// A path rooted at corvantis, cut into the part before the last dot (`head`)
// and the partial name after it.
void complete_path(Completion& c, std::string_view word) {
    PathNode root = language_paths();
    add_library(root);
    size_t last_dot = word.rfind('.');
    std::string_view head = word.substr(0, last_dot);
    std::string_view tail = word.substr(last_dot + 1);
    const PathNode* node = &root;
    size_t at = kRoot.size();
    while (at < head.size()) {
        ++at;  // the dot
        std::string_view name = name_at(head, at);
        auto child = node->children.find(name);
        if (child == node->children.end()) return;
        node = &child->second;
    }
    for (const auto& [name, child] : node->children) {
        if (!name.starts_with(tail)) continue;
        add_word(c, std::string(head) + "." + name + std::string(suffix_of(child)));
    }
}

// "name.partial": the methods of the kind of value the session's variable
// `name` holds.
void complete_method(Completion& c, std::string_view word) {
    size_t dot = word.find('.');
    if (dot != word.rfind('.')) return;
    std::string_view name = word.substr(0, dot);
    std::string_view tail = word.substr(dot + 1);
    ValueRef value = Library::instance().get("main", name);
    if (!value) return;
    for (const std::string& method : methods_in(help_for(*value))) {
        if (method.starts_with(tail)) add_word(c, std::string(name) + "." + method + "(");
    }
}

// A name without a dot: the root word or a variable of the session.
void complete_name(Completion& c, std::string_view word) {
    if (kRoot.starts_with(word)) add_word(c, std::string(kRoot) + ".");
    for (const std::string& key : Library::instance().list()) {
        if (!key.starts_with("main.")) continue;
        std::string_view name = std::string_view(key).substr(5);
        if (name.starts_with(word) && Library::instance().get("main", name)) {
            add_word(c, std::string(name));
        }
    }
}

void complete_library_key(Completion& c, std::string_view word) {
    // The long spelling is accepted by :get and :set too.
    std::string_view prefix = word.starts_with(kLibraryPrefix) ? kLibraryPrefix : "";
    std::string_view key_part = word.substr(prefix.size());
    for (const std::string& key : library_keys()) {
        if (key.starts_with(key_part)) add_word(c, std::string(prefix) + key + " ");
    }
}

void complete_file(Completion& c, std::string_view word) {
    size_t slash = word.rfind('/');
    std::string dir_part(slash == std::string_view::npos ? "" : word.substr(0, slash + 1));
    std::string_view base = word.substr(dir_part.size());
    DIR* dir = opendir(dir_part.empty() ? "." : dir_part.c_str());
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !name.starts_with(base)) continue;
        if (name.front() == '.' && !base.starts_with('.')) continue;
        std::string path = dir_part + std::string(name);
        struct stat info {};
        bool directory = stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        add_word(c, path + (directory ? "/" : " "));
    }
    closedir(dir);
}

std::string_view first_word(std::string_view text, size_t& end) {
    size_t start = 0;
    while (start < text.size() && is_blank(text[start]))
        ++start;
    end = start;
    while (end < text.size() && !is_blank(text[end]))
        ++end;
    return text.substr(start, end - start);
}

}  // namespace

Completion complete(std::string_view before) {
    Completion c;
    size_t first_end = 0;
    std::string_view first = first_word(before, first_end);
    size_t last_blank = before.find_last_of(" \t");
    bool past_first = last_blank != std::string_view::npos && last_blank >= first_end;
    if (past_first && (first == ":get" || first == ":set" || first == "run" ||
                       first == "interpret" || first == "--run")) {
        c.start = last_blank + 1;
        std::string_view word = before.substr(c.start);
        if (first == ":get" || first == ":set") {
            // Only the path; the value after it is free text.
            if (before.find_first_not_of(" \t", first_end) == c.start) {
                complete_library_key(c, word);
            }
        } else {
            // An argument may open with a quote, which stays as typed.
            if (!word.empty() && (word.front() == '"' || word.front() == '\'')) {
                ++c.start;
                word.remove_prefix(1);
            }
            complete_file(c, word);
            size_t slash = word.rfind('/');
            c.shown_from = slash == std::string_view::npos ? 0 : slash + 1;
        }
        finish(c);
        return c;
    }
    c.start = before.size();
    while (c.start > 0 && (is_name_char(before[c.start - 1]) || before[c.start - 1] == '.'))
        --c.start;
    std::string_view word = before.substr(c.start);
    if (word.empty() || word.front() == '.' || (word.front() >= '0' && word.front() <= '9')) {
        return c;
    }
    c.shown_from = word.rfind('.') + 1;  // 0 without a dot
    if (word.find('.') == std::string_view::npos) {
        complete_name(c, word);
    } else if (word.starts_with(kRoot) && word[kRoot.size()] == '.') {
        complete_path(c, word);
    } else {
        complete_method(c, word);
    }
    finish(c);
    return c;
}

std::string common_prefix(const std::vector<std::string>& words) {
    if (words.empty()) return "";
    std::string_view prefix = words.front();
    for (const std::string& word : words) {
        size_t n = 0;
        while (n < prefix.size() && n < word.size() && prefix[n] == word[n])
            ++n;
        prefix = prefix.substr(0, n);
    }
    return std::string(prefix);
}

std::string shown_name(std::string_view word, size_t from) {
    while (!word.empty() && word.back() == ' ')
        word.remove_suffix(1);
    return std::string(word.substr(std::min(from, word.size())));
}

std::string columns(const std::vector<std::string>& names, size_t width) {
    size_t widest = 0;
    for (const std::string& name : names)
        widest = std::max(widest, name.size());
    size_t cell = widest + 2;
    size_t per_row = std::max<size_t>(1, width / cell);
    size_t rows = (names.size() + per_row - 1) / per_row;
    std::string out;
    // Down the columns first, as ls and the shells list.
    for (size_t row = 0; row < rows; ++row) {
        std::string line;
        for (size_t i = row; i < names.size(); i += rows) {
            line += names[i];
            if (i + rows < names.size()) line.append(cell - names[i].size(), ' ');
        }
        out += line + "\n";
    }
    return out;
}

}  // namespace corvantis
