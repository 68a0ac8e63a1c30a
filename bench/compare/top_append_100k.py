total = 0
for r in range(150):
    xs = []
    i = 0
    while i < 100000:
        xs.append(i)
        i = i + 1
    total = total + len(xs) + xs[-1]
print(total)
