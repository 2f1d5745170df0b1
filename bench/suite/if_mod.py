import sys
def main(n):
    i = a = b = 0
    while i < n:
        if i % 3 == 0:
            a = a + 1
            b = b + 2
        i = i + 1
    return a + b
print(main(int(sys.argv[1])))
