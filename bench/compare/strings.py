def main():
    s = ""
    marks = 0
    i = 0
    while i < 6000000:
        s = s + "<" + str(i) + ">"
        if s[-1:] == ">":
            marks = marks + 1
        if i % 50 == 49:
            s = s[-40:]
        i = i + 1
    print(s)
    print(marks)


main()
