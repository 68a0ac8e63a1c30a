// Frame slots and resolution codes: what every Name and VarDecl of a resolved
// program holds, written out by `codes` in source order.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/resolver/resolve_fixture.h"

namespace corvantis {
namespace {

using testing::codes;
using testing::messages;
using testing::resolve_text;

// One row of the table below: a program together with the full text expected from both writers. An
// empty messages text means that the program must resolve without errors.
struct SlotCase {
    const char* what;
    const char* source;
    const char* codes;     // see `codes`
    const char* messages;  // resolve errors, one per line
};

// Slots are handed out by a counter per capsule that only goes up: leaving a block ends the names
// in it but does not give their slots back. In the shadowing row the parameter a has 0, the local
// 1 and the inner one 2, and the a after the block is 1 again. A code of -1 means that the name
// was not bound to anything and is looked up by name. Inside a capsule that is an error, at top
// level it is not.
const SlotCase SLOT_CASES[] = {
    {"parameters take the first slots, locals follow in walk order",
     "corvantis.capsule f(corvantis.variable.number a, corvantis.variable.string b) {\n"
     "    corvantis.variable.number c = a\n"
     "    corvantis.variable.number d\n"
     "    corvantis.return(b + c + d)\n"
     "}\n",
     "+c=2 a=0 +d=3 b=1 c=2 d=3", ""},
    {"a local may shadow a parameter and an outer local; its initializer sees the outer one",
     "corvantis.capsule f(corvantis.variable.number a) {\n"
     "    corvantis.variable.number a = a\n"
     "    {\n"
     "        corvantis.variable.number a = a\n"
     "        a = 1\n"
     "    }\n"
     "    a = 2\n"
     "}\n",
     "+a=1 a=0 +a=2 a=1 a=2 a=1", ""},
    {"sibling blocks and loops never share a slot",
     "corvantis.capsule f() {\n"
     "    corvantis.statement.for (corvantis.variable.number i = 0; i < 3; i = i + 1) {\n"
     "        corvantis.variable.number j = i\n"
     "    }\n"
     "    corvantis.statement.for (corvantis.variable.number i = 0; i < 3; i = i + 1) {\n"
     "        corvantis.variable.number j = i\n"
     "    }\n"
     "    {\n"
     "        corvantis.variable.number t = 1\n"
     "    }\n"
     "    {\n"
     "        corvantis.variable.number t = 2\n"
     "    }\n"
     "}\n",
     "+i=0 i=0 i=0 i=0 +j=1 i=0 +i=2 i=2 i=2 i=2 +j=3 i=2 +t=4 +t=5", ""},
    {"a loop variable is seen by its loop only",
     "corvantis.capsule f() {\n"
     "    corvantis.statement.for (corvantis.variable.number i = 0; i < 3; ) {\n"
     "    }\n"
     "    corvantis.statement.while (i < 3) {\n"
     "        corvantis.variable.number k = i\n"
     "    }\n"
     "}\n",
     "+i=0 i=0 i=-1 +k=1 i=-1", "unknown variable in capsule: i\nunknown variable in capsule: i"},
    {"a variable cannot see itself in its initializer",
     "corvantis.capsule f() {\n"
     "    corvantis.variable.number x = x\n"
     "}\n",
     "+x=0 x=-1", "unknown variable in capsule: x"},
    {"a second declaration in one scope keeps the first slot",
     "corvantis.capsule f() {\n"
     "    corvantis.variable.number x = 1\n"
     "    corvantis.variable.number x = x\n"
     "    corvantis.variable.number y = x\n"
     "}\n",
     "+x=0 +x=0 x=0 +y=1 x=0", "x is already declared in this scope"},
    {"duplicate and reserved parameters still take their slots",
     "corvantis.capsule f(corvantis.variable.number a, corvantis.variable.number corvantis,\n"
     "                    corvantis.variable.number a) {\n"
     "    corvantis.variable.number b = a\n"
     "}\n",
     "+b=3 a=0", "corvantis is reserved and cannot name a parameter\nduplicate parameter a"},
    {"top-level variables and blocks get no slots and unknown names are left to run time",
     "corvantis.variable.number x = 1\n"
     "{\n"
     "    corvantis.variable.number y = x + later\n"
     "    corvantis.variable.number y = 2\n"
     "}\n"
     "x = y\n",
     "+x=-1 +y=-1 x=-1 later=-1 +y=-1 x=-1 y=-1", ""},
};

TEST(ResolverSlots, Table) {
    for (const SlotCase& c : SLOT_CASES) {
        // Names the row in a failure message. The checks are EXPECT, so one failing row does not
        // hide those after it.
        SCOPED_TRACE(c.what);
        auto r = resolve_text(c.source);
        // Codes are compared for rows with errors too: the resolver carries on after an error and
        // still has to leave definite slots in the tree.
        EXPECT_EQ(codes(r.parsed.program), c.codes);
        EXPECT_EQ(messages(r.result), c.messages);
    }
}

// The frame is described by parallel lists with one entry per slot, parameters first. The loop
// variable's type point is declared after the capsule, so type names must not depend on
// declaration order.
TEST(ResolverSlots, FrameRecordsEverySlotWithItsTypeAndName) {
    auto r = resolve_text(
        "corvantis.capsule f(corvantis.variable.number a, corvantis.container.list<point> b) {\n"
        "    {\n"
        "        corvantis.variable.string a = \"\"\n"
        "    }\n"
        "    corvantis.statement.for (point p; ; ) {\n"
        "    }\n"
        "}\n"
        "corvantis.spacesuit point() {\n"
        "}\n");
    ASSERT_EQ(messages(r.result), "");
    const CapsuleInfo* f = r.result.find("f");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->arity, 2u);
    // Two parameters, the shadowing local in the block and the loop variable p.
    EXPECT_EQ(f->slot_count, 4u);
    // A name may appear twice, since slots 0 and 2 belong to different variables called a. Lookup
    // by name in this list would therefore be ambiguous.
    EXPECT_EQ(f->slot_names, (std::vector<std::string>{"a", "b", "a", "p"}));
    std::vector<std::string> types;
    for (const Type& t : f->slot_types)
        types.push_back(unparse(t));
    EXPECT_EQ(types, (std::vector<std::string>{"corvantis.variable.number",
                                               "corvantis.container.list<point>",
                                               "corvantis.variable.string", "point"}));
}

// The parser refuses a variable named corvantis, so the tree is built by hand.
TEST(ResolverSlots, VariableNamedCorvantisIsRefusedEverywhere) {
    Span where{4, 9, 2, 0};
    // Builds a new declaration on each call, because one goes into the capsule's body and another
    // to top level. The slot starts at -1, as for a variable without one.
    auto decl = [&] {
        return make_stmt(VarDecl{Type{"variable", "number", {}, where}, "corvantis", nullptr, -1},
                         where);
    };
    Capsule f;
    f.name = "f";
    f.body = make_stmt(Block{{decl()}}, where);
    Program program;
    program.items.emplace_back(std::in_place_type<Capsule>, std::move(f));
    program.items.emplace_back(std::in_place_type<StmtPtr>, decl());
    ResolveResult result = resolve(program);
    // One error comes from the capsule and one from top level, so the name is refused even where
    // variables get no slots.
    ASSERT_EQ(result.errors.size(), 2u);
    for (const ResolveError& e : result.errors) {
        EXPECT_EQ(e.message, "corvantis is reserved and cannot be declared");
        EXPECT_EQ(e.span.start, where.start);
        EXPECT_EQ(e.note, "");
    }
    // A refused declaration takes no slot. This differs from a refused parameter, which keeps its
    // slot in the table above so that the parameters after it stay in position.
    EXPECT_EQ(result.find("f")->slot_count, 0u);
}

// Every kind of code: frame slot, field, method, capsule, spacesuit, by name.
TEST(ResolverCodes, EveryKindOfName) {
    auto r = resolve_text(
        "corvantis.spacesuit point() {\n"
        "    corvantis.public {\n"
        "        corvantis.variable.number x = 0\n"
        "        corvantis.variable.number y = x + helper(x)\n"
        "        corvantis.capsule move(corvantis.variable.number d) {\n"
        "            x = d + y\n"
        "            shift()\n"
        "            corvantis.variable.number shift = 1\n"
        "            shift(2)\n"
        "        }\n"
        "        corvantis.capsule shift() {\n"
        "        }\n"
        "    }\n"
        "}\n"
        "corvantis.capsule helper(corvantis.variable.number v) {\n"
        "    point p\n"
        "    corvantis.variable.number helper = v\n"
        "    helper(1, 2)\n"
        "    corvantis.return(p.x + point())\n"
        "}\n"
        "point top\n"
        "corvantis.variable.number n = helper(1) + shift\n"
        "somewhere = n.x[n:][0]\n"
        "corvantis.capsule corvantis.main() {\n"
        "    corvantis.return(helper)\n"
        "}\n");
    EXPECT_EQ(messages(r.result), "");
    // In move, shift() comes before the local of that name and is the method, -3; after the
    // declaration it is slot 1. Likewise helper(1, 2) calls the local in slot 2, so the capsule's
    // single parameter is not held against it. At top level shift is a plain unknown name, because
    // methods are visible only inside their spacesuit.
    EXPECT_EQ(codes(r.parsed.program),
              // field initializer: an earlier field and a capsule
              "x=-5 helper=-2 x=-5 "
              // method: parameter, fields, method, then a local that shadows it
              "x=-5 d=0 y=-6 shift=-3 +shift=1 shift=1 "
              // capsule: locals, a local callee (never arity-checked), a spacesuit
              "+p=1 +helper=2 v=0 helper=2 p=1 point=-4 "
              // top level
              "+top=-1 +n=-1 helper=-2 shift=-1 somewhere=-1 n=-1 n=-1 "
              "helper=-2");
    // The capsule is registered under its full dotted name, and the last part alone does not find
    // it.
    EXPECT_NE(r.result.find("corvantis.main"), nullptr);
    EXPECT_EQ(r.result.find("main"), nullptr);
}

}  // namespace
}  // namespace corvantis
