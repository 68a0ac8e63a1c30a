// What may be written at a place: the words of the language after
// "corvantis." at any depth, the names in scope, the methods of a variable's
// declared type after "name.", and spaceship names inside an include.
#include <map>
#include <string>
#include <vector>

#include "lsp/cursor.h"
#include "lsp/features.h"
#include "lsp/spaceships.h"
#include "lsp/vocabulary.h"

namespace corvantis {
namespace {

// CompletionItemKind values of the protocol.
enum ItemKind : int {
    kMethod = 2,
    kFunction = 3,
    kConstructor = 4,
    kField = 5,
    kVariable = 6,
    kClass = 7,
    kModule = 9,
    kKeyword = 14,
    kFile = 17,
    kConstant = 21,
    kStruct = 22,
};

int item_kind(WordKind kind) {
    switch (kind) {
        case WordKind::Module:
            return kModule;
        case WordKind::Function:
            return kFunction;
        case WordKind::Type:
            return kStruct;
        case WordKind::Constant:
            return kConstant;
        case WordKind::Method:
            return kMethod;
        case WordKind::Keyword:
            break;
    }
    return kKeyword;
}

int item_kind(DeclKind kind) {
    switch (kind) {
        case DeclKind::Variable:
        case DeclKind::Parameter:
            return kVariable;
        case DeclKind::Field:
            return kField;
        case DeclKind::Capsule:
            return kFunction;
        case DeclKind::Method:
            return kMethod;
        case DeclKind::Constructor:
            return kConstructor;
        case DeclKind::Spacesuit:
            return kClass;
    }
    return kVariable;
}

class Items {
  public:
    explicit Items(std::string prefix) : prefix_(std::move(prefix)) {}

    // Adds an item unless its label does not start with what is typed or is
    // there already; the first one of a label wins.
    void add(const std::string& label, int kind, const std::string& detail = {},
             const std::string& doc = {}) {
        if (label.compare(0, prefix_.size(), prefix_) != 0 || labels_.count(label)) return;
        labels_[label] = list_.size();
        Json item{{"label", label}, {"kind", kind}};
        if (!detail.empty()) item["detail"] = detail;
        if (!doc.empty())
            item["documentation"] = {{"kind", "markdown"}, {"value", "```\n" + doc + "```"}};
        list_.push_back(std::move(item));
    }
    Json done() { return Json{{"isIncomplete", false}, {"items", std::move(list_)}}; }

  private:
    std::string prefix_;
    std::map<std::string, size_t> labels_;
    Json list_ = Json::array();
};

void add_declaration(Items& items, const SourceMap& sources, const Declaration& d,
                     const std::string& label) {
    items.add(label, item_kind(d.kind), signature_of(sources, d));
}

// The methods a variable of declared type `type` answers to.
void add_methods(Items& items, const Query& q, const Type& type) {
    const Vocabulary& words = vocabulary();
    std::string path = type_path(type);
    if (!path.empty()) {
        auto methods = words.methods.find(path);
        if (methods == words.methods.end()) return;
        std::string doc = doc_of(path);
        for (const std::string& name : methods->second)
            items.add(name, kMethod, path, doc);
        return;
    }
    const Spacesuit* suit = find_spacesuit(q.analysis.loaded.program, type.name);
    if (suit == nullptr) return;
    // Its own public capsules answer first, then what every instance answers to.
    for (const Declaration& member :
         members_of(q.analysis.loaded.program, q.analysis.loaded.sources, *suit)) {
        if (member.kind == DeclKind::Method && member.access == Access::Public)
            add_declaration(items, q.analysis.loaded.sources, member, member.name);
    }
    for (const std::string& name : words.instance_methods)
        items.add(name, kMethod, "a spacesuit instance", words.instance_doc);
}

// The top-level variables of the whole program, as corvantis.library.main.<name>.
void add_library_variables(Items& items, const Query& q) {
    const SourceMap& sources = q.analysis.loaded.sources;
    for (const Declaration& d : visible_at(q.analysis.loaded.program, sources, UINT64_MAX)) {
        if (d.kind == DeclKind::Variable) add_declaration(items, sources, d, d.name);
    }
}

void add_path(Items& items, const Query& q, const std::vector<Declaration>& visible,
              const std::string& path) {
    const Vocabulary& words = vocabulary();
    auto children = words.children.find(path);
    if (children != words.children.end()) {
        for (const Word& word : children->second)
            items.add(word.name, item_kind(word.kind), {}, doc_of(path + "." + word.name));
    }
    if (path == "corvantis") {
        // The program's own rooted capsules, such as the entry point.
        for (const Declaration& d : visible) {
            if (d.kind == DeclKind::Capsule && d.capsule && d.capsule->rooted)
                add_declaration(items, q.analysis.loaded.sources, d, d.capsule->name);
        }
    } else if (path == "corvantis.library") {
        items.add("main", kModule, "the program's top-level variables");
    } else if (path == "corvantis.library.main") {
        add_library_variables(items, q);
    }
}

}  // namespace

Json completion(const Query& q) {
    Reference ref = reference_at(q.doc.text, q.offset, false);
    Items items(ref.parts.back());
    const std::vector<std::string> head(ref.parts.begin(), ref.parts.end() - 1);
    const SourceMap& sources = q.analysis.loaded.sources;
    if (ref.in_include) {
        bool rooted = head.size() == 1 && head[0] == "corvantis";
        if (head.empty() || rooted) {
            for (const std::string& name : spaceship_names(q.doc.path, rooted, q.open))
                items.add(name, kFile, "spaceship");
            if (!rooted) items.add("corvantis", kKeyword);
        }
        return items.done();
    }
    std::vector<Declaration> visible = visible_at(q.analysis.loaded.program, sources, q.offset);
    if (head.empty()) {
        // Innermost first, so that a shadowing declaration describes the name.
        for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
            if (it->name.find('.') == std::string::npos)
                add_declaration(items, sources, *it, it->name);
        }
        items.add("corvantis", kKeyword, {}, doc_of("corvantis"));
    } else if (head[0] == "corvantis") {
        add_path(items, q, visible, joined(head, head.size()));
    } else if (head.size() == 1) {
        const Declaration* holder = find_declaration(visible, head[0]);
        if (holder != nullptr && holder->type != nullptr) add_methods(items, q, *holder->type);
    }
    return items.done();
}

}  // namespace corvantis
