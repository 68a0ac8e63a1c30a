-- Sums a list of numbers by index, again and again.
local SIZE = 250000
local ROUNDS = 430

local xs = {}
for i = 1, SIZE do
  xs[i] = (i - 1) % 1000
end
local total = 0
for _ = 1, ROUNDS do
  for i = 1, SIZE do
    total = total + xs[i]
  end
end
print(total)
