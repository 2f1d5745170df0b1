local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
local n = tonumber(arg[1])
local i, s = 0, 0
while i < n do s = s + fib(18); i = i + 1 end
print(s)
