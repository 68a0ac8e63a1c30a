// Parses and resolves a source text for the resolver tests, and writes the
// resolution codes of the tree back out as text, so a test can state in one
// line what every name and declaration was resolved to.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "front/ast.h"
#include "resolver/resolve.h"

namespace corvantis::testing {

struct Resolved {
    ParseResult parsed;
    ResolveResult result;
};

// The program must parse; the resolve errors are left to the test.
inline Resolved resolve_text(std::string_view text) {
    Resolved r;
    r.parsed = parse(text, 0);
    for (const ParseError& e : r.parsed.errors)
        ADD_FAILURE() << "parse error: " << e.message;
    r.result = resolve(r.parsed.program);
    return r;
}

// Every VarDecl as "+name=slot" and every Name as "name=code", in source order
// (a declaration before its initializer), separated by spaces.
std::string codes(const Program& program);
// The same for one capsule's body only.
std::string codes(const Capsule& capsule);

// The resolve error messages joined by newlines.
std::string messages(const ResolveResult& result);

}  // namespace corvantis::testing
