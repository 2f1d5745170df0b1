import sys
def main(n):
    i = 0
    while i < n:
        i = i + 1
    return i
print(main(int(sys.argv[1])))
