local n = tonumber(arg[1])
local i, c = 0, 0
while i < n do
  if i % 3 == 0 and i % 5 == 0 or not (i < n) then c = c + 1 end
  i = i + 1
end
print(c)
