#!/usr/bin/env python3
"""state_writers.py: which folders write each field of the program's state.

Reads the field names declared in state/state.h (and the headers it includes from state/),
finds every place in the product folders (console, match, scan, torus, state, list, screen,
input, app) where such a field is assigned (`x.F = ...`, `x.F op= ...`, `++x.F`, `x.F++`,
`x.F[...] = ...`), and prints the fields written from more than one folder, with the folders,
then the count.
"""
import os
import re
import sys

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
folders = ["console", "match", "scan", "torus", "state", "list", "screen", "input", "app"]

def state_headers():
    out = [os.path.join(root, "state", "state.h")]
    seen = set()
    i = 0
    while i < len(out):
        text = open(out[i]).read()
        for inc in re.findall(r'#include "(state/[a-z_]+\.h)"', text):
            path = os.path.join(root, inc)
            if path not in seen and path not in out:
                out.append(path)
        i += 1
    return out

fields = set()
decl = re.compile(r"\b([A-Z][A-Z0-9_]{1,})\b\s*(?:\{[^;]*\}|=[^;,]*)?\s*[;,]")
for header in state_headers():
    for line in open(header):
        code = line.split("//")[0]
        if re.match(r"\s*(#|inline constexpr|namespace|struct|class|enum|using|template)", code):
            continue
        fields.update(decl.findall(code))

write = {f: set() for f in fields}
ident = r"([A-Z][A-Z0-9_]+)"
patterns = [
    re.compile(r"\b[a-z_][a-z_0-9]*(?:\.[a-z_][a-z_0-9]*)*\." + ident + r"(?:\[[^\]]*\])*\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)"),
    re.compile(r"(?:\+\+|--)\s*[a-z_][a-z_0-9]*(?:\.[a-z_][a-z_0-9]*)*\." + ident),
    re.compile(r"\b[a-z_][a-z_0-9]*(?:\.[a-z_][a-z_0-9]*)*\." + ident + r"(?:\[[^\]]*\])*\s*(?:\+\+|--)"),
    re.compile(r"\b[a-z_][a-z_0-9]*(?:\.[a-z_][a-z_0-9]*)*\." + ident + r"(?:\[[^\]]*\])*\s*\.\s*(?:assign|push_back|emplace_back|clear|resize|append|swap|fill|insert|erase|pop_back)\s*\("),
]
for folder in folders:
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if not name.endswith((".cpp", ".h")):
                continue
            text = open(os.path.join(dirpath, name), errors="replace").read()
            text = re.sub(r"//[^\n]*", "", text)
            for p in patterns:
                for m in p.finditer(text):
                    if m.group(1) in write:
                        write[m.group(1)].add(folder)

shared = sorted((f, sorted(w)) for f, w in write.items() if len(w) > 1)
for f, w in shared:
    print(f"{f}: {', '.join(w)}")
written = sum(1 for w in write.values() if w)
print(f"{len(fields)} fields, {written} written, {len(shared)} written from more than one folder")
