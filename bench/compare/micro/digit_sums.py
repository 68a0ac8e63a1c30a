# Sums the decimal digits of every number below a bound, one % and one whole
# division by ten per digit.
LIMIT = 8000000

total = 0
for i in range(LIMIT):
    n = i
    while n > 0:
        total = total + n % 10
        n = n // 10
print(total)
