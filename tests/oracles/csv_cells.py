"""Prints a CSV file as Python's csv module reads it: one line per row, the
cells separated by the unit separator (0x1f)."""
import csv
import sys

with open(sys.argv[1], newline='', encoding='utf-8') as f:
    for row in csv.reader(f):
        print('\x1f'.join(row))
