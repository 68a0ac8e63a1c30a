// Equality, defaults, type fit, indices, slice ranges, byte accounting, module
// names and the lifetime of files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>

#include "eval/display.h"
#include "eval/helpers.h"
#include "eval/types.h"
#include "resolver/resolve.h"
#include "tests/unit/eval/value_builders.h"

namespace corvantis {
namespace {

using test::list;
using test::map;
using test::num;
using test::str;

// A small hierarchy: point inherits from shape; circle stands alone.
struct Suits {
    // The suits are linked by address, so a Suits has to stay where it was built and outlive the
    // instances made from it. The tests keep one as a local declared before those instances, and
    // locals are destroyed in reverse order.
    SpacesuitInfo shape, point, circle;
    Suits() {
        shape.name = "shape";
        point.name = "point";
        // The link runs upwards only: point knows shape as its parent, while shape has no record
        // of point. A copied Suits would still have its point linked to the shape of the original.
        point.super = &shape;
        circle.name = "circle";
    }
};

// Each call builds a separate instance, so two calls with the same suit and field count give
// values that are not equal. The type checks look only at the suit, so they leave the field count
// at 0. A null suit is accepted and gives an instance that belongs to no spacesuit.
ValueRef instance(const SpacesuitInfo* suit, size_t fields = 0) {
    return make_value(Value(make_object(suit, fields)));
}

TEST(ValueEquals, Table) {
    Suits s;
    ValueRef obj = instance(&s.point, 1);
    ValueRef same_obj = make_value(*obj);  // another Value, the same instance
    // A descriptor of -1 is the mark of a closed file, so these handles own nothing to close and
    // serve only for their identity.
    auto file = std::make_shared<FileHandle>(-1, 0, "f");
    struct Case {
        const char* what;
        ValueRef a, b;
        bool equal;
    };
    // Numbers compare by value however they were written, so 15e2 equals 1500, and map keys follow
    // the same rule. Lists, maps and strings compare by content, with map order ignored. Instances
    // and files compare by identity, so equal fields or an equal path are not enough. An empty
    // reference inside a container equals another empty one but differs from nil.
    Case cases[] = {
        {"2 and 2.0", num("2"), num("2.0"), true},
        {"1.50 and 1.5", num("1.50"), num("1.5"), true},
        {"15e2 and 1500", num("15e2"), num("1500"), true},
        {"1 and 2", num("1"), num("2"), false},
        {"number and string", num("1"), str("1"), false},
        {"string and list of it", str("a"), list({str("a")}), false},
        {"nil and nil", nil_ref(), make_value(Value{}), true},
        {"nil and false", nil_ref(), bool_ref(false), false},
        {"bools", bool_ref(true), make_value(Value(true)), true},
        {"strings", str("ab"), str("ab"), true},
        {"string prefix", str("ab"), str("abc"), false},
        {"empty lists built apart", list({}), list({}), true},
        {"nested lists", list({num("1"), list({num("2"), str("x")})}),
         list({num("1.0"), list({num("2"), str("x")})}), true},
        {"nested lists differ deep", list({num("1"), list({num("2"), str("x")})}),
         list({num("1"), list({num("2"), str("y")})}), false},
        {"list lengths", list({num("1")}), list({num("1"), num("2")}), false},
        {"empty elements", list({ValueRef{}}), list({ValueRef{}}), true},
        {"empty element and nil", list({ValueRef{}}), list({nil_ref()}), false},
        {"maps in either order", map({{str("a"), num("1")}, {str("b"), num("2")}}),
         map({{str("b"), num("2")}, {str("a"), num("1")}}), true},
        {"maps with another value", map({{str("a"), num("1")}}), map({{str("a"), num("2")}}),
         false},
        {"maps with another key", map({{str("a"), num("1")}}), map({{str("b"), num("1")}}), false},
        {"map sizes", map({{str("a"), num("1")}}),
         map({{str("a"), num("1")}, {str("b"), num("1")}}), false},
        {"map keys 1 and 1.0", map({{num("1"), str("x")}}), map({{num("1.0"), str("x")}}), true},
        {"map key 1 and \"1\"", map({{num("1"), str("x")}}), map({{str("1"), str("x")}}), false},
        {"map empty values", map({{str("a"), ValueRef{}}}), map({{str("a"), ValueRef{}}}), true},
        {"map empty value and nil", map({{str("a"), ValueRef{}}}), map({{str("a"), nil_ref()}}),
         false},
        {"times", make_value(Value(Time{5})), make_value(Value(Time{5})), true},
        {"other times", make_value(Value(Time{5})), make_value(Value(Time{6})), false},
        {"same instance", obj, same_obj, true},
        {"instances with equal fields", instance(&s.point, 1), instance(&s.point, 1), false},
        {"same file", make_value(Value(file)), make_value(Value(file)), true},
        {"files with one path", make_value(Value(file)),
         make_value(Value(std::make_shared<FileHandle>(-1, 0, "f"))), false},
    };
    // Builders return an empty reference when a literal does not parse or a map refuses a pair, so
    // the assertion stops such a row before it is dereferenced. Comparing both ways round also
    // catches an equality that walks only its left side, such as a string or list taken as equal
    // to one it is merely a prefix of.
    for (const Case& c : cases) {
        ASSERT_TRUE(c.a && c.b) << c.what;
        EXPECT_EQ(value_equals(*c.a, *c.b), c.equal) << c.what;
        EXPECT_EQ(value_equals(*c.b, *c.a), c.equal) << c.what << " (swapped)";
    }
}

TEST(DefaultOf, EveryDeclaredType) {
    using test::type;
    struct Case {
        Type type;
        size_t kind;
        const char* text;
    };
    // Family and name have to fit together: list under variable and number under container both
    // give nil, as an unknown name does. Spacesuits, the root type and files have no value to
    // start from, so they begin as nil too. Type arguments make no difference here, since a bare
    // list and a list of numbers both start empty.
    Case cases[] = {
        {type("variable", "number"), kNumber, "0"},
        {type("variable", "string"), kString, ""},
        {type("variable", "bool"), kBool, "false"},
        {type("variable", "time"), kTime, "1970-01-01T00:00:00.000000000Z"},
        {test::list_of(test::number_type()), kList, "[]"},
        {type("container", "list"), kList, "[]"},
        {test::map_of(test::string_type(), test::number_type()), kMap, "{}"},
        {type("variable", "file"), kNil, "nil"},
        {type("", "point"), kNil, "nil"},
        {type("", ""), kNil, "nil"},
        {type("variable", "list"), kNil, "nil"},
        {type("container", "number"), kNil, "nil"},
        {type("variable", "widget"), kNil, "nil"},
    };
    for (const Case& c : cases) {
        Value v = default_of(c.type);
        // The kind is checked beside the text because text alone cannot tell the kinds apart: a
        // string holding 0 would print the same as the number 0.
        EXPECT_EQ(v.index(), c.kind) << c.type.family << "." << c.type.name;
        EXPECT_EQ(to_string(v), c.text) << c.type.family << "." << c.type.name;
    }
    // Both start at -1 so that the zeros expected below must have been written by small_parts. A
    // number is held here as a small integer and a power of ten, so a plain zero is 0 with
    // exponent 0.
    long long small = -1;
    int exponent = -1;
    ASSERT_TRUE(
        std::get<Number>(default_of(type("variable", "number"))).small_parts(small, exponent));
    EXPECT_EQ(small, 0);
    EXPECT_EQ(exponent, 0);
    // Bodies are always present, so a default can be used like any built value.
    EXPECT_TRUE(std::get<StringBody>(default_of(type("variable", "string"))));
    EXPECT_TRUE(std::get<ListBody>(default_of(type("container", "list"))));
    EXPECT_TRUE(std::get<MapRef>(default_of(type("container", "map"))));
}

TEST(Matches, EveryDeclaredType) {
    using test::type;
    Suits s;
    Type number = test::number_type();
    Type text = test::string_type();
    Type list_num = test::list_of(number);
    Type list_list_num = test::list_of(list_num);
    Type map_sn = test::map_of(text, number);
    Type point = type("", "point");
    Type file = type("variable", "file");
    struct Case {
        const char* what;
        Type type;
        ValueRef value;
        bool fits;
    };
    // Nil fits the root type, spacesuits and files, but not numbers or strings. An instance fits
    // its own suit or an ancestor found by following super: a point fits shape, while a shape does
    // not fit point. Containers are checked down to their leaves, so one wrong element refuses the
    // whole value, and an empty element does not count as a number. A list type without arguments
    // leaves its elements unchecked.
    Case cases[] = {
        {"number", number, num("1.5"), true},
        {"number refuses string", number, str("1"), false},
        {"number refuses nil", number, nil_ref(), false},
        {"string", text, str(""), true},
        {"string refuses nil", text, nil_ref(), false},
        {"string without body", text, make_value(Value(StringBody{})), false},
        {"bool", type("variable", "bool"), bool_ref(false), true},
        {"bool refuses number", type("variable", "bool"), num("0"), false},
        {"time", type("variable", "time"), make_value(Value(Time{})), true},
        {"time refuses number", type("variable", "time"), num("0"), false},
        {"file", file, make_value(Value(std::make_shared<FileHandle>(-1, 0, "f"))), true},
        {"file accepts nil", file, nil_ref(), true},
        {"file refuses string", file, str("f"), false},
        {"root accepts nil", type("", ""), nil_ref(), true},
        {"root refuses number", type("", ""), num("0"), false},
        {"spacesuit accepts nil", point, nil_ref(), true},
        {"spacesuit accepts its own", point, instance(&s.point), true},
        {"ancestor accepts descendant", type("", "shape"), instance(&s.point), true},
        {"descendant refuses ancestor", point, instance(&s.shape), false},
        {"unrelated spacesuit", point, instance(&s.circle), false},
        {"instance without suit", point, instance(nullptr), false},
        {"spacesuit refuses number", point, num("1"), false},
        {"empty list fits any elements", list_num, list({}), true},
        {"list of numbers", list_num, list({num("1"), num("2")}), true},
        {"list holding a string", list_num, list({num("1"), str("2")}), false},
        {"list holding an empty element", list_num, list({ValueRef{}}), false},
        {"list holding nil", list_num, list({nil_ref()}), false},
        {"bare list takes anything", type("container", "list"), list({str("a"), nil_ref()}), true},
        {"list refuses map", list_num, map({}), false},
        {"deep list fits", list_list_num, list({list({num("1")}), list({})}), true},
        {"deep list leaf wrong", list_list_num, list({list({num("1")}), list({str("x")})}), false},
        {"deep list level wrong", list_list_num, list({num("1")}), false},
        {"empty map fits", map_sn, map({}), true},
        {"map fits", map_sn, map({{str("a"), num("1")}}), true},
        {"map key wrong", map_sn, map({{num("1"), num("1")}}), false},
        {"map value wrong", map_sn, map({{str("a"), str("1")}}), false},
        {"map empty value", map_sn, map({{str("a"), ValueRef{}}}), false},
        {"map of lists checked deep", test::map_of(text, list_num),
         map({{str("a"), list({num("1")})}, {str("b"), list({bool_ref(true)})}}), false},
        {"map refuses list", map_sn, list({}), false},
        {"unknown type fits nothing", type("variable", "widget"), nil_ref(), false},
        {"family must be exact", type("container", "number"), num("1"), false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.value) << c.what;
        EXPECT_EQ(matches(c.type, *c.value), c.fits) << c.what;
    }
}

TEST(ClampRange, Table) {
    struct Case {
        long long lo, hi, n, want_lo, want_hi;
    };
    // A negative bound counts back from the end and is then held within 0 to n. For -2 to 100 of
    // 5, the low bound becomes 5 - 2 = 3 and the high one is cut to 5. For -9 to -7 of 5, the sums
    // -4 and -2 both rise to 0. A high bound below the low one is raised to it, so 4 to 1 gives
    // the empty range 4 to 4.
    Case cases[] = {
        {-2, 100, 5, 3, 5}, {4, 1, 5, 4, 4},   {-9, -7, 5, 0, 0}, {1, 3, 5, 1, 3},
        {0, 0, 0, 0, 0},    {-1, -1, 0, 0, 0}, {10, 20, 5, 5, 5}, {0, -1, 5, 0, 4},
    };
    for (const Case& c : cases) {
        // clamp_range changes its bounds in place, so it works on copies and the messages can
        // still show the bounds as given.
        long long lo = c.lo, hi = c.hi;
        clamp_range(lo, hi, c.n);
        EXPECT_EQ(lo, c.want_lo) << c.lo << ".." << c.hi << " of " << c.n;
        EXPECT_EQ(hi, c.want_hi) << c.lo << ".." << c.hi << " of " << c.n;
    }
}

TEST(AsIndex, Table) {
    struct Case {
        ValueRef value;
        bool ok;
        long long want;
    };
    // What counts is whether the value is whole and fits in 64 bits, not how it was written: 3.0
    // and 1e3 pass, 3.5 does not. The last two rows sit on either side of the largest 64-bit
    // value. Negative numbers pass as they are, so bringing them into range is left to the caller.
    Case cases[] = {
        {num("3"), true, 3},
        {num("3.0"), true, 3},
        {num("1e3"), true, 1000},
        {num("-7"), true, -7},
        {num("3.5"), false, 0},
        {str("3"), false, 0},
        {nil_ref(), false, 0},
        {num("9223372036854775807"), true, 9223372036854775807LL},
        {num("9223372036854775808"), false, 0},
    };
    for (const Case& c : cases) {
        // The starting 42 is not the wanted result of any row, so it shows both that a success
        // writes the output and that a refusal leaves it untouched.
        long long out = 42;
        EXPECT_EQ(as_index(*c.value, out), c.ok) << to_string(*c.value);
        EXPECT_EQ(out, c.ok ? c.want : 42) << to_string(*c.value);
    }
}

TEST(ValueBytes, Figures) {
    Suits s;
    ValueRef shared = num("1");
    ValueRef inner = list({num("1")});
    // Two Values over one list body: the second adds only its own 40 bytes.
    ValueRef twin = make_value(*inner);
    // The instance holds itself through field 0, by way of a Value other than the one in self_ref.
    // Counting has to recognise the instance on the second visit or it would never end.
    auto self = make_object(&s.point, 2);
    ValueRef self_ref = make_value(Value(self));
    self->set_field(0, make_value(Value(self)));
    struct Case {
        const char* what;
        ValueRef value;
        int64_t bytes;
    };
    // Every value costs 40 bytes, and each list element or field slot adds 16 for its reference.
    // Strings add 2 bytes per UTF-16 unit, so ab is 40 + 4 = 44, while a file path adds 1 per
    // character. Whatever is reached twice is charged once: a list holding one number twice is 40
    // + 32 + 40 = 112, not 152. The instance holding itself is also 112, with 40 for each of its
    // two Values and 32 for its two slots.
    Case cases[] = {
        {"empty ref", ValueRef{}, 0},
        {"number 7", num("7"), 40},
        {"big number (three limbs)", num("9223372036854775808"), 40 + 12},
        {"empty string", str(""), 40},
        {"string ab", str("ab"), 44},
        {"two small numbers", list({num("1"), num("2")}), 40 + 2 * 16 + 2 * 40},
        {"one ref twice", list({shared, shared}), 40 + 32 + 40},
        {"one body under two values", list({inner, twin}), 40 + 32 + (40 + 16 + 40) + 40},
        {"map a: 1", map({{str("a"), num("1")}}), 40 + 32 + 42 + 40 + (3 + 8)},
        {"file", make_value(Value(std::make_shared<FileHandle>(-1, 0, "abc"))), 43},
        {"instance holding itself", self_ref, 40 + 2 * 16 + 40},
        {"nil, bool, time", list({nil_ref(), bool_ref(true), make_value(Value(Time{9}))}),
         40 + 48 + 120},
    };
    // The rows are not asserted to be non-empty, because the first one passes an empty reference
    // on purpose and expects 0.
    for (const Case& c : cases) {
        EXPECT_EQ(value_bytes(c.value), c.bytes) << c.what;
    }
    self->set_field(0, {});  // break the cycle so the instance is freed
}

// share() marks what a value reaches through lists, map values and fields,
// and nothing else; an instance holding itself, a body reached along many
// paths and a chain nested deep all end.
TEST(Share, MarksEveryInstanceReachedAndNothingElse) {
    Suits s;
    auto a = make_object(&s.point, 2);
    auto b = make_object(&s.point, 2);
    auto c = make_object(&s.point, 2);
    auto apart = make_object(&s.point, 2);
    // The instances form a chain through each kind of holder: a reaches itself by a field, b
    // through a map value, and b reaches c through a list. The instance called apart is left out
    // of the chain, to show that marking does not spill over.
    a->set_field(0, make_value(Value(a)));
    a->set_field(1, map({{str("k"), make_value(Value(b))}}));
    b->set_field(0, list({make_value(Value(c))}));
    ValueRef root = list({num("1"), make_value(Value(a))});
    ValueRef doubled = root;
    // Each round holds the previous list twice, so 64 rounds give 2^64 paths to root through only
    // 65 distinct lists. A walk that did not remember the lists it had visited would not finish.
    for (int i = 0; i < 64; ++i)
        doubled = list({doubled, doubled});
    ValueRef deep = make_value(Value(apart));
    // A walk that called itself once per level could run out of stack on 100000 nested lists.
    for (int i = 0; i < 100000; ++i)
        deep = list({deep});

    // Sharing a plain number reaches no instance, so a must still be unmarked. This also shows
    // that the marks checked next come from sharing doubled.
    share(num("5"));
    EXPECT_FALSE(a->is_shared());
    share(doubled);
    EXPECT_TRUE(a->is_shared());
    EXPECT_TRUE(b->is_shared());
    EXPECT_TRUE(c->is_shared());
    EXPECT_FALSE(apart->is_shared());
    // The instance lies at the very bottom of the chain, so its mark proves that the walk went
    // through every level.
    share(deep);
    EXPECT_TRUE(apart->is_shared());

    // Once shared, a value written into a field is shared in turn.
    auto later = make_object(&s.point, 2);
    // This relies on c having been marked by the earlier share call. The new instance sits inside
    // a list, so set_field has to share what the written value reaches, not just the value itself.
    c->set_field(1, list({make_value(Value(later))}));
    EXPECT_TRUE(later->is_shared());
    a->set_field(0, {});  // break the cycle so the instances are freed
}

TEST(ModuleOf, EveryKind) {
    Suits s;
    // Nil has no module, and the answer is a null pointer rather than an empty name, so callers
    // have to check for it before using the text.
    EXPECT_EQ(module_of(Value{}), nullptr);
    EXPECT_STREQ(module_of(Value(true)), "corvantis.variable.bool");
    EXPECT_STREQ(module_of(*num("1")), "corvantis.variable.number");
    EXPECT_STREQ(module_of(*str("x")), "corvantis.variable.string");
    EXPECT_STREQ(module_of(*list({})), "corvantis.container.list");
    // An instance answers with the bare name of its suit, without a corvantis prefix. With no suit
    // to ask, it falls back on the general word spacesuit, as suit_name does.
    EXPECT_STREQ(module_of(*instance(&s.point)), "point");
    EXPECT_STREQ(module_of(*instance(nullptr)), "spacesuit");
    EXPECT_STREQ(module_of(Value(Time{})), "corvantis.variable.time");
    EXPECT_STREQ(module_of(Value(std::make_shared<FileHandle>(-1, 0, ""))),
                 "corvantis.variable.file");
    EXPECT_STREQ(module_of(*map({})), "corvantis.container.map");
    EXPECT_STREQ(suit_name(nullptr), "spacesuit");
}

TEST(SharedConstants, AreReusedAndCorrect) {
    // The pointers are compared, not the values: repeated calls must hand out the very same
    // object.
    EXPECT_EQ(nil_ref().get(), nil_ref().get());
    EXPECT_EQ(bool_ref(true).get(), bool_ref(true).get());
    EXPECT_TRUE(std::get<bool>(*bool_ref(true)));
    EXPECT_FALSE(std::get<bool>(*bool_ref(false)));
    EXPECT_EQ(int_ref(7).get(), int_ref(7).get());
    // These values are checked by text and equality only, so the loop holds whether or not int_ref
    // hands out a reused object for them.
    for (long long v : {-257LL, -256LL, 0LL, 1024LL, 1025LL, 123456789LL}) {
        EXPECT_EQ(to_string(*int_ref(v)), std::to_string(v));
        EXPECT_TRUE(value_equals(*number_ref(Number(v)), *int_ref(v)));
    }
    // A small integer written with an exponent keeps its own representation.
    Number scaled = Number::from_small(5, 1);
    EXPECT_EQ(to_string(*number_ref(scaled)), "50");
}

TEST(FileHandle, LastHolderClosesTheDescriptor) {
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    auto handle = std::make_shared<FileHandle>(fd, 0, "/dev/null");
    ValueRef a = make_value(Value(handle));
    ValueRef b = make_value(Value(handle));
    // Dropping the local leaves a and b as the only holders, so the two resets below decide when
    // the descriptor closes.
    handle.reset();
    a.reset();
    // F_GETFD only asks about the descriptor and fails once it is closed, so it tests for that
    // without changing anything.
    EXPECT_NE(::fcntl(fd, F_GETFD), -1) << "closed while b still holds the file";
    b.reset();
    // Clearing errno first makes sure that the EBADF read below comes from this fcntl call.
    // Nothing is opened after b lets go, so the number cannot have been taken again.
    errno = 0;
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST(FileHandle, ClosedFileIsNotClosedAgain) {
    int fd = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    {
        // The inner scope destroys the handle before the last check. Exchanging the descriptor for
        // -1 takes it out of the handle, and the destructor must then leave the number alone.
        FileHandle handle(fd, 0, "/dev/null");
        ::close(handle.fd.exchange(-1));
        // Reuse the number: the handle must not close what is now another file.
        int again = ::open("/dev/null", O_RDONLY);
        // POSIX gives out the lowest free descriptor, so the one just closed comes back. Without
        // the same number, the check after the scope would prove nothing.
        ASSERT_EQ(again, fd);
    }
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    ::close(fd);
}

}  // namespace
}  // namespace corvantis
