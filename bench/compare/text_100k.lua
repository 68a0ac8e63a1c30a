local total = 0
for r = 1, 250 do
    -- Lua strings cannot grow in place: its own idiom is a table of pieces.
    local parts = {}
    local i = 0
    while i < 100000 do
        parts[#parts + 1] = "ab"
        i = i + 1
    end
    total = total + #table.concat(parts)
end
print(total)
