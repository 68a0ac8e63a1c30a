# The sieve of Eratosthenes over a map with number keys: every multiple of a
# prime is crossed out in the map, and the numbers left out of it are primes.
LIMIT = 3000000


def main():
    crossed = {}
    count = 0
    largest = 0
    for n in range(2, LIMIT):
        if n not in crossed:
            count += 1
            largest = n
            for m in range(n * n, LIMIT, n):
                crossed[m] = True
    print(f"{count} primes below {LIMIT}, the largest {largest}")


main()
