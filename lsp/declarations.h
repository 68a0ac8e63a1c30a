// What the names of one document may refer to: the declarations a place in the
// text can see, the members of a spacesuit, and the outline of the document.
// Everything is read off the syntax tree, which the parser builds even around
// errors, so an editor gets answers while the text is still being typed.
//
// The scopes follow the resolver's rules: a capsule sees its parameters, the
// locals declared before the place in every enclosing block, and the capsules
// and spacesuits of the whole program, but not the top-level variables; a
// method also sees its spacesuit's fields and methods, its ancestors' included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "front/ast.h"
#include "front/lexer.h"

namespace corvantis {

enum class DeclKind { Variable, Parameter, Field, Capsule, Method, Constructor, Spacesuit };

struct Declaration {
    DeclKind kind = DeclKind::Variable;
    std::string name;                  // as code names it: "corvantis.main" for a rooted capsule
    const Type* type = nullptr;        // variables, parameters, fields
    const Capsule* capsule = nullptr;  // capsules, methods, constructors
    const Spacesuit* suit = nullptr;   // a spacesuit, or the one a member belongs to
    Access access = Access::Public;    // members only
    Span span;                         // the whole declaration
    Span name_span;                    // the name as written in it
};

// The declarations a name at byte `offset` of source 0 may refer to, outermost
// first: a later one of the same name shadows an earlier one.
std::vector<Declaration> visible_at(const Program& program, const SourceMap& sources,
                                    uint64_t offset);

// The last (innermost) declaration of that name, or null.
const Declaration* find_declaration(const std::vector<Declaration>& visible, std::string_view name);

// The spacesuit of that name, or null.
const Spacesuit* find_spacesuit(const Program& program, std::string_view name);

// The fields, methods and constructors of a spacesuit and of its ancestors,
// its own first.
std::vector<Declaration> members_of(const Program& program, const SourceMap& sources,
                                    const Spacesuit& suit);

// One entry of a document's outline: a capsule, a top-level variable, or a
// spacesuit with its own members.
struct OutlineEntry {
    Declaration decl;
    std::vector<Declaration> members;
};

// The top-level declarations written in source 0, in source order.
std::vector<OutlineEntry> outline(const Program& program, const SourceMap& sources);

}  // namespace corvantis
