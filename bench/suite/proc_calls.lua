local function add(k, box) box[1] = box[1] + k end
local n = tonumber(arg[1])
local total = {0}
local i = 0
while i < n do add(i % 7, total); i = i + 1 end
print(total[1])
