local function f(k) return 2 * k + 1 end
local n = tonumber(arg[1])
local i, s = 0, 0
while i < n do s = s + f(i % 100); i = i + 1 end
print(s)
