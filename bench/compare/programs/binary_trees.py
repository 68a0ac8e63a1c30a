# Binary trees: builds and walks many complete trees of small instances.
DEPTH = 14
MIN_DEPTH = 4


class Node:
    def __init__(self, left, right):
        self.left = left
        self.right = right

    def check(self):
        if self.left is None:
            return 1
        return 1 + self.left.check() + self.right.check()


def make(depth):
    if depth == 0:
        return Node(None, None)
    return Node(make(depth - 1), make(depth - 1))


def main():
    stretch = DEPTH + 1
    print(f"stretch tree of depth {stretch} check: {make(stretch).check()}")
    long_lived = make(DEPTH)
    for depth in range(MIN_DEPTH, DEPTH + 1, 2):
        iterations = 2 ** (DEPTH - depth + MIN_DEPTH)
        total = 0
        for _ in range(iterations):
            total += make(depth).check()
        print(f"{iterations} trees of depth {depth} check: {total}")
    print(f"long lived tree of depth {DEPTH} check: {long_lived.check()}")


main()
