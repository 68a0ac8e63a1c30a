-- Looks up number keys (multiples of 7, so not a run of indices) in a map of
-- 10,000 entries, again and again.
local SIZE = 10000
local ROUNDS = 7200

local m = {}
for i = 0, SIZE - 1 do
  m[i * 7] = i
end
local total = 0
for _ = 1, ROUNDS do
  for k = 0, SIZE * 7 - 1, 7 do
    total = total + m[k]
  end
end
print(total)
