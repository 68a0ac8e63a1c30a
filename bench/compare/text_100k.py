def main():
    total = 0
    for r in range(250):
        s = ""
        i = 0
        while i < 100000:
            s += "ab"
            i = i + 1
        total = total + len(s)
    print(total)


main()
