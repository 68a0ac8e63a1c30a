-- Fannkuch-redux: every permutation of N items, each flipped until its first
-- item is 0. Permutations are rebuilt from slices and appends; the counters are
-- the one mutable indexed store.
local N = 9

local function fannkuch(n)
  local perm1 = {}
  local count = {}
  for i = 1, n do
    perm1[i] = i - 1
    count[i] = 0
  end
  local max_flips, checksum, sign, r = 0, 0, 1, n
  while true do
    while r ~= 1 do
      count[r] = r
      r = r - 1
    end
    local perm = perm1
    local flips = 0
    local k = perm[1]
    while k ~= 0 do
      local flipped, m = {}, 0
      for j = k + 1, 1, -1 do
        m = m + 1
        flipped[m] = perm[j]
      end
      for j = k + 2, n do
        m = m + 1
        flipped[m] = perm[j]
      end
      perm = flipped
      flips = flips + 1
      k = perm[1]
    end
    if flips > max_flips then
      max_flips = flips
    end
    checksum = checksum + sign * flips
    sign = -sign
    while true do
      if r == n then
        return checksum, max_flips
      end
      local rotated = table.move(perm1, 2, r + 1, 1, {})
      rotated[r + 1] = perm1[1]
      for j = r + 2, n do
        rotated[j] = perm1[j]
      end
      perm1 = rotated
      count[r + 1] = count[r + 1] - 1
      if count[r + 1] > 0 then
        break
      end
      r = r + 1
    end
  end
end

local checksum, max_flips = fannkuch(N)
print(checksum)
print(string.format("Pfannkuchen(%d) = %d", N, max_flips))
