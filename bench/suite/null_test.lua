local n = tonumber(arg[1])
local i, c, s, x = 0, 0, 0, nil
while i < n do
  if x == nil then c = c + 1; x = i else x = nil end
  s = s - -(i % 7)
  i = i + 1
end
print(c + s)
