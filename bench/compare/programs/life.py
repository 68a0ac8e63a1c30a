# A cellular automaton: Conway's life on a torus, one flat list of cells that
# each generation rebuilds by appends, starting from a pseudo-random soup.
SIDE = 64
GENERATIONS = 2000


def main():
    seed = 7
    cells = []
    for _ in range(SIDE * SIDE):
        seed = (seed * 1103515245 + 12345) % 2147483648
        cells.append(1 if seed % 100 < 35 else 0)
    for _ in range(GENERATIONS):
        nxt = []
        for r in range(SIDE):
            up = (r + SIDE - 1) % SIDE * SIDE
            mid = r * SIDE
            down = (r + 1) % SIDE * SIDE
            for c in range(SIDE):
                left = (c + SIDE - 1) % SIDE
                right = (c + 1) % SIDE
                count = (cells[up + left] + cells[up + c] + cells[up + right]
                         + cells[mid + left] + cells[mid + right]
                         + cells[down + left] + cells[down + c] + cells[down + right])
                if count == 3 or (count == 2 and cells[mid + c] == 1):
                    nxt.append(1)
                else:
                    nxt.append(0)
        cells = nxt
    print(f"{sum(cells)} cells alive after {GENERATIONS} generations")


main()
