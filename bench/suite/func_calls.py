import sys
def f(k):
    return 2 * k + 1
def main(n):
    i = s = 0
    while i < n:
        s = s + f(i % 100)
        i = i + 1
    return s
print(main(int(sys.argv[1])))
