local n = tonumber(arg[1])
local words = "alpha beta  gamma delta "
local text = "the delta of a gamma ray is beta and alpha"
local s, i = 0, 0
while i < n do
  local k = i % 4 * 6
  s = s + string.find(text, string.sub(words, k + 1, k + 5), 1, true)
  i = i + 1
end
print(s)
