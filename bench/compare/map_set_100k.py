def main():
    total = 0
    for r in range(40):
        m = {}
        i = 0
        while i < 100000:
            m["k" + str(i)] = i
            i = i + 1
        total = total + len(m) + m["k7"]
    print(total)


main()
