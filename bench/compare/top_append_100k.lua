total = 0
for r = 1, 150 do
    xs = {}
    i = 0
    while i < 100000 do
        xs[#xs + 1] = i
        i = i + 1
    end
    total = total + #xs + xs[#xs]
end
print(total)
