-- The sieve of Eratosthenes over a map with number keys: every multiple of a
-- prime is crossed out in the map, and the numbers left out of it are primes.
local LIMIT = 3000000

local crossed = {}
local count, largest = 0, 0
for n = 2, LIMIT - 1 do
  if not crossed[n] then
    count = count + 1
    largest = n
    for m = n * n, LIMIT - 1, n do
      crossed[m] = true
    end
  end
end
print(string.format("%d primes below %d, the largest %d", count, LIMIT, largest))
