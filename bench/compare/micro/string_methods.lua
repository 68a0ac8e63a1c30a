-- String methods on short words: prefix, suffix and substring tests, length
-- and a two-character slice.
local ROUNDS = 1650

local words = {}
for i = 0, 1999 do
  words[i + 1] = "w" .. (i * 37 % 10007) .. "x"
end
local hits, total = 0, 0
for _ = 1, ROUNDS do
  for k = 1, #words do
    local w = words[k]
    if w:sub(1, 2) == "w1" then
      hits = hits + 1
    end
    if w:sub(-2) == "7x" then
      hits = hits + 1
    end
    if w:find("33", 1, true) then
      hits = hits + 1
    end
    if w:sub(2, 3) == "12" then
      hits = hits + 1
    end
    total = total + #w
  end
end
print(hits .. " " .. total)
