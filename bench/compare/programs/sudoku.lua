-- A backtracking sudoku solver: the first empty cell takes each digit its 20
-- peers leave free, in order, until the grid is full. The grid is the one
-- mutable indexed store; the peers of each cell are worked out once.
local PUZZLE = "85...24..72......9..4.........1.7..23.5...9...4...........8..7..17..........36.4."
local ROUNDS = 2

local function peers_of()
  local peers = {}
  for cell = 0, 80 do
    local row, col = cell // 9, cell % 9
    local box = (row - row % 3) * 9 + col - col % 3
    local found = {}
    for k = 0, 8 do
      for _, other in ipairs({row * 9 + k, k * 9 + col, box + (k // 3) * 9 + k % 3}) do
        local seen = other == cell
        for _, f in ipairs(found) do
          if f == other then
            seen = true
          end
        end
        if not seen then
          found[#found + 1] = other
        end
      end
    end
    peers[cell] = found
  end
  return peers
end

local Solver = {}
Solver.__index = Solver

function Solver.new(puzzle)
  local grid = {}
  for cell = 0, 80 do
    local c = puzzle:sub(cell + 1, cell + 1)
    grid[cell] = c == "." and 0 or tonumber(c)
  end
  return setmetatable({grid = grid, peers = peers_of(), tries = 0}, Solver)
end

function Solver:solve(start)
  local grid = self.grid
  local cell = start
  while cell < 81 and grid[cell] ~= 0 do
    cell = cell + 1
  end
  if cell == 81 then
    return true
  end
  local around = self.peers[cell]
  for digit = 1, 9 do
    local free = true
    for k = 1, #around do
      if grid[around[k]] == digit then
        free = false
        break
      end
    end
    if free then
      self.tries = self.tries + 1
      grid[cell] = digit
      if self:solve(cell + 1) then
        return true
      end
      grid[cell] = 0
    end
  end
  return false
end

local solver
for _ = 1, ROUNDS do
  solver = Solver.new(PUZZLE)
  solver:solve(0)
end
local digits = {}
for cell = 0, 80 do
  digits[#digits + 1] = tostring(solver.grid[cell])
end
print(table.concat(digits))
print(string.format("%d digits placed", solver.tries))
