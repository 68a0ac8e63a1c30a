// Statements are walked with explicit stacks: blocks may nest as deep as the
// parser follows them, and a walk here must never cost the native stack more.
#include "lsp/declarations.h"

#include <cctype>
#include <set>
#include <utility>

namespace corvantis {
namespace {

// The cast comes first because std::isalnum is undefined for a negative value, which a byte from
// 0x80 up can be where char is signed.
bool is_ident(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Both ends count, so a cursor right after the last character is still inside: a span 10..14 holds
// offset 14. An empty span holds nothing, not even its own start. The span's file is not looked
// at, so callers whose span may come from another source compare it themselves.
bool contains(const Span& span, uint64_t offset) {
    return span.start <= offset && offset <= span.end && span.end > span.start;
}

// Where `name` is written inside `span`, from `from` on: the first identifier
// spelled that way; the whole span when there is none.
Span name_in(const SourceMap& sources, const Span& span, uint64_t from, std::string_view name) {
    std::string_view text = sources.text(span.file);
    // The span is cut to the text's length so that the scan cannot index past it.
    uint64_t end = std::min<uint64_t>(span.end, text.size());
    uint64_t at = std::max(from, span.start);
    while (at < end) {
        if (!is_ident(text[at])) {
            ++at;
            continue;
        }
        uint64_t stop = at;
        while (stop < end && is_ident(text[stop]))
            ++stop;
        // Whole words are compared, so a search for "x" in "max x" passes over "max" and stops at
        // the single letter. Words inside strings and comments are not told apart from code.
        if (text.substr(at, stop - at) == name) {
            Span found = span;
            found.start = at;
            found.end = stop;
            return found;
        }
        at = stop;
    }
    return span;
}

// Where to begin looking for a declared name. Starting past the type keeps a word of the type
// spelled like the name from being taken for it. A type without a span of its own gives the start
// of the declaration.
uint64_t after_type(const Type& type, const Span& span) {
    return type.span.end > span.start ? type.span.end : span.start;
}

// The type is pointed to, not copied, so the Declaration is good only while the syntax tree it was
// read from lives. The same holds for the type, capsule and suit pointers set by the helpers
// below.
Declaration variable(const SourceMap& sources, const VarDecl& decl, const Span& span) {
    Declaration d;
    d.kind = DeclKind::Variable;
    d.name = decl.name;
    d.type = &decl.type;
    d.span = span;
    d.name_span = name_in(sources, span, after_type(decl.type, span), decl.name);
    return d;
}

Declaration parameter(const SourceMap& sources, const Param& param) {
    Declaration d;
    d.kind = DeclKind::Parameter;
    d.name = param.name;
    d.type = &param.type;
    d.span = param.span;
    d.name_span = name_in(sources, param.span, after_type(param.type, param.span), param.name);
    return d;
}

// `suit` is the spacesuit that declares the field, which for an inherited field is the ancestor
// and not the one the lookup began with.
Declaration field(const SourceMap& sources, const Field& f, const Spacesuit& suit) {
    Declaration d;
    d.kind = DeclKind::Field;
    d.name = f.name;
    d.type = &f.type;
    d.suit = &suit;
    d.access = f.access;
    d.span = f.span;
    d.name_span = name_in(sources, f.span, after_type(f.type, f.span), f.name);
    return d;
}

// A capsule's name follows "corvantis.capsule" (and "corvantis." when rooted);
// a constructor's starts its span.
Declaration capsule(const SourceMap& sources, const Capsule& c, DeclKind kind,
                    const Spacesuit* suit) {
    Declaration d;
    d.kind = kind;
    // A rooted "main" is listed as "corvantis.main", the form lookups ask for. The search for its
    // span below still uses the bare name, since name_in splits words at the dot and would never
    // match the dotted one.
    d.name = c.rooted ? "corvantis." + c.name : c.name;
    d.capsule = &c;
    d.suit = suit;
    d.span = c.span;
    // Skipping the 17 bytes of "corvantis.capsule" keeps a capsule that is itself named "capsule"
    // from being found in the keyword.
    uint64_t skip =
        kind == DeclKind::Constructor ? 0 : std::string_view("corvantis.capsule").size();
    d.name_span = name_in(sources, c.span, c.span.start + skip, c.name);
    return d;
}

Declaration spacesuit(const SourceMap& sources, const Spacesuit& suit) {
    Declaration d;
    d.kind = DeclKind::Spacesuit;
    d.name = suit.name;
    d.suit = &suit;
    d.span = suit.span;
    d.name_span =
        name_in(sources, suit.span,
                suit.span.start + std::string_view("corvantis.spacesuit").size(), suit.name);
    return d;
}

// A declaration the parser gave up on before its end has no span to point at.
bool whole(const Span& span) {
    return span.end > span.start;
}

// Every variable declared in a top-level statement, at any depth: all of them
// are library variables, found by name.
void top_level_variables(const SourceMap& sources, const Stmt& top, uint64_t before,
                         std::vector<Declaration>& out) {
    std::vector<const Stmt*> work{&top};
    while (!work.empty()) {
        const Stmt* s = work.back();
        work.pop_back();
        // A missing else branch or loop part is pushed as null like the others and dropped here,
        // so the pushes below need no checks.
        if (s == nullptr) continue;
        if (const auto* decl = std::get_if<VarDecl>(&s->node)) {
            // Only a declaration that has ended by `before` counts, so a variable is not visible
            // in its own initializer. UINT64_MAX lets every one through.
            if (s->span.end <= before) out.push_back(variable(sources, *decl, s->span));
        } else if (const auto* block = std::get_if<Block>(&s->node)) {
            // The stack gives back the last statement pushed first, so children go on in reverse
            // to come off in source order. The order matters because find_declaration takes the
            // last match as the innermost. The If and For cases below push backwards for the same
            // reason.
            for (auto it = block->stmts.rbegin(); it != block->stmts.rend(); ++it)
                work.push_back(it->get());
        } else if (const auto* branch = std::get_if<If>(&s->node)) {
            work.push_back(branch->else_branch.get());
            work.push_back(branch->then_block.get());
        } else if (const auto* loop = std::get_if<While>(&s->node)) {
            work.push_back(loop->body.get());
        } else if (const auto* loop = std::get_if<For>(&s->node)) {
            work.push_back(loop->body.get());
            work.push_back(loop->step.get());
            work.push_back(loop->init.get());
        }
    }
}

// The locals of a body that the place at `offset` sees: those declared before
// it in each block that encloses it, and a loop's own variable inside it.
void locals_before(const SourceMap& sources, const Stmt* at, uint64_t offset,
                   std::vector<Declaration>& out) {
    // Each round handles one statement and then moves to the single child that holds the offset,
    // so depth costs no native stack and outer declarations are appended before inner ones.
    while (at != nullptr) {
        const Stmt* inner = nullptr;
        if (const auto* block = std::get_if<Block>(&at->node)) {
            for (const StmtPtr& s : block->stmts) {
                if (!s) continue;
                // A finished statement gives its variable if it is a declaration; a finished block
                // keeps its locals to itself. Ending exactly at the offset is finished: with a
                // nested block at 10..20 and the offset at 20, the block's locals are not seen.
                if (s->span.end <= offset && s->span.end > s->span.start) {
                    if (const auto* decl = std::get_if<VarDecl>(&s->node))
                        out.push_back(variable(sources, *decl, s->span));
                    continue;
                }
                // This is the first statement not finished before the offset. It either encloses
                // the place or lies after it, so the later ones need no look.
                if (contains(s->span, offset)) inner = s.get();
                break;
            }
        } else if (const auto* branch = std::get_if<If>(&at->node)) {
            if (branch->then_block && contains(branch->then_block->span, offset)) {
                inner = branch->then_block.get();
            } else if (branch->else_branch && contains(branch->else_branch->span, offset)) {
                inner = branch->else_branch.get();
            }
        } else if (const auto* loop = std::get_if<While>(&at->node)) {
            if (loop->body && contains(loop->body->span, offset)) inner = loop->body.get();
        } else if (const auto* loop = std::get_if<For>(&at->node)) {
            // The test is only that the initializer has ended, so the loop variable is seen in the
            // condition and the step as well as in the body.
            if (loop->init && loop->init->span.end <= offset) {
                if (const auto* decl = std::get_if<VarDecl>(&loop->init->node))
                    out.push_back(variable(sources, *decl, loop->init->span));
            }
            if (loop->body && contains(loop->body->span, offset)) inner = loop->body.get();
        }
        at = inner;
    }
}

// The spacesuit and its ancestors, nearest first; a cycle ends the chain.
std::vector<const Spacesuit*> lineage(const Program& program, const Spacesuit& suit) {
    std::vector<const Spacesuit*> chain{&suit};
    std::set<const Spacesuit*> seen{&suit};
    const Spacesuit* at = &suit;
    while (!at->super_name.empty()) {
        at = find_spacesuit(program, at->super_name);
        // A super name that matches no spacesuit ends the chain as a cycle does. If A extends B
        // and B extends A, starting from A gives A, B.
        if (at == nullptr || !seen.insert(at).second) break;
        chain.push_back(at);
    }
    return chain;
}

// Parameters go in before the locals, so a local of the same name shadows the parameter. A capsule
// without a body adds its parameters alone.
void capsule_scope(const SourceMap& sources, const Capsule& c, uint64_t offset,
                   std::vector<Declaration>& out) {
    for (const Param& param : c.params)
        out.push_back(parameter(sources, param));
    locals_before(sources, c.body.get(), offset, out);
}

}  // namespace

// With duplicate names the first in program order wins. The pointer leads into program.items and
// lasts only as long as those items stay in place.
const Spacesuit* find_spacesuit(const Program& program, std::string_view name) {
    for (const Item& item : program.items) {
        const auto* suit = std::get_if<Spacesuit>(&item);
        if (suit && suit->name == name) return suit;
    }
    return nullptr;
}

// Since the nearest spacesuit comes first, a search from the front finds a redefined member before
// the ancestor's. That is the opposite of the order find_declaration expects.
std::vector<Declaration> members_of(const Program& program, const SourceMap& sources,
                                    const Spacesuit& suit) {
    std::vector<Declaration> out;
    for (const Spacesuit* s : lineage(program, suit)) {
        for (const SuitMember& member : s->members) {
            if (const auto* f = std::get_if<Field>(&member)) {
                out.push_back(field(sources, *f, *s));
            } else if (const auto* m = std::get_if<Method>(&member)) {
                // A method without a name has nothing to be looked up by.
                if (m->capsule.name.empty()) continue;
                out.push_back(capsule(sources, m->capsule,
                                      m->is_constructor ? DeclKind::Constructor : DeclKind::Method,
                                      s));
                // capsule() knows nothing of access, so it is filled in on the entry just added.
                out.back().access = m->access;
            }
        }
    }
    return out;
}

// The first pass lists the capsules and spacesuits of all sources, wherever they stand, and notes
// which one holds the offset. Only one of the three scopes after it then applies: a capsule, a
// spacesuit or the top level. The program-wide names go in first so that any narrower one shadows
// them.
std::vector<Declaration> visible_at(const Program& program, const SourceMap& sources,
                                    uint64_t offset) {
    std::vector<Declaration> out;
    const Capsule* in_capsule = nullptr;
    const Spacesuit* in_suit = nullptr;
    for (const Item& item : program.items) {
        if (const auto* c = std::get_if<Capsule>(&item)) {
            if (c->name.empty() || !whole(c->span)) continue;
            out.push_back(capsule(sources, *c, DeclKind::Capsule, nullptr));
            // The offset counts bytes of source 0, so a span from another source could cover the
            // same number without holding the place.
            if (c->span.file == 0 && contains(c->span, offset)) in_capsule = c;
        } else if (const auto* suit = std::get_if<Spacesuit>(&item)) {
            if (suit->name.empty() || !whole(suit->span)) continue;
            out.push_back(spacesuit(sources, *suit));
            if (suit->span.file == 0 && contains(suit->span, offset)) in_suit = suit;
        }
    }
    // Returning here keeps the top-level variables out of a capsule's scope; the spacesuit branch
    // does the same.
    if (in_capsule) {
        capsule_scope(sources, *in_capsule, offset, out);
        return out;
    }
    if (in_suit) {
        for (const Declaration& member : members_of(program, sources, *in_suit)) {
            // A field's initializer sees only the fields declared before it.
            if (member.kind == DeclKind::Field && member.suit == in_suit &&
                member.span.end > offset)
                continue;
            if (member.kind != DeclKind::Constructor) out.push_back(member);
        }
        // The enclosing method's parameters and locals are appended after the members, so they
        // shadow members of the same name.
        for (const SuitMember& member : in_suit->members) {
            const auto* m = std::get_if<Method>(&member);
            if (m && contains(m->capsule.span, offset))
                capsule_scope(sources, m->capsule, offset, out);
        }
        return out;
    }
    for (const Item& item : program.items) {
        const auto* top = std::get_if<StmtPtr>(&item);
        if (top && *top) {
            // The offset says nothing about a position in another source, so all variables from
            // there are let through.
            uint64_t before = (*top)->span.file == 0 ? offset : UINT64_MAX;
            top_level_variables(sources, **top, before, out);
        }
    }
    return out;
}

// The result points into `visible`, so it dangles once that vector is changed or destroyed.
const Declaration* find_declaration(const std::vector<Declaration>& visible,
                                    std::string_view name) {
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        if (it->name == name) return &*it;
    }
    return nullptr;
}

std::vector<OutlineEntry> outline(const Program& program, const SourceMap& sources) {
    std::vector<OutlineEntry> out;
    for (const Item& item : program.items) {
        if (const auto* c = std::get_if<Capsule>(&item)) {
            if (c->span.file != 0 || c->name.empty() || !whole(c->span)) continue;
            out.push_back({capsule(sources, *c, DeclKind::Capsule, nullptr), {}});
        } else if (const auto* suit = std::get_if<Spacesuit>(&item)) {
            if (suit->span.file != 0 || suit->name.empty() || !whole(suit->span)) continue;
            OutlineEntry entry{spacesuit(sources, *suit), {}};
            for (const SuitMember& member : suit->members) {
                if (const auto* f = std::get_if<Field>(&member)) {
                    entry.members.push_back(field(sources, *f, *suit));
                } else if (const auto* m = std::get_if<Method>(&member)) {
                    if (m->capsule.name.empty() || !whole(m->capsule.span)) continue;
                    entry.members.push_back(capsule(
                        sources, m->capsule,
                        m->is_constructor ? DeclKind::Constructor : DeclKind::Method, suit));
                }
            }
            out.push_back(std::move(entry));
        } else if (const auto* top = std::get_if<StmtPtr>(&item)) {
            if (!*top || (*top)->span.file != 0) continue;
            // A statement may hold several declarations at any depth: an if that declares one
            // variable in each branch gives two entries, both at the outline's top level.
            std::vector<Declaration> vars;
            top_level_variables(sources, **top, UINT64_MAX, vars);
            for (Declaration& d : vars)
                out.push_back({std::move(d), {}});
        }
    }
    return out;
}

}  // namespace corvantis
