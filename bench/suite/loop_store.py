import sys
def main(n):
    i = x = 0
    while i < n:
        i = i + 1
        x = i
    return x
print(main(int(sys.argv[1])))
