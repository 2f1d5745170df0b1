import sys
def add(k, box):
    box[0] = box[0] + k
def main(n):
    total = [0]
    i = 0
    while i < n:
        add(i % 7, total)
        i = i + 1
    return total[0]
print(main(int(sys.argv[1])))
