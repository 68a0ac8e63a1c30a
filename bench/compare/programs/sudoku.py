# A backtracking sudoku solver: the first empty cell takes each digit its 20
# peers leave free, in order, until the grid is full. The grid is the one
# mutable indexed store; the peers of each cell are worked out once.
PUZZLE = "85...24..72......9..4.........1.7..23.5...9...4...........8..7..17..........36.4."
ROUNDS = 2


def peers_of():
    peers = []
    for cell in range(81):
        row, col = cell // 9, cell % 9
        box = (row - row % 3) * 9 + col - col % 3
        found = []
        for k in range(9):
            for other in (row * 9 + k, k * 9 + col, box + (k // 3) * 9 + k % 3):
                if other != cell and other not in found:
                    found.append(other)
        peers.append(found)
    return peers


class Solver:
    def __init__(self, puzzle):
        self.grid = [0 if c == "." else int(c) for c in puzzle]
        self.peers = peers_of()
        self.tries = 0

    def solve(self, start):
        cell = start
        while cell < 81 and self.grid[cell] != 0:
            cell += 1
        if cell == 81:
            return True
        grid = self.grid
        for digit in range(1, 10):
            free = True
            for other in self.peers[cell]:
                if grid[other] == digit:
                    free = False
                    break
            if free:
                self.tries += 1
                grid[cell] = digit
                if self.solve(cell + 1):
                    return True
                grid[cell] = 0
        return False


def main():
    for _ in range(ROUNDS):
        solver = Solver(PUZZLE)
        solver.solve(0)
    print("".join(str(d) for d in solver.grid))
    print(f"{solver.tries} digits placed")


main()
