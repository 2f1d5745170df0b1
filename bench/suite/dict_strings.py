import sys
def main(n):
    d = {}
    for k in range(1000):
        d["K" + str(k)] = 2 * k
    s = 0
    for i in range(n):
        s = s + d["K" + str(i % 1000)]
    return s
print(main(int(sys.argv[1])))
