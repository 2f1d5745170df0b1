import sys
def main(n):
    s = "hello"
    x = None
    i = 0
    while i < n:
        x = s
        i = i + 1
    return x
print(main(int(sys.argv[1])))
