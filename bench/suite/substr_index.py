import sys
def main(n):
    words = "alpha beta  gamma delta "
    text = "the delta of a gamma ray is beta and alpha"
    s = i = 0
    while i < n:
        k = i % 4 * 6
        s = s + text.find(words[k:k + 5]) + 1
        i = i + 1
    return s
print(main(int(sys.argv[1])))
