-- A cellular automaton: Conway's life on a torus, one flat list of cells that
-- each generation rebuilds by appends, starting from a pseudo-random soup.
local SIDE = 64
local GENERATIONS = 2000

local seed = 7
local cells = {}
for i = 1, SIDE * SIDE do
  seed = (seed * 1103515245 + 12345) % 2147483648
  cells[i] = seed % 100 < 35 and 1 or 0
end
for _ = 1, GENERATIONS do
  local nxt, m = {}, 0
  for r = 0, SIDE - 1 do
    local up = (r + SIDE - 1) % SIDE * SIDE + 1
    local mid = r * SIDE + 1
    local down = (r + 1) % SIDE * SIDE + 1
    for c = 0, SIDE - 1 do
      local left = (c + SIDE - 1) % SIDE
      local right = (c + 1) % SIDE
      local count = cells[up + left] + cells[up + c] + cells[up + right]
        + cells[mid + left] + cells[mid + right]
        + cells[down + left] + cells[down + c] + cells[down + right]
      m = m + 1
      if count == 3 or (count == 2 and cells[mid + c] == 1) then
        nxt[m] = 1
      else
        nxt[m] = 0
      end
    end
  end
  cells = nxt
end
local alive = 0
for i = 1, #cells do
  alive = alive + cells[i]
end
print(string.format("%d cells alive after %d generations", alive, GENERATIONS))
