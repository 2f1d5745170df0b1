local n = tonumber(arg[1])
local d = {}
for k = 0, 9999 do d[k] = 2 * k end
local s = 0
for k = 0, n - 1 do s = s + d[k % 10000] end
print(s)
