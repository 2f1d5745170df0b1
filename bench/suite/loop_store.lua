local n = tonumber(arg[1])
local i, x = 0, 0
while i < n do i = i + 1; x = i end
print(x)
