// The paths come from three places: the kinds of values (the type paths and the
// help text of each kind), the overview help text (every corvantis path written
// in it) and the help text of each module the overview names. A module text
// lists its functions one per line, indented by two spaces, as ".name(...)";
// further ".name" words on such a line are the same function's siblings
// (".list()  .list(dir)", ".memory.used([unit])  and .free .total").
#include "lsp/vocabulary.h"

#include <cctype>
#include <utility>
#include <variant>

#include "eval/types.h"
#include "runtime/help.h"
#include "value/value.h"

namespace corvantis {
namespace {

constexpr std::string_view kRoot = "corvantis";

bool is_ident(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The identifier starting at `at` (empty when none does).
std::string_view ident_at(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && is_ident(text[end]))
        ++end;
    return text.substr(at, end - at);
}

std::string parent_of(std::string_view path) {
    size_t dot = path.rfind('.');
    return dot == std::string_view::npos ? std::string() : std::string(path.substr(0, dot));
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) end = text.size();
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// One value of every kind; only the kind matters to the help texts.
template <size_t... I>
std::vector<Value> one_of_each(std::index_sequence<I...>) {
    return {Value(std::in_place_index<I>)...};
}

// The ".name(" words of a kind's help text. A text may say what a kind does
// not answer to ("no .length(): ..."), and that is no method.
std::set<std::string> methods_in(std::string_view text) {
    std::set<std::string> names;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '.' || (i > 0 && text[i - 1] != ' ')) continue;
        std::string_view name = ident_at(text, i + 1);
        if (name.empty() || i + 1 + name.size() >= text.size() || text[i + 1 + name.size()] != '(')
            continue;
        if (i >= 3 && text.substr(i - 3, 3) == "no ") continue;
        names.emplace(name);
    }
    return names;
}

class Builder {
  public:
    Vocabulary done;

    void add(const std::string& path, std::set<std::string>& seen) {
        if (!seen.insert(path).second) return;
        std::string parent = parent_of(path);
        if (parent.empty()) return;
        add(parent, seen);
        done.children[parent].push_back(Word{path.substr(parent.size() + 1), WordKind::Keyword});
    }
    void add(const std::string& path) { add(path, paths); }

    void add_doc(const std::string& path, std::string_view text) {
        std::string& doc = done.docs[path];
        if (doc.find(text) == std::string::npos) doc.append(text);
    }

    // Every corvantis path written in the overview, with the lines it is on.
    void read_overview(std::string_view text) {
        for (std::string_view line : lines_of(text)) {
            for (size_t at = line.find(kRoot); at != std::string_view::npos;
                 at = line.find(kRoot, at + 1)) {
                if (at > 0 && (is_ident(line[at - 1]) || line[at - 1] == '.')) continue;
                size_t end = at + kRoot.size();
                if (end < line.size() && is_ident(line[end])) continue;
                while (end + 1 < line.size() && line[end] == '.' && is_ident(line[end + 1]))
                    end += 1 + ident_at(line, end + 1).size();
                std::string path(line.substr(at, end - at));
                if (path == kRoot) continue;
                add(path);
                if (end < line.size() && line[end] == '(') called.insert(path);
                add_doc(path, std::string(line.substr(line.find_first_not_of(' '))) + "\n");
            }
        }
    }

    // The functions a module's help text lists.
    void read_module(const std::string& module, std::string_view text) {
        for (std::string_view line : lines_of(text)) {
            if (line.size() < 4 || line.substr(0, 3) != "  .") continue;
            std::string first = module;
            size_t at = 2;
            while (at + 1 < line.size() && line[at] == '.' && is_ident(line[at + 1])) {
                std::string_view part = ident_at(line, at + 1);
                first += '.';
                first += part;
                at += 1 + part.size();
            }
            std::string entry = std::string(line) + "\n";
            function(module, first, entry);
            std::string parent = parent_of(first);
            for (size_t i = at; i + 1 < line.size(); ++i) {
                if (line[i] != '.' || line[i - 1] != ' ' || !is_ident(line[i + 1])) continue;
                function(module, parent + "." + std::string(ident_at(line, i + 1)), entry);
            }
        }
    }

    // A module's own text says more about its functions than the overview's
    // one-line sketch, so it replaces that.
    void function(const std::string& module, const std::string& path, const std::string& entry) {
        add(path);
        called.insert(path);
        if (documented.insert(path).second) done.docs[path] = module + "\n";
        add_doc(path, entry);
    }

    std::set<std::string> paths;
    std::set<std::string> types;
    std::set<std::string> modules;
    std::set<std::string> called;
    std::set<std::string> documented;  // by a module's text
};

WordKind kind_of(const Builder& b, const std::string& path) {
    if (b.types.count(path)) return WordKind::Type;
    if (b.modules.count(path) || b.done.children.count(path)) return WordKind::Module;
    if (parent_of(path) == "corvantis.bool") return WordKind::Constant;
    bool construct = false;
    for (std::string_view word : CONSTRUCT_WORDS)
        construct = construct || path == std::string(kRoot) + "." + std::string(word);
    if (!construct && parent_of(path) != "corvantis.statement" && b.called.count(path))
        return WordKind::Function;
    return WordKind::Keyword;
}

Vocabulary build() {
    Builder b;
    b.add(std::string(kRoot));
    b.done.docs[std::string(kRoot)] = help_overview();
    for (const Value& sample :
         one_of_each(std::make_index_sequence<std::variant_size_v<ValueVariant>>())) {
        if (sample.index() == kInstance) {
            b.done.instance_doc = help_for(sample);
            b.done.instance_methods = methods_in(b.done.instance_doc);
            continue;
        }
        const char* module = module_of(sample);
        if (module == nullptr || std::string_view(module).substr(0, kRoot.size()) != kRoot)
            continue;
        std::string text = help_for(sample);
        b.add(module);
        b.types.insert(module);
        b.done.docs[module] = text;
        b.done.methods[module] = methods_in(text);
    }
    for (std::string_view word : CONSTRUCT_WORDS)
        b.add(std::string(kRoot) + "." + std::string(word));
    b.read_overview(help_overview());
    for (const Word& child : std::vector<Word>(b.done.children[std::string(kRoot)])) {
        std::string text = help_for_module(child.name);
        if (text.empty()) continue;
        std::string module = std::string(kRoot) + "." + child.name;
        b.modules.insert(module);
        b.done.docs[module] = text;
        b.read_module(module, text);
    }
    for (auto& [parent, words] : b.done.children) {
        for (Word& word : words)
            word.kind = kind_of(b, parent + "." + word.name);
    }
    return std::move(b.done);
}

}  // namespace

const Vocabulary& vocabulary() {
    static const Vocabulary built = build();
    return built;
}

std::string doc_of(std::string_view path) {
    const auto& docs = vocabulary().docs;
    auto found = docs.find(path);
    return found == docs.end() ? std::string() : found->second;
}

std::string type_path(const Type& type) {
    if (type.family.empty() || type.name.empty()) return {};
    return std::string(kRoot) + "." + type.family + "." + type.name;
}

}  // namespace corvantis
