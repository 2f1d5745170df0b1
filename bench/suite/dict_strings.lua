local n = tonumber(arg[1])
local d = {}
for k = 0, 999 do d["K" .. k] = 2 * k end
local s = 0
for i = 0, n - 1 do s = s + d["K" .. (i % 1000)] end
print(s)
