# List methods on short lists: a list of twenty built by appends, then
# contains, first, last, length and a slice.
ROUNDS = 500000

hits = 0
total = 0
for r in range(ROUNDS):
    xs = []
    for i in range(20):
        xs.append((r + i * 3) % 17)
    if (r % 20) in xs:
        hits = hits + 1
    middle = xs[5:15]
    total = total + xs[0] + xs[-1] + len(xs) + len(middle)
print(hits, total)
