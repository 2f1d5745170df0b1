import sys
def main(n):
    s, restarts, i = "", 0, 0
    while i < n:
        s = s + "xyz"
        if len(s) >= 24000:
            s = ""
            restarts = restarts + 1
        i = i + 1
    return "%d %d" % (restarts, len(s))
print(main(int(sys.argv[1])))
