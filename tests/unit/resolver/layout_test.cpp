// Spacesuit layouts: inherited fields first with stable indices, overriding
// methods, constructor chains, and supers left acyclic.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/unit/resolver/resolve_fixture.h"

namespace corvantis {
namespace {

using testing::codes;
using testing::messages;
using testing::resolve_text;

// Writes each field as name@declaring spacesuit in layout order, so a position in the result is
// the field's index, and a wrong order or a wrong owner both show up as a plain mismatch.
std::vector<std::string> field_names(const SpacesuitInfo& suit) {
    std::vector<std::string> names;
    for (const FieldInfo& f : suit.fields)
        names.push_back(f.name + "@" + f.owner->name);
    return names;
}

// The child is declared before its ancestors, so layouts must be built
// ancestors first whatever the declaration order.
const char* const FAMILY =
    "corvantis.spacesuit c(b) {\n"
    "    corvantis.public {\n"
    "        corvantis.variable.bool w\n"
    "    }\n"
    "}\n"
    "corvantis.spacesuit b(a) {\n"
    "    corvantis.public {\n"
    "        corvantis.variable.number x = z\n"
    "        b() {\n"
    "        }\n"
    "        corvantis.capsule m() {\n"
    "            corvantis.return(z + x + y)\n"
    "        }\n"
    "    }\n"
    "    corvantis.protected {\n"
    "        corvantis.variable.string y\n"
    "        corvantis.capsule extra(corvantis.variable.number k) {\n"
    "            corvantis.variable.number j = k\n"
    "        }\n"
    "    }\n"
    "}\n"
    "corvantis.spacesuit a() {\n"
    "    corvantis.protected {\n"
    "        corvantis.variable.number z = 1\n"
    "        a() {\n"
    "            z = 2\n"
    "        }\n"
    "    }\n"
    "    corvantis.public {\n"
    "        corvantis.capsule m() {\n"
    "            corvantis.return(z)\n"
    "        }\n"
    "        corvantis.capsule keep() {\n"
    "        }\n"
    "    }\n"
    "}\n";

// Each layout has to begin with the whole layout of its super. That is what lets code resolved
// against b, such as the body of m, keep using the same field indices when the object is a c.
TEST(ResolverLayout, InheritedFieldsComeFirstAndKeepTheirIndex) {
    auto r = resolve_text(FAMILY);
    ASSERT_EQ(messages(r.result), "");
    const SpacesuitInfo* a = r.result.find_suit("a");
    const SpacesuitInfo* b = r.result.find_suit("b");
    const SpacesuitInfo* c = r.result.find_suit("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(c->super, b);
    EXPECT_EQ(b->super, a);
    EXPECT_EQ(a->super, nullptr);
    EXPECT_EQ(field_names(*a), (std::vector<std::string>{"z@a"}));
    EXPECT_EQ(field_names(*b), (std::vector<std::string>{"z@a", "x@b", "y@b"}));
    EXPECT_EQ(field_names(*c), (std::vector<std::string>{"z@a", "x@b", "y@b", "w@c"}));
    // y keeps index 2, the place it has in b, although c adds w after it. Methods are not found by
    // find_field, so m gives -1.
    EXPECT_EQ(c->find_field("y"), 2);
    EXPECT_EQ(c->find_field("m"), -1);
    EXPECT_EQ(b->fields[2].access, Access::Protected);
    EXPECT_EQ(unparse(c->fields[3].type), "corvantis.variable.bool");
    // The initializer pointer tells x = z apart from a field declared without a value, for which
    // it stays null.
    ASSERT_NE(b->fields[1].initializer, nullptr);
    EXPECT_EQ(b->fields[2].initializer, nullptr);
    // c: nothing; b: field initializer, constructor, m, extra; a: constructor, m
    EXPECT_EQ(codes(r.parsed.program), "z=-5 z=-5 x=-6 y=-7 +j=1 k=0 z=-5 z=-5");
}

// The owner of a method entry tells which declaration a lookup ends at. a must still find its own
// m after b has overridden it, while c, which declares no m, has to find b's and not the root's.
TEST(ResolverLayout, OverridingReplacesTheEntryInTheDescendantOnly) {
    auto r = resolve_text(FAMILY);
    ASSERT_EQ(messages(r.result), "");
    const SpacesuitInfo* a = r.result.find_suit("a");
    const SpacesuitInfo* b = r.result.find_suit("b");
    const SpacesuitInfo* c = r.result.find_suit("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->find_method("m")->owner, a);
    EXPECT_EQ(b->find_method("m")->owner, b);
    EXPECT_EQ(c->find_method("m")->owner, b);
    EXPECT_EQ(b->find_method("m")->access, Access::Public);
    EXPECT_EQ(a->find_method("extra"), nullptr);
    EXPECT_EQ(b->find_method("extra")->access, Access::Protected);
    // Copies share the declaring spacesuit's CapsuleInfo, slots and all.
    EXPECT_EQ(c->find_method("keep")->capsule_info, a->find_method("keep")->capsule_info);
    // extra is declared in b but looked up through c, so this also checks that an inherited entry
    // leads to the full frame description: one parameter, then the local.
    const CapsuleInfo& extra = *c->find_method("extra")->capsule_info;
    EXPECT_EQ(extra.arity, 1u);
    EXPECT_EQ(extra.slot_names, (std::vector<std::string>{"k", "j"}));
    // is_a holds for the spacesuit itself and for those above it, not for those below.
    EXPECT_TRUE(c->is_a("a"));
    EXPECT_TRUE(b->is_a("b"));
    EXPECT_FALSE(a->is_a("c"));
    // a has m and keep. In b, m takes over the existing entry and extra adds one, so c inherits 3
    // entries, not 4. Constructors are kept in ctors and do not count here.
    EXPECT_EQ(a->methods.size(), 2u);
    EXPECT_EQ(c->methods.size(), 3u);
}

// ctors lists the constructors that make up one construction, the root's first, so that a's fields
// are set before b's constructor body runs.
TEST(ResolverLayout, ConstructorChainsRunFromTheRootDown) {
    auto r = resolve_text(FAMILY);
    ASSERT_EQ(messages(r.result), "");
    const SpacesuitInfo* a = r.result.find_suit("a");
    const SpacesuitInfo* b = r.result.find_suit("b");
    const SpacesuitInfo* c = r.result.find_suit("c");
    ASSERT_TRUE(a && b && c);
    ASSERT_EQ(a->ctors.size(), 1u);
    ASSERT_EQ(b->ctors.size(), 2u);
    // c declares no constructor and adds no entry, so its chain has the same two steps as b's.
    ASSERT_EQ(c->ctors.size(), 2u);
    EXPECT_EQ(b->ctors[0].owner, a);
    EXPECT_EQ(b->ctors[1].owner, b);
    EXPECT_EQ(c->ctors[1].capsule_info, b->ctors[1].capsule_info);
    EXPECT_EQ(b->ctors[0].capsule_info->decl->name, "a");
    // a() has neither parameters nor locals; z in its body is a field and takes no frame slot.
    EXPECT_EQ(a->ctors[0].capsule_info->slot_count, 0u);
}

// A spacesuit without a constructor is built by its nearest ancestor's, whose
// parameter count is what a call or a declaration must supply.
TEST(ResolverLayout, NearestAncestorsConstructorSetsTheArity) {
    auto r = resolve_text(
        "corvantis.spacesuit base() {\n"
        "    corvantis.public {\n"
        "        base(corvantis.variable.number x, corvantis.variable.number y) {\n"
        "        }\n"
        "    }\n"
        "}\n"
        "corvantis.spacesuit derived(base) {\n"
        "}\n"
        "derived d1(1, 2)\n"
        "derived d2(1)\n"
        "derived d3\n"
        "corvantis.variable.number d4 = derived(1, 2)\n");
    // derived has no constructor, so the 2 comes from base, yet the messages name derived. d1 and
    // d4 pass; d2 supplies one argument, and d3, declared without an argument list, gets the
    // wording that shows how to write it.
    EXPECT_EQ(messages(r.result),
              "derived takes 2 arguments, got 1\n"
              "derived's constructor takes 2 arguments, so d3 has to be declared with them: "
              "derived d3(...)");
    // A declaration with arguments holds a call to the spacesuit as its initializer, hence
    // derived=-4 after +d1 and +d2. d3 has no initializer and so writes nothing more.
    EXPECT_EQ(codes(r.parsed.program),
              "+d1=-1 derived=-4 +d2=-1 derived=-4 +d3=-1 +d4=-1 derived=-4");
}

// A cycle loses just one link, so the remaining spacesuits still get a layout. A spacesuit that
// merely leads into a cycle has its own super removed and gets a different message.
TEST(ResolverLayout, CyclesAreCutOnceAndEveryChainEnds) {
    auto r = resolve_text(
        "corvantis.spacesuit outside(a) {\n"
        "}\n"
        "corvantis.spacesuit a(b) {\n"
        "    corvantis.public {\n"
        "        corvantis.variable.number fa\n"
        "    }\n"
        "}\n"
        "corvantis.spacesuit b(a) {\n"
        "    corvantis.public {\n"
        "        corvantis.variable.number fb\n"
        "    }\n"
        "}\n"
        "corvantis.spacesuit self(self) {\n"
        "}\n");
    // self is its own super. outside is not part of a cycle, but its chain runs a, b, a and so on.
    // The cycle of a and b is reported once, at a, and not a second time at b.
    EXPECT_EQ(messages(r.result),
              "self inherits from itself\n"
              "the inheritance chain above outside does not terminate\n"
              "a inherits from itself through b");
    const SpacesuitInfo* a = r.result.find_suit("a");
    const SpacesuitInfo* b = r.result.find_suit("b");
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->super, nullptr);
    // Cutting the link from a to b is enough: b still inherits from a, and the chain b, a ends
    // there. The layout of b below therefore has fa first.
    EXPECT_EQ(b->super, a);
    EXPECT_EQ(r.result.find_suit("outside")->super, nullptr);
    EXPECT_EQ(r.result.find_suit("self")->super, nullptr);
    EXPECT_EQ(field_names(*b), (std::vector<std::string>{"fa@a", "fb@b"}));
}

// An initializer sees the fields laid out before its own; a method sees all.
TEST(ResolverLayout, FieldInitializersSeeOnlyEarlierFields) {
    auto r = resolve_text(
        "corvantis.spacesuit s() {\n"
        "    corvantis.public {\n"
        "        corvantis.variable.number first = 1\n"
        "        corvantis.variable.number second = first + later + twice()\n"
        "        corvantis.variable.number later = 3\n"
        "        corvantis.capsule twice() {\n"
        "            corvantis.return(later * 2)\n"
        "        }\n"
        "    }\n"
        "}\n"
        "corvantis.spacesuit t(s) {\n"
        "    corvantis.public {\n"
        "        corvantis.variable.number own = later + own\n"
        "    }\n"
        "}\n");
    EXPECT_EQ(messages(r.result),
              "unknown variable in spacesuit s: later\n"
              "unknown variable in spacesuit t: own");
    // While second is resolved, only first is laid out, so later stays at -1, but the method twice
    // is already known as -3. The body of twice and the initializer in t both see later at index
    // 2, which is -7. own cannot see itself.
    EXPECT_EQ(codes(r.parsed.program), "first=-5 later=-1 twice=-3 later=-7 later=-7 own=-1");
}

}  // namespace
}  // namespace corvantis
