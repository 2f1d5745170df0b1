local n = tonumber(arg[1])
local codes = "ABACE"
local a, c, i = 0, 0, 0
while i < n do
  local k = i % 5 + 1
  local x = string.sub(codes, k, k)
  if x == "A" then a = a + 1 elseif x == "C" then c = c + 1 end
  i = i + 1
end
print(c .. " " .. a)
