#!/usr/bin/env python3
"""Expected results for the Number differential test, computed with exact
fractions and independently of the C++ algorithms.

Writes one case per line to standard output:

    a b digits compare add mul divide modulo floor(a) ceil(a) round(a) text(a) text(b)

Operands are written as <coefficient>e<exponent> (not normalized, so that the
reader sees representations such as 1500e-2); every other field is the display
text of the expected result, except compare (-1, 0 or 1). Regenerate with

    python3 tests/unit/number/oracle.py > tests/data/number/oracle_cases.txt
"""

import math
import random
import sys
from fractions import Fraction

SEED = 20240611
CASES = 2000


def value(coef, exp):
    return Fraction(coef) * Fraction(10) ** exp


def display(q):
    """Display text of a terminating decimal given as a Fraction."""
    if q == 0:
        return "0"
    sign = "-" if q < 0 else ""
    q = abs(q)
    exp = 0
    while q.denominator != 1:
        q *= 10
        exp -= 1
    coef = q.numerator
    while coef % 10 == 0:
        coef //= 10
        exp += 1
    digits = str(coef)
    n = len(digits) + exp
    if n < -5 or (n > 0 and exp > 20):
        mant = digits[0] + ("." + digits[1:] if len(digits) > 1 else "")
        return sign + mant + "e" + ("+" if n > 0 else "-") + str(abs(n - 1))
    if n <= 0:
        return sign + "0." + "0" * (-n) + digits
    if n >= len(digits):
        return sign + digits + "0" * exp
    return sign + digits[:n] + "." + digits[n:]


def terminates(q):
    d = q.denominator
    for p in (2, 5):
        while d % p == 0:
            d //= p
    return d == 1


def divide(a, b, digits):
    if a == 0 or b == 0:
        return Fraction(0)
    digits = min(max(digits, 1), 10000)
    q = a / b
    if terminates(q):
        return q
    m = abs(q)
    # p: number of digits before the point, so 10^(p-1) <= m < 10^p.
    p = len(str(m.numerator // m.denominator)) if m >= 1 else 0
    if m < 1:
        while m * Fraction(10) ** (-p) < Fraction(1, 10):
            p -= 1
    scaled = m * Fraction(10) ** (digits - p)
    rounded = math.floor(scaled + Fraction(1, 2))
    r = Fraction(rounded) * Fraction(10) ** (p - digits)
    return r if q > 0 else -r


def modulo(a, b):
    if a == 0 or b == 0:
        return Fraction(0)
    t = a / b
    trunc = math.floor(t) if t >= 0 else math.ceil(t)
    return a - b * trunc


def round_half_away(x):
    r = math.floor(abs(x) + Fraction(1, 2))
    return Fraction(r if x >= 0 else -r)


def rand_digits(rng, n):
    return int(str(rng.randint(1, 9)) + "".join(rng.choice("0123456789") for _ in range(n - 1)))


def operand(rng):
    kind = rng.random()
    sign = rng.choice((-1, 1))
    if kind < 0.35:
        coef, exp = rng.randint(0, 1000), rng.randint(-6, 6)
    elif kind < 0.50:
        coef, exp = 2**63 + rng.randint(-3, 3), rng.randint(-3, 3)
        if rng.random() < 0.3:
            coef = rng.randint(2**62, 2**63 - 1)
    elif kind < 0.62:
        # Coefficients with trailing zeros and exponents that cancel them.
        coef = rng.randint(1, 99999) * 10 ** rng.randint(0, 12)
        exp = rng.randint(-20, 4)
    elif kind < 0.75:
        # Runs of nines and powers of ten stress carries and word boundaries.
        n = rng.randint(1, 60)
        coef = rng.choice((10**n - 1, 10**n, 10**n + 1, 10 ** (9 * (n // 9 + 1)) - 1))
        exp = rng.randint(-30, 30)
    else:
        length = rng.randint(30, 300) if rng.random() < 0.3 else rng.randint(30, 80)
        coef, exp = rand_digits(rng, length), rng.randint(-40, 40)
        if rng.random() < 0.1:
            exp = rng.randint(-150, 150)
    return sign * coef, exp


def main():
    rng = random.Random(SEED)
    out = sys.stdout
    for _ in range(CASES):
        (ca, ea), (cb, eb) = operand(rng), operand(rng)
        if rng.random() < 0.05:
            cb, eb = ca, ea  # equal operands
        a, b = value(ca, ea), value(cb, eb)
        digits = rng.choice((1, 2, 5, 34, 34, 50, rng.randint(-2, 80)))
        fields = [
            f"{ca}e{ea}",
            f"{cb}e{eb}",
            str(digits),
            str((a > b) - (a < b)),
            display(a + b),
            display(a * b),
            display(divide(a, b, digits)),
            display(modulo(a, b)),
            display(Fraction(math.floor(a))),
            display(Fraction(math.ceil(a))),
            display(round_half_away(a)),
            display(a),
            display(b),
        ]
        out.write(" ".join(fields) + "\n")


if __name__ == "__main__":
    main()
