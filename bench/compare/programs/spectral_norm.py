# Spectral norm in exact decimals: ten rounds of u = (A^T A) u for the matrix
# A(i, j) = 1 / ((i + j)(i + j + 1) / 2 + i + 1), then vBv / vv. Sums and
# products are exact; a quotient is exact when it terminates and is otherwise
# rounded to 34 significant digits, half away from zero. That is corv's
# arithmetic, which decimal gives with an exact context, a 34-digit one and a
# test for the quotients that terminate beyond 34 digits.
import decimal
from decimal import Decimal

N = 120
DIGITS = 34
EXACT = decimal.Context(prec=decimal.MAX_PREC, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN,
                        traps=[decimal.Inexact])
ROUNDED = decimal.Context(prec=DIGITS, rounding=decimal.ROUND_HALF_UP,
                          Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)
decimal.setcontext(EXACT)


def terminates(a, bn, bd):
    """Whether a / (bn / bd) has a finite decimal expansion.

    A decimal's ratio has only 2s and 5s in its denominator, so the quotient
    terminates when bn, with its 2s and 5s taken out, divides a's numerator
    times bd.
    """
    m = abs(bn)
    while m % 2 == 0:
        m //= 2
    while m % 5 == 0:
        m //= 5
    return m == 1 or a.as_integer_ratio()[0] * bd % m == 0


def divide(a, b):
    """a / b as corv divides; b is a whole number or a Decimal."""
    flags = ROUNDED.flags
    flags[decimal.Inexact] = False
    q = ROUNDED.divide(a, b)
    if not flags[decimal.Inexact]:
        return q
    bn, bd = (b, 1) if isinstance(b, int) else b.as_integer_ratio()
    if not terminates(a, bn, bd):
        return q
    # The quotient ends within the digits of a plus one per factor 2 or 5 of
    # bn: a context of that precision gives it exactly.
    return decimal.Context(prec=len(str(a)) + 4 * abs(bn).bit_length() + 10).divide(a, b)


def a_den(i, j):
    return (i + j) * (i + j + 1) // 2 + i + 1


def mult_av(v, n):
    out = []
    for i in range(n):
        s = Decimal(0)
        for j in range(n):
            s = s + divide(v[j], a_den(i, j))
        out.append(s)
    return out


def mult_atv(v, n):
    out = []
    for i in range(n):
        s = Decimal(0)
        for j in range(n):
            s = s + divide(v[j], a_den(j, i))
        out.append(s)
    return out


def mult_atav(v, n):
    return mult_atv(mult_av(v, n), n)


def main():
    n = N
    u = [Decimal(1)] * n
    v = u
    for _ in range(10):
        v = mult_atav(u, n)
        u = mult_atav(v, n)
    vbv = Decimal(0)
    vv = Decimal(0)
    for i in range(n):
        vbv = vbv + u[i] * v[i]
        vv = vv + v[i] * v[i]
    square = divide(vbv, vv)
    scaled = (square * 1000000000).to_integral_value(rounding=decimal.ROUND_HALF_UP)
    print(f"spectral norm squared of {n}, times 10^9: {scaled}")


main()
