import sys
def main(n):
    i = c = 0
    while i < n:
        if i % 3 == 0 and i % 5 == 0 or not i < n:
            c = c + 1
        i = i + 1
    return c
print(main(int(sys.argv[1])))
