# sys.argv[1]: the SQLite file of the server database; the rows are BENCH.NUMBERS.
import sqlite3, sys
def main(path):
    con = sqlite3.connect(path)
    s = 0
    for row in con.execute('SELECT ID, VAL FROM "BENCH.NUMBERS"'):
        s = s + row[1]
    con.close()
    return s
print(main(sys.argv[1]))
