# String methods on short words: prefix, suffix and substring tests, length
# and a two-character slice.
ROUNDS = 1650

words = []
for i in range(2000):
    words.append("w" + str(i * 37 % 10007) + "x")
hits = 0
total = 0
for _ in range(ROUNDS):
    for w in words:
        if w.startswith("w1"):
            hits = hits + 1
        if w.endswith("7x"):
            hits = hits + 1
        if "33" in w:
            hits = hits + 1
        if w[1:3] == "12":
            hits = hits + 1
        total = total + len(w)
print(hits, total)
