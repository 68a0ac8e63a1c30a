class Counter:
    def __init__(self, start):
        self.value = start

    def bump(self, by):
        self.value = self.value + by
        return self.value

    def get(self):
        return self.value


def main():
    total = 0
    i = 0
    while i < 4000000:
        c = Counter(i)
        c.bump(2)
        total = total + c.get()
        i = i + 1
    print(total)


main()
