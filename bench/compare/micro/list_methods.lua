-- List methods on short lists: a list of twenty built by appends, then
-- contains, first, last, length and a slice.
local ROUNDS = 500000

local function contains(xs, v)
  for k = 1, #xs do
    if xs[k] == v then
      return true
    end
  end
  return false
end

local hits, total = 0, 0
for r = 0, ROUNDS - 1 do
  local xs = {}
  for i = 0, 19 do
    xs[#xs + 1] = (r + i * 3) % 17
  end
  if contains(xs, r % 20) then
    hits = hits + 1
  end
  local middle = table.move(xs, 6, 15, 1, {})
  total = total + xs[1] + xs[#xs] + #xs + #middle
end
print(hits .. " " .. total)
