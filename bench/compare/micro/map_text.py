# Looks up text keys in a map of 10,000 entries, again and again.
SIZE = 10000
ROUNDS = 3600

keys = []
m = {}
for i in range(SIZE):
    key = "key" + str(i * 7)
    keys.append(key)
    m[key] = i
total = 0
for _ in range(ROUNDS):
    for i in range(SIZE):
        total = total + m[keys[i]]
print(total)
