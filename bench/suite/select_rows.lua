-- arg[1]: the SQLite file of the server database; the rows are BENCH.NUMBERS.
local driver = require("luasql.sqlite3")
local env = driver.sqlite3()
local con = env:connect(arg[1])
local cur = con:execute('SELECT ID, VAL FROM "BENCH.NUMBERS"')
local s = 0
local id, val = cur:fetch()
while id do s = s + val; id, val = cur:fetch() end
cur:close(); con:close(); env:close()
print(s)
