def main():
    s = 0
    i = 0
    while i < 56000000:
        s = s + i * 2 + 1
        i = i + 1
    print(s)


main()
