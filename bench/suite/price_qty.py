import sys
from decimal import Decimal, getcontext
getcontext().prec = 18
def main(n):
    price, total, step = Decimal("1.23"), Decimal(0), Decimal("0.01")
    i = 0
    while i < n:
        qty = i % 7 + 1
        total = total + price * qty
        price = price + step
        i = i + 1
    return total
print(main(int(sys.argv[1])))
