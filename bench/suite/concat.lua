local n = tonumber(arg[1])
local s, restarts, i = "", 0, 0
while i < n do
  s = s .. "xyz"
  if #s >= 24000 then s = ""; restarts = restarts + 1 end
  i = i + 1
end
print(restarts .. " " .. #s)
