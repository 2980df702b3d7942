"""Splits of a multi-label data set written from their published description,
as an independent check of mlsplit: iterative stratification (labels served
rarest first among the instances not yet placed, each instance to the part
that most lacks the label, then instances, then a drawn part; instances
without labels counted as holders of a label of their own, after the real
labels) and a uniform shuffle cut into
parts. The draws come from the C library's random() seeded as the toolkit
seeds it, so the same seed must give the same files.

usage: split_oracle.py (iterative|random) SEED (-folds K | -test P) NAME DATA...
Writes the files mlsplit would write.
"""
import ctypes
import math
import sys

libc = ctypes.CDLL('libc.so.6')
libc.random.restype = ctypes.c_long
state = ctypes.create_string_buffer(256)


def seed_generator(seed):
    libc.srandom(ctypes.c_uint(seed))
    libc.srand(ctypes.c_uint(seed))
    for i in range(256):
        state[i] = bytes([libc.random() & 0xff])
    libc.initstate(ctypes.c_uint(seed), state, ctypes.c_size_t(256))
    libc.setstate(state)


def draw_index(n):
    return int((libc.random() - 1) / 2147483647.0 * n)


def draw_among(candidates):
    return candidates[0] if len(candidates) == 1 else candidates[draw_index(len(candidates))]


def iterative(Y, L, shares):
    Y = [y if y else [L] for y in Y]
    L += 1
    n, k = len(Y), len(shares)
    count = [sum(l in y for y in Y) for l in range(L)]
    wanted = [[count[l] * r for l in range(L)] for r in shares]
    size_wanted = [n * r for r in shares]
    part = [None] * n

    def place(i, label):
        def key(j):
            return (wanted[j][label], size_wanted[j])
        best = max(key(j) for j in range(k))
        j = draw_among([j for j in range(k) if key(j) == best])
        part[i] = j
        size_wanted[j] -= 1
        for l in Y[i]:
            wanted[j][l] -= 1

    while True:
        left = [sum(1 for i in range(n) if part[i] is None and l in Y[i]) for l in range(L)]
        if max(left, default=0) == 0:
            break
        fewest = min(c for c in left if c > 0)
        label = draw_among([l for l in range(L) if left[l] == fewest])
        for i in range(n):
            if part[i] is None and label in Y[i]:
                place(i, label)
    return part


def random_split(n, shares):
    order = list(range(n))
    for i in range(n - 1, 0, -1):
        j = draw_index(i + 1)
        order[i], order[j] = order[j], order[i]
    part, start, cumulative = [0] * n, 0, 0.0
    for j, r in enumerate(shares):
        cumulative += r
        end = n if j == len(shares) - 1 else math.floor(n * cumulative + 0.5)
        for p in range(start, end):
            part[order[p]] = j
        start = end
    return part


def read(paths):
    lines, Y = [], []
    for path in paths:
        text = open(path).read().split('\n')
        sparse = 'SPARSE' in text[0].upper()
        n, d, L = (int(text[i].split()[-1]) for i in (1, 2, 3))
        for line in text[4:4 + n]:
            flags = line.split('[')[1].split(']')[0].replace(',', ' ').split()
            Y.append([l for l, f in enumerate(flags) if int(f, 0) != 0])
            lines.append(line)
    return sparse, d, L, lines, Y


def write(path, sparse, d, L, lines):
    with open(path, 'w') as f:
        f.write('[MULTILABEL, %s]\n$ %d\n$ %d\n$ %d\n' % ('SPARSE' if sparse else 'DENSE',
                                                        len(lines), d, L))
        f.writelines(line + '\n' for line in lines)


def main():
    method, seed, option, value, name = sys.argv[1:6]
    sparse, d, L, lines, Y = read(sys.argv[6:])
    folds = option == '-folds'
    shares = [1.0 / int(value)] * int(value) if folds else [1 - float(value), float(value)]
    seed_generator(int(seed))
    part = iterative(Y, L, shares) if method == 'iterative' else random_split(len(Y), shares)
    for j in range(len(shares) if folds else 1):
        tested = j if folds else 1
        base = '%s-%d' % (name, j + 1) if folds else name
        write(base + '.train', sparse, d, L, [x for x, p in zip(lines, part) if p != tested])
        write(base + '.gen', sparse, d, L, [x for x, p in zip(lines, part) if p == tested])


main()
