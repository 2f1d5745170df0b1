import sys
def fib(n):
    if n < 2:
        return n
    return fib(n - 1) + fib(n - 2)
def main(n):
    i = s = 0
    while i < n:
        s = s + fib(18)
        i = i + 1
    return s
print(main(int(sys.argv[1])))
