local n = tonumber(arg[1])
local s = "hello"
local x
local i = 0
while i < n do x = s; i = i + 1 end
print(x)
