import sys
def main(n):
    d = {}
    for k in range(10000):
        d[k] = 2 * k
    s = 0
    for k in range(n):
        s = s + d[k % 10000]
    return s
print(main(int(sys.argv[1])))
