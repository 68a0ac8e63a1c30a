# Looks up number keys (multiples of 7, so not a run of indices) in a map of
# 10,000 entries, again and again.
SIZE = 10000
ROUNDS = 7200

m = {}
for i in range(SIZE):
    m[i * 7] = i
total = 0
for _ in range(ROUNDS):
    for k in range(0, SIZE * 7, 7):
        total = total + m[k]
print(total)
