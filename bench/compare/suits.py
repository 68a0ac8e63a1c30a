class Counter:
    def __init__(self, start):
        self.value = start

    def bump(self, by):
        self.value = self.value + by
        return self.value


def main():
    total = 0
    i = 0
    while i < 100000:
        c = Counter(i)
        total = total + c.bump(2)
        i = i + 1
    print(total)


main()
