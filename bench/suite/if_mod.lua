local n = tonumber(arg[1])
local i, a, b = 0, 0, 0
while i < n do
  if i % 3 == 0 then a = a + 1; b = b + 2 end
  i = i + 1
end
print(a + b)
