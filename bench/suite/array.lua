local passes = tonumber(arg[1]) // 200
local a = {}
for k = 1, 200 do a[k] = k % 13 end
local s = 0
for p = 1, passes do
  local k = 1
  while k <= 200 do s = s + a[k]; k = k + 1 end
end
print(s)
