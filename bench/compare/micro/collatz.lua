-- Counts the Collatz steps of every number below a bound: halve an even
-- number, take 3n + 1 of an odd one.
local LIMIT = 320000

local steps = 0
for i = 1, LIMIT - 1 do
  local n = i
  while n ~= 1 do
    if n % 2 == 0 then
      n = n // 2
    else
      n = 3 * n + 1
    end
    steps = steps + 1
  end
end
print(steps)
