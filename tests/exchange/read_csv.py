"""Reads a CSV file with Python's csv module and prints its rows as JSON."""
import csv
import json
import sys

with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:
    rows = list(csv.reader(f))
with open(sys.argv[1], 'rb') as f:
    bom = f.read(3) == b'\xef\xbb\xbf'
print(json.dumps({'bom': bom, 'rows': rows}, ensure_ascii=False))
