local Counter = {}
Counter.__index = Counter

function Counter.new(start)
    return setmetatable({value = start}, Counter)
end

function Counter:bump(by)
    self.value = self.value + by
    return self.value
end

function Counter:get()
    return self.value
end

local total = 0
local i = 0
while i < 4000000 do
    local c = Counter.new(i)
    c:bump(2)
    total = total + c:get()
    i = i + 1
end
print(total)
