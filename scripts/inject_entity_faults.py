#!/usr/bin/env python3
"""Makes variants of sound IGES files, each with one fault inside one entity, and counts how many
the checker notices at the right line.

Usage: inject_entity_faults.py CHECKER OUT_DIR FILE... [--seed N]

For each file and each kind of fault, one variant: an entity fit for the fault is drawn with the
seed, the fault written into its lines (every line kept at 80 columns), and the line where the
fault shows noted. Then `CHECKER --json --no-copy --max-findings 0` reads each variant, and a
fault counts as noticed when a finding of its code stands at that line. Prints one line per
variant and the totals per kind.
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys


def read_lines(path):
    data = open(path, "rb").read().decode("latin-1")
    return re.split(r"\r\n|\n|\r", data.rstrip("\r\n"))


class Igs:
    def __init__(self, lines):
        self.lines = lines
        self.pdelim, self.rdelim = ",", ";"
        g = "".join(l[:72] for l in lines if len(l) >= 73 and l[72] == "G")
        if g.startswith("1H"):
            self.pdelim = g[2]
            rest = g[4:] if g[3] == self.pdelim else g[3:]
            if rest.startswith("1H"):
                self.rdelim = rest[2]
        self.d = [i for i, l in enumerate(lines) if len(l) >= 73 and l[72] == "D"]
        self.entries = []  # (index of 1st D line, type, form, first P index, P indices)
        pindex = {}
        for i, l in enumerate(lines):
            if len(l) >= 80 and l[72] == "P":
                pindex[int(l[73:80])] = i
        for k in range(0, len(self.d) - 1, 2):
            a, b = lines[self.d[k]], lines[self.d[k + 1]]
            field = lambda text: int(text.strip() or 0)
            typ, ptr = field(a[0:8]), field(a[8:16])
            cnt, form = field(b[24:32]), field(b[32:40])
            ps = [pindex[n] for n in range(ptr, ptr + cnt) if n in pindex]
            self.entries.append((self.d[k], typ, form, int(a[73:80]), ps))

    def params(self, entry):
        """The parameters of an entry: (line index, start column 0-based, text) of each, split
        naively (strings skipped by their count)."""
        out = []
        for li in entry[4]:
            text = self.lines[li][:64]
            col = 0
            while col < 64:
                end = col
                while end < 64 and text[end] not in (self.pdelim, self.rdelim):
                    m = re.match(r" *(\d+)H", text[end:])
                    if m and end == col:
                        end += m.end() + int(m.group(1))
                        continue
                    end += 1
                if end >= 64:
                    break
                out.append((li, col, text[col:end]))
                if text[end] == self.rdelim:
                    return out
                col = end + 1
        return out


def replace_in_line(line, start, old, new):
    data = line[:64]
    body = data[:start] + new + data[start + len(old):]
    if len(body.rstrip()) > 64:
        return None
    return body.ljust(64)[:64] + line[64:]


def make(kind, igs, rng):
    """One variant: (lines, code, line number) or None when the file has no entity fit."""
    lines = list(igs.lines)
    entries = igs.entries
    numbers = [e[3] for e in entries]
    by_type = lambda types: [e for e in entries if e[1] in types and e[4]]

    def param_fault(types, pick, new_text, code):
        cands = by_type(types)
        rng.shuffle(cands)
        for e in cands:
            ps = igs.params(e)
            idx = pick(e, ps)
            if idx is None or idx >= len(ps):
                continue
            li, col, text = ps[idx]
            stripped = text.strip()
            start = col + text.index(stripped) if stripped else col
            new = replace_in_line(lines[li], start, stripped, new_text(stripped))
            if new is None:
                continue
            lines[li] = new
            return lines, code, li + 1
        return None

    reals = (100, 110, 124, 126, 128, 116)
    if kind == "three-points":
        return param_fault(reals, lambda e, ps: rng.randrange(1, len(ps)), lambda t: "1.2.3", "parameter-syntax")
    if kind == "exponent-without-digits":
        return param_fault(reals, lambda e, ps: rng.randrange(1, len(ps)), lambda t: "1E", "parameter-syntax")
    if kind == "letter-o":
        return param_fault(reals, lambda e, ps: next((i for i in range(1, len(ps)) if "0" in ps[i][2]), None),
                           lambda t: t.replace("0", "O", 1), "parameter-syntax")
    if kind == "pointer-even":
        return param_fault((102,), lambda e, ps: 2, lambda t: str(int(t) + 1), "parameter-pointer")
    if kind == "pointer-past-end":
        return param_fault((102, 144, 142), lambda e, ps: 2 if e[1] != 144 else 1,
                           lambda t: str(max(numbers) + 2), "parameter-pointer")
    if kind == "real-for-pointer":
        return param_fault((102, 144), lambda e, ps: 2 if e[1] != 144 else 1, lambda t: t + ".",
                           "parameter-kind")
    if kind == "real-for-count":
        return param_fault((126, 128, 102), lambda e, ps: 1, lambda t: t + ".", "parameter-kind")
    if kind == "knot-decreasing":
        def pick(e, ps):
            k, m = int(ps[1][2]), int(ps[2][2])
            return 7 + k + m  # the last knot
        return param_fault((126,), pick, lambda t: "-1.", "spline-values")
    if kind == "record-delimiter-removed":
        cands = [e for e in entries if e[4] and e[1] != 0]
        rng.shuffle(cands)
        for e in cands:
            last = e[4][-1]
            pos = lines[last][:64].rfind(igs.rdelim)
            if pos < 0:
                continue
            lines[last] = lines[last][:pos] + " " + lines[last][pos + 1:]
            return lines, "parameter-unterminated", last + 1
        return None
    if kind == "parameter-left-out":
        # The last parameter of the type's own (the pointer groups after it are optional).
        last = {100: 7, 110: 6, 124: 12}
        cands = by_type(tuple(last))
        rng.shuffle(cands)
        for e in cands:
            ps = igs.params(e)
            if len(ps) <= last[e[1]]:
                continue
            li, col, text = ps[last[e[1]]]
            if col == 0:
                continue
            line = lines[li]
            new = line[:col - 1] + line[col + len(text):64]
            lines[li] = new.ljust(64)[:64] + line[64:]
            return lines, "parameter-count", e[4][0] + 1
        return None
    if kind == "matrix-field-names-other":
        cands = [e for e in entries if e[1] not in (124, 0)]
        targets = [e for e in entries if e[1] != 124]
        if not cands or not targets:
            return None
        e, t = rng.choice(cands), rng.choice(targets)
        li = e[0]
        lines[li] = lines[li][:48] + str(t[3]).rjust(8) + lines[li][56:]
        return lines, "directory-field", li + 1
    if kind == "font-field-names-missing":
        cands = [e for e in entries if e[1] != 0]
        e = rng.choice(cands)
        li = e[0]
        lines[li] = lines[li][:24] + str(-(max(numbers) + 2)).rjust(8) + lines[li][32:]
        return lines, "directory-field", li + 1
    if kind == "form-missing":
        cands = by_type((100, 110, 116, 126, 128, 124, 102, 142, 144))
        e = rng.choice(cands) if cands else None
        if not e:
            return None
        li = e[0] + 1
        lines[li] = lines[li][:32] + "      77" + lines[li][40:]
        return lines, "form-number", li + 1
    if kind == "data-in-column-65":
        cands = [e for e in entries if e[4]]
        e = rng.choice(cands)
        li = rng.choice(e[4])
        lines[li] = lines[li][:64] + "7" + lines[li][65:]
        return lines, "parameter-column", li + 1
    raise ValueError(kind)


KINDS = ["three-points", "exponent-without-digits", "letter-o", "record-delimiter-removed",
         "pointer-even", "pointer-past-end", "real-for-pointer", "real-for-count",
         "matrix-field-names-other", "font-field-names-missing", "form-missing",
         "parameter-left-out", "knot-decreasing", "data-in-column-65"]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("checker")
    parser.add_argument("out")
    parser.add_argument("files", nargs="+")
    parser.add_argument("--seed", type=int, default=26)
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    rng = random.Random(args.seed)
    made = []
    for path in args.files:
        igs = Igs(read_lines(path))
        stem = os.path.splitext(os.path.basename(path))[0]
        for kind in KINDS:
            variant = make(kind, igs, rng)
            if variant is None:
                continue
            lines, code, line = variant
            assert all(len(l) == 80 for l in lines if len(l) >= 73 and l[72] in "DP"), (stem, kind)
            name = os.path.join(args.out, f"{stem}__{kind}.igs")
            with open(name, "wb") as f:
                f.write(("\r\n".join(lines) + "\r\n").encode("latin-1"))
            made.append((name, kind, code, line))
    totals = {}
    for name, kind, code, line in made:
        out = subprocess.run([args.checker, "--json", "--no-copy", "--max-findings", "0", name],
                             capture_output=True, text=True).stdout
        record = json.loads(out.splitlines()[0])
        findings = record.get("findings") or []
        at_line = any(f["code"] == code and f["line"] == line for f in findings)
        elsewhere = [f"{f['code']}@{f['line']}" for f in findings if f["code"] == code and f["line"] != line]
        seen, total = totals.get(kind, (0, 0))
        totals[kind] = (seen + at_line, total + 1)
        print(f"{os.path.basename(name)}: {code} at line {line}: {'noticed' if at_line else 'MISSED'}"
              + (f" (also {' '.join(elsewhere[:3])})" if elsewhere else ""))
    seen = sum(s for s, _ in totals.values())
    total = sum(t for _, t in totals.values())
    for kind, (s, t) in totals.items():
        print(f"{kind}: {s}/{t}")
    print(f"all: {seen}/{total} noticed at the right line")


if __name__ == "__main__":
    sys.exit(main())
