import sys
def main(n):
    i = s = 0
    while i < n:
        s = s + i
        i = i + 1
    return s
print(main(int(sys.argv[1])))
