-- Looks up text keys in a map of 10,000 entries, again and again.
local SIZE = 10000
local ROUNDS = 3600

local keys, m = {}, {}
for i = 0, SIZE - 1 do
  local key = "key" .. (i * 7)
  keys[i + 1] = key
  m[key] = i
end
local total = 0
for _ = 1, ROUNDS do
  for i = 1, SIZE do
    total = total + m[keys[i]]
  end
end
print(total)
