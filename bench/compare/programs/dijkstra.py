# Shortest paths over a grid graph whose nodes are named by text ("r3c7"):
# Dijkstra's algorithm with a binary heap of (distance, name) written out by
# hand. Edge weights come from a small linear congruential generator.
SIDE = 310


class Heap:
    def __init__(self):
        self.dist = []
        self.name = []

    def push(self, d, name):
        dist, names = self.dist, self.name
        i = len(dist)
        dist.append(d)
        names.append(name)
        while i > 0:
            parent = (i - 1) // 2
            if dist[parent] <= d:
                break
            dist[i] = dist[parent]
            names[i] = names[parent]
            i = parent
        dist[i] = d
        names[i] = name

    def pop(self):
        dist, names = self.dist, self.name
        top_d, top_name = dist[0], names[0]
        last_d, last_name = dist.pop(), names.pop()
        size = len(dist)
        if size > 0:
            i = 0
            while True:
                child = 2 * i + 1
                if child >= size:
                    break
                if child + 1 < size and dist[child + 1] < dist[child]:
                    child += 1
                if dist[child] >= last_d:
                    break
                dist[i] = dist[child]
                names[i] = names[child]
                i = child
            dist[i] = last_d
            names[i] = last_name
        return top_d, top_name

    def empty(self):
        return len(self.dist) == 0


def build(side):
    seed = 42
    edges = {}
    for r in range(side):
        for c in range(side):
            out = []
            for dr, dc in ((0, 1), (1, 0), (0, -1), (-1, 0)):
                rr, cc = r + dr, c + dc
                if 0 <= rr < side and 0 <= cc < side:
                    seed = (seed * 1103515245 + 12345) % 2147483648
                    out.append((f"r{rr}c{cc}", seed % 100 + 1))
            edges[f"r{r}c{c}"] = out
    return edges


def main():
    edges = build(SIDE)
    dist = {"r0c0": 0}
    heap = Heap()
    heap.push(0, "r0c0")
    settled = 0
    while not heap.empty():
        d, name = heap.pop()
        if d > dist[name]:
            continue
        settled += 1
        for other, weight in edges[name]:
            nd = d + weight
            if other not in dist or nd < dist[other]:
                dist[other] = nd
                heap.push(nd, other)
    far = f"r{SIDE - 1}c{SIDE - 1}"
    print(f"{settled} nodes settled, {far} at {dist[far]}, distances add up to {sum(dist.values())}")


main()
