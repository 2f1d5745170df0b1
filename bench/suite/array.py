import sys
def main(n):
    passes = n // 200
    a = [0] * 201
    for k in range(1, 201):
        a[k] = k % 13
    s = 0
    for p in range(passes):
        k = 1
        while k <= 200:
            s = s + a[k]
            k = k + 1
    return s
print(main(int(sys.argv[1])))
