-- Binary trees: builds and walks many complete trees of small instances.
local DEPTH = 14
local MIN_DEPTH = 4

local Node = {}
Node.__index = Node

function Node.new(left, right)
  return setmetatable({left = left, right = right}, Node)
end

function Node:check()
  if self.left == nil then
    return 1
  end
  return 1 + self.left:check() + self.right:check()
end

local function make(depth)
  if depth == 0 then
    return Node.new(nil, nil)
  end
  return Node.new(make(depth - 1), make(depth - 1))
end

local stretch = DEPTH + 1
print(string.format("stretch tree of depth %d check: %d", stretch, make(stretch):check()))
local long_lived = make(DEPTH)
for depth = MIN_DEPTH, DEPTH, 2 do
  local iterations = 1 << (DEPTH - depth + MIN_DEPTH)
  local total = 0
  for _ = 1, iterations do
    total = total + make(depth):check()
  end
  print(string.format("%d trees of depth %d check: %d", iterations, depth, total))
end
print(string.format("long lived tree of depth %d check: %d", DEPTH, long_lived:check()))
