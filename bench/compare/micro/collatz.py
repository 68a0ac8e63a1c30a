# Counts the Collatz steps of every number below a bound: halve an even
# number, take 3n + 1 of an odd one.
LIMIT = 320000

steps = 0
for i in range(1, LIMIT):
    n = i
    while n != 1:
        if n % 2 == 0:
            n = n // 2
        else:
            n = 3 * n + 1
        steps = steps + 1
print(steps)
