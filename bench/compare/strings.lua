local s = ""
local marks = 0
local i = 0
while i < 6000000 do
    s = s .. "<" .. i .. ">"
    if s:sub(-1) == ">" then
        marks = marks + 1
    end
    if i % 50 == 49 then
        s = s:sub(-40)
    end
    i = i + 1
end
print(s)
print(marks)
