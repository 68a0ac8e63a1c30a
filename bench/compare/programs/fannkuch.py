# Fannkuch-redux: every permutation of N items, each flipped until its first
# item is 0. Permutations are rebuilt from slices and appends; the counters are
# the one mutable indexed store.
N = 9


def fannkuch(n):
    perm1 = list(range(n))
    count = [0] * n
    max_flips = 0
    checksum = 0
    sign = 1
    r = n
    while True:
        while r != 1:
            count[r - 1] = r
            r -= 1
        perm = perm1
        flips = 0
        k = perm[0]
        while k != 0:
            flipped = []
            for j in range(k, -1, -1):
                flipped.append(perm[j])
            for j in range(k + 1, n):
                flipped.append(perm[j])
            perm = flipped
            flips += 1
            k = perm[0]
        if flips > max_flips:
            max_flips = flips
        checksum += sign * flips
        sign = -sign
        while True:
            if r == n:
                return checksum, max_flips
            rotated = perm1[1:r + 1]
            rotated.append(perm1[0])
            for j in range(r + 1, n):
                rotated.append(perm1[j])
            perm1 = rotated
            count[r] -= 1
            if count[r] > 0:
                break
            r += 1


checksum, max_flips = fannkuch(N)
print(checksum)
print(f"Pfannkuchen({N}) = {max_flips}")
