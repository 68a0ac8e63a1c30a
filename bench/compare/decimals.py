from decimal import Decimal


def main():
    s = Decimal(0)
    step = Decimal("0.1")
    i = 0
    while i < 30000000:
        s = s + step
        i = i + 1
    print(format(s.normalize(), "f"))


main()
