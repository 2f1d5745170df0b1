import sys
def main(n):
    i = c = s = 0
    x = None
    while i < n:
        if x is None:
            c = c + 1
            x = i
        else:
            x = None
        s = s - -(i % 7)
        i = i + 1
    return c + s
print(main(int(sys.argv[1])))
