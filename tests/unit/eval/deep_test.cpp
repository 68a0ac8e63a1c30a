// Data nested far deeper than the native stack could follow: every walk and the
// release of the data must complete.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <functional>

#include "eval/display.h"
#include "eval/helpers.h"
#include "eval/types.h"
#include "tests/unit/eval/value_builders.h"

namespace corvantis {
namespace {

constexpr int kDepth = 100000;

// Runs `body` on a thread with a 1 MiB stack: following the data with native
// recursion would need several times that, whatever the build flavour.
void on_small_stack(const std::function<void()>& body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, size_t{1} << 20);
    pthread_t thread;
    auto run = [](void* arg) -> void* {
        (*static_cast<const std::function<void()>*>(arg))();
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, &attr, run, const_cast<std::function<void()>*>(&body)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

ValueRef nested_list(int depth, ValueRef innermost = make_value(std::vector<ValueRef>{})) {
    ValueRef v = std::move(innermost);
    for (int i = 0; i < depth; ++i)
        v = make_value(std::vector<ValueRef>{v});
    return v;
}

// An open file placed at the bottom of a structure: once the structure is
// released the descriptor must be closed, which proves every level was freed.
struct Sentinel {
    int fd = ::open("/dev/null", O_RDONLY);
    ValueRef value = make_value(Value(std::make_shared<FileHandle>(fd, 0, "/dev/null")));
    bool closed() const { return ::fcntl(fd, F_GETFD) == -1; }
};

TEST(DeepData, ListWalksComplete) {
    on_small_stack([] {
        ValueRef a = nested_list(kDepth);
        ValueRef b = nested_list(kDepth);
        EXPECT_TRUE(value_equals(*a, *b));
        ValueRef c = nested_list(kDepth - 1);
        EXPECT_FALSE(value_equals(*a, *c));

        // The innermost list adds only its Value; every other level adds one slot.
        EXPECT_EQ(value_bytes(a), int64_t{kDepth + 1} * 40 + int64_t{kDepth} * 16);

        std::string text = to_string(*a);
        EXPECT_EQ(text, std::string(kDepth + 1, '[') + std::string(kDepth + 1, ']'));

        Type list_list = test::list_of(test::list_of(test::number_type()));
        EXPECT_FALSE(matches(list_list, *a));
        EXPECT_TRUE(matches(test::type("container", "list"), *a));
    });
}

TEST(DeepData, MapWalksAndReleaseComplete) {
    on_small_stack([] {
        Sentinel sentinel;
        ValueRef key = test::str("k");
        ValueRef v = test::map({{key, std::move(sentinel.value)}});
        for (int i = 0; i < kDepth; ++i)
            v = test::map({{key, v}});
        ValueRef w =
            test::map({{key, make_value(Value(std::make_shared<FileHandle>(-1, 0, "/dev/null")))}});
        for (int i = 0; i < kDepth; ++i)
            w = test::map({{key, w}});
        // Files compare by identity: the innermost entries differ.
        EXPECT_FALSE(value_equals(*v, *w));
        ValueRef v2 = test::map({{key, test::map({})}});
        ValueRef w2 = test::map({{key, test::map({})}});
        for (int i = 0; i < kDepth; ++i) {
            v2 = test::map({{key, v2}});
            w2 = test::map({{key, w2}});
        }
        EXPECT_TRUE(value_equals(*v2, *w2));
        EXPECT_EQ(to_string(*v).size(),
                  size_t{kDepth + 1} * 5 + std::string("<file /dev/null>").size());
        // Each level: Value 40, entry 32, the index node "s" + 2 bytes + 8; the key is
        // one shared Value (40 + 2), counted once; the file adds its path.
        EXPECT_EQ(value_bytes(v), int64_t{kDepth + 1} * (40 + 32 + 11) + 42 + 40 + 9);
        v.reset();
        EXPECT_TRUE(sentinel.closed());
    });
}

TEST(DeepData, ReleaseOfListsMixedWithInstances) {
    on_small_stack([] {
        // list -> instance -> list -> instance ... released from the top.
        Sentinel sentinel;
        ValueRef v = std::move(sentinel.value);
        for (int i = 0; i < kDepth; ++i) {
            auto object = make_object(nullptr, 1);
            object->set_field(0, v);
            v = make_value(std::vector<ValueRef>{make_value(Value(object))});
        }
        EXPECT_EQ(to_string(*v).substr(0, 13), "[<spacesuit>]");
        EXPECT_FALSE(sentinel.closed());
        v.reset();
        EXPECT_TRUE(sentinel.closed());
    });
}

TEST(DeepData, ReleaseOfAChainOfInstances) {
    on_small_stack([] {
        Sentinel sentinel;
        auto head = make_object(nullptr, 1);
        auto tail = head;
        for (int i = 0; i < kDepth; ++i) {
            auto next = make_object(nullptr, 1);
            tail->set_field(0, make_value(Value(next)));
            tail = next;
        }
        tail->set_field(0, std::move(sentinel.value));
        tail.reset();
        head.reset();
        EXPECT_TRUE(sentinel.closed());
    });
}

TEST(DeepData, ReleaseFromAVectorOfRefs) {
    on_small_stack([] {
        // A plain vector the evaluator keeps (a frame, an argument list) is freed
        // with ordinary destructors; the bodies below it still release in a loop.
        Sentinel first, second;
        std::vector<ValueRef> frame{nested_list(kDepth, std::move(first.value)),
                                    nested_list(kDepth, std::move(second.value))};
        frame.clear();
        EXPECT_TRUE(first.closed());
        EXPECT_TRUE(second.closed());
    });
}

TEST(DeepData, ValuesHeldByStaticsOutliveThreadState) {
    // Released after main returns, once this thread's thread_local objects are
    // gone; the release must not depend on them (a fault shows at exit).
    static ValueRef kept = nested_list(1000, test::str("x"));
    EXPECT_EQ(value_bytes(kept), 1001 * 40 + 1000 * 16 + 2);
}

}  // namespace
}  // namespace corvantis
