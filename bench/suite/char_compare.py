import sys
def main(n):
    codes = "ABACE"
    a, c, i = 0, 0, 0
    while i < n:
        x = codes[i % 5]
        if x == "A":
            a = a + 1
        elif x == "C":
            c = c + 1
        i = i + 1
    return "%d %d" % (c, a)
print(main(int(sys.argv[1])))
