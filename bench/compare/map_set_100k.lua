local total = 0
for r = 1, 40 do
    local m = {}
    local count = 0
    local i = 0
    while i < 100000 do
        local key = "k" .. i
        if m[key] == nil then count = count + 1 end
        m[key] = i
        i = i + 1
    end
    total = total + count + m["k7"]
end
print(total)
