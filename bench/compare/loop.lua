local s = 0
local i = 0
while i < 56000000 do
    s = s + i * 2 + 1
    i = i + 1
end
print(s)
