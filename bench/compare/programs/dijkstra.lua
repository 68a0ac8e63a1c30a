-- Shortest paths over a grid graph whose nodes are named by text ("r3c7"):
-- Dijkstra's algorithm with a binary heap of (distance, name) written out by
-- hand. Edge weights come from a small linear congruential generator.
local SIDE = 310

local Heap = {}
Heap.__index = Heap

function Heap.new()
  return setmetatable({dist = {}, name = {}, size = 0}, Heap)
end

function Heap:push(d, name)
  local dist, names = self.dist, self.name
  self.size = self.size + 1
  local i = self.size
  while i > 1 do
    local parent = i // 2
    if dist[parent] <= d then
      break
    end
    dist[i] = dist[parent]
    names[i] = names[parent]
    i = parent
  end
  dist[i] = d
  names[i] = name
end

function Heap:pop()
  local dist, names = self.dist, self.name
  local top_d, top_name = dist[1], names[1]
  local size = self.size - 1
  local last_d, last_name = dist[self.size], names[self.size]
  dist[self.size], names[self.size] = nil, nil
  self.size = size
  if size > 0 then
    local i = 1
    while true do
      local child = 2 * i
      if child > size then
        break
      end
      if child + 1 <= size and dist[child + 1] < dist[child] then
        child = child + 1
      end
      if dist[child] >= last_d then
        break
      end
      dist[i] = dist[child]
      names[i] = names[child]
      i = child
    end
    dist[i] = last_d
    names[i] = last_name
  end
  return top_d, top_name
end

function Heap:empty()
  return self.size == 0
end

local function build(side)
  local seed = 42
  local neighbours, weights = {}, {}
  local steps = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}}
  for r = 0, side - 1 do
    for c = 0, side - 1 do
      local out, out_weights = {}, {}
      for _, step in ipairs(steps) do
        local rr, cc = r + step[1], c + step[2]
        if rr >= 0 and rr < side and cc >= 0 and cc < side then
          seed = (seed * 1103515245 + 12345) % 2147483648
          out[#out + 1] = "r" .. rr .. "c" .. cc
          out_weights[#out_weights + 1] = seed % 100 + 1
        end
      end
      local name = "r" .. r .. "c" .. c
      neighbours[name] = out
      weights[name] = out_weights
    end
  end
  return neighbours, weights
end

local neighbours, weights = build(SIDE)
local dist = {r0c0 = 0}
local heap = Heap.new()
heap:push(0, "r0c0")
local settled = 0
while not heap:empty() do
  local d, name = heap:pop()
  if d <= dist[name] then
    settled = settled + 1
    local out, out_weights = neighbours[name], weights[name]
    for k = 1, #out do
      local other = out[k]
      local nd = d + out_weights[k]
      local known = dist[other]
      if known == nil or nd < known then
        dist[other] = nd
        heap:push(nd, other)
      end
    end
  end
end
local far = "r" .. (SIDE - 1) .. "c" .. (SIDE - 1)
local total = 0
for _, d in pairs(dist) do
  total = total + d
end
print(string.format("%d nodes settled, %s at %d, distances add up to %d", settled, far, dist[far], total))
