-- Digits of pi by the unbounded spigot over big integers, printed ten to a
-- line. Lua has no big integers, so a small one is written here: magnitudes
-- as arrays of base 10^9 limbs, least significant first, and only the
-- operations the spigot needs. Of its numbers only the accumulator can turn
-- negative, so it alone carries a sign; each digit is a small quotient,
-- estimated from the leading limbs and then corrected.
local DIGITS = 5000
local BASE = 1000000000

local function from_int(v)
  local out = {}
  while v > 0 do
    out[#out + 1] = v % BASE
    v = v // BASE
  end
  return out
end

local function mul_small(a, s)
  local out, carry = {}, 0
  for i = 1, #a do
    local p = a[i] * s + carry
    out[i] = p % BASE
    carry = p // BASE
  end
  local n = #a
  while carry > 0 do
    n = n + 1
    out[n] = carry % BASE
    carry = carry // BASE
  end
  if s == 0 then
    return {}
  end
  return out
end

-- a := a * s in place, for s > 0.
local function mul_into(a, s)
  local carry, n = 0, #a
  for i = 1, n do
    local p = a[i] * s + carry
    a[i] = p % BASE
    carry = p // BASE
  end
  while carry > 0 do
    n = n + 1
    a[n] = carry % BASE
    carry = carry // BASE
  end
end

-- The three limbs of a below position len (inclusive), as one float.
local function leading(a, len)
  local v = 0.0
  for i = len, len - 2, -1 do
    v = v * BASE + (a[i] or 0)
  end
  return v
end

local function add(a, b)
  if #a < #b then
    a, b = b, a
  end
  local out, carry = {}, 0
  for i = 1, #a do
    local v = a[i] + (b[i] or 0) + carry
    if v >= BASE then
      out[i] = v - BASE
      carry = 1
    else
      out[i] = v
      carry = 0
    end
  end
  if carry > 0 then
    out[#a + 1] = carry
  end
  return out
end

-- a - b for a >= b.
local function sub(a, b)
  local out, borrow = {}, 0
  for i = 1, #a do
    local v = a[i] - (b[i] or 0) - borrow
    if v < 0 then
      out[i] = v + BASE
      borrow = 1
    else
      out[i] = v
      borrow = 0
    end
  end
  local n = #out
  while n > 0 and out[n] == 0 do
    out[n] = nil
    n = n - 1
  end
  return out
end

local function compare(a, b)
  if #a ~= #b then
    return #a < #b and -1 or 1
  end
  for i = #a, 1, -1 do
    if a[i] ~= b[i] then
      return a[i] < b[i] and -1 or 1
    end
  end
  return 0
end

-- The signed accumulator (negative, magnitude) plus or minus a magnitude.
local function shift(negative, mag, by, subtract)
  if negative == subtract then
    return negative, add(mag, by)
  end
  if compare(mag, by) >= 0 then
    local rest = sub(mag, by)
    return negative and #rest > 0, rest
  end
  return not negative, sub(by, mag)
end

local i, k, k1 = 0, 0, 1
local n, d = from_int(1), from_int(1)
local a_negative, a = false, {}
local line = {}
while i < DIGITS do
  k = k + 1
  local t = mul_small(n, 2)
  mul_into(n, k)
  a_negative, a = shift(a_negative, a, t, false)
  k1 = k1 + 2
  mul_into(a, k1)
  mul_into(d, k1)
  if not a_negative and compare(a, n) >= 0 then
    local r = add(mul_small(n, 3), a)
    -- One below the estimate is never too large; the loop adds what is missing.
    local top = math.max(#r, #d)
    local digit = math.max(math.floor(leading(r, top) / leading(d, top)) - 1, 0)
    if digit > 0 then
      r = sub(r, mul_small(d, digit))
    end
    while compare(r, d) >= 0 do
      r = sub(r, d)
      digit = digit + 1
    end
    if compare(d, add(r, n)) > 0 then
      line[#line + 1] = tostring(digit)
      i = i + 1
      if i % 10 == 0 then
        print(table.concat(line) .. " :" .. i)
        line = {}
      end
      a_negative, a = shift(a_negative, a, mul_small(d, digit), true)
      mul_into(a, 10)
      mul_into(n, 10)
    end
  end
end
if #line > 0 then
  print(table.concat(line) .. " :" .. i)
end
