# Digits of pi by the unbounded spigot over big integers, printed ten to a
# line. Each digit is the whole quotient of two big numbers.
DIGITS = 5000


def main():
    i = k = 0
    k1 = 1
    n, a, d = 1, 0, 1
    line = ""
    while True:
        k += 1
        t = n * 2
        n = n * k
        a = a + t
        k1 += 2
        a = a * k1
        d = d * k1
        if a >= n:
            x = n * 3 + a
            t = x // d
            u = x - t * d + n
            if d > u:
                line += str(t)
                i += 1
                if i % 10 == 0:
                    print(f"{line} :{i}")
                    line = ""
                if i >= DIGITS:
                    break
                a = (a - d * t) * 10
                n = n * 10
    if line:
        print(f"{line} :{i}")


main()
