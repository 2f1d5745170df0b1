-- Lua has no decimal type: binary floating point, shown with two decimals.
local n = tonumber(arg[1])
local price, sum, i = 1.23, 0.0, 0
while i < n do
  local qty = i % 7 + 1
  sum = sum + price * qty
  price = price + 0.01
  i = i + 1
end
print(string.format("%.2f", sum))
