# Sums a list of numbers by index, again and again.
SIZE = 250000
ROUNDS = 430

xs = []
for i in range(SIZE):
    xs.append(i % 1000)
total = 0
for _ in range(ROUNDS):
    for i in range(SIZE):
        total = total + xs[i]
print(total)
