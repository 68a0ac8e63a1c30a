-- Sums the decimal digits of every number below a bound, one % and one whole
-- division by ten per digit.
local LIMIT = 8000000

local total = 0
for i = 0, LIMIT - 1 do
  local n = i
  while n > 0 do
    total = total + n % 10
    n = n // 10
  end
end
print(total)
