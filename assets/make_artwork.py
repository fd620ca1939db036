#!/usr/bin/env python3
"""Writes the program's artwork (the SVG files beside this script).

The pictures are drawn with plain SVG Tiny shapes and gradients only, so that
QSvgRenderer shows them exactly as designed. The stone texture and the rune
glyphs come from a fixed random start: running the script again gives the same
files byte for byte.

    python3 assets/make_artwork.py
"""

import math
import os
import random

HERE = os.path.dirname(os.path.abspath(__file__))

GOLD_LIGHT = "#f3dc98"
GOLD = "#c9a052"
GOLD_DARK = "#6f4f1e"
DIM_GOLD = "#8a6a32"
OUTLINE = "#140b04"


def num(v):
    """A short decimal for coordinates."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def pts(points):
    return " ".join(f"{num(x)},{num(y)}" for x, y in points)


def svg(width, height, body):
    return (
        f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
        f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">\n'
        + body
        + "</svg>\n"
    )


def write(name, text):
    with open(os.path.join(HERE, name), "w", encoding="ascii", newline="\n") as f:
        f.write(text)
    print(f"{name}: {len(text.encode('ascii'))} bytes")


# ---------------------------------------------------------------- lettering

# Chiselled capitals on a grid 10 units high (y grows downwards). Each glyph is
# its advance width and a list of stroke paths (SVG path data in grid units).
GLYPHS = {
    "T": (6.4, ["M0,0.4 L3.2,0 L6.4,0.4", "M3.2,0 V10", "M2,10 H4.4"]),
    "A": (6.6, ["M0,10 L3.3,0 L6.6,10", "M1.45,6.4 H5.15", "M-0.6,10 H1", "M5.6,10 H7.2"]),
    "N": (5.6, ["M0,10 V0 L5.6,10 V0", "M-0.8,10 H1", "M4.6,0 H6.4"]),
    "D": (5.6, ["M0,0 H3.4 L5.6,2.6 V7.4 L3.4,10 H0 Z"]),
    "R": (5.8, ["M0,10 V0 H3.6 L5.6,1.9 V3.7 L3.6,5.4 H0", "M2.9,5.4 L5.8,10", "M-0.8,10 H1"]),
    "I": (1.8, ["M0.9,0 V10", "M-0.2,0 H2", "M-0.2,10 H2"]),
    "V": (6.6, ["M0,0 L3.3,10 L6.6,0", "M-0.8,0 H1", "M5.6,0 H7.4"]),
    "E": (5.0, ["M5,0 H0 V10 H5", "M0,5 H3.6", "M5,0 V1.2", "M5,10 V8.8"]),
    "L": (5.0, ["M0,0 V10 H5", "M-0.8,0 H1", "M5,10 V8.8"]),
}


def scale_path(d, sx, ox, oy):
    """Scales grid path data (absolute M/L/H/V/Z only) into pixels."""
    out = []
    token = ""
    cmd = ""
    parts = []
    for ch in d:
        if ch.isalpha():
            if token:
                parts.append(token)
            token = ""
            parts.append(ch)
        elif ch in " ,":
            if token:
                parts.append(token)
            token = ""
        else:
            token += ch
    if token:
        parts.append(token)
    i = 0
    while i < len(parts):
        p = parts[i]
        if p.isalpha():
            cmd = p
            out.append(cmd)
            i += 1
            if cmd == "Z":
                continue
        if cmd in "ML":
            x, y = float(parts[i]), float(parts[i + 1])
            out.append(f"{num(ox + x * sx)},{num(oy + y * sx)}")
            i += 2
        elif cmd == "H":
            out.append(num(ox + float(parts[i]) * sx))
            i += 1
        elif cmd == "V":
            out.append(num(oy + float(parts[i]) * sx))
            i += 1
        else:
            i += 1
    return " ".join(out).replace(" Z", "Z")


def word_paths(text, cap_height, gap, x0, baseline):
    """Path data for the word and its width in pixels."""
    u = cap_height / 10.0
    x = x0
    ds = []
    for i, ch in enumerate(text):
        w, strokes = GLYPHS[ch]
        for s in strokes:
            ds.append(scale_path(s, u, x, baseline - cap_height))
        x += w * u + (gap * u if i + 1 < len(text) else 0)
    return " ".join(ds), x - x0


def lettering(text, cap_height, gap, centre_x, baseline, stroke, grad_id):
    _, width = word_paths(text, cap_height, gap, 0, baseline)
    d, _ = word_paths(text, cap_height, gap, centre_x - width / 2, baseline)
    common = 'fill="none" stroke-linejoin="miter" stroke-miterlimit="3" stroke-linecap="square"'
    return (
        f'<path d="{d}" {common} stroke="#000" stroke-opacity="0.55" '
        f'stroke-width="{num(stroke + 2.6)}" transform="translate(1,1.2)"/>\n'
        f'<path d="{d}" {common} stroke="{OUTLINE}" stroke-width="{num(stroke + 2.4)}"/>\n'
        f'<path d="{d}" {common} stroke="url(#{grad_id})" stroke-width="{num(stroke)}"/>\n'
    )


# ------------------------------------------------------------------ emblem


def gate_arch(cx, top, bottom, half_width):
    """Outline of a pointed (lancet) arch with straight jambs: the gate of the emblem.

    Each side of the point is an arc centred on the far side of the axis, at
    the springing line; the apex lands at about `top`.
    """
    spring = top + (bottom - top) * 0.45
    r = half_width * 1.6
    ccx = cx + half_width - r  # centre of the left arc
    apex_dy = math.sqrt(r * r - (r - half_width) ** 2)
    left = [(cx - half_width, bottom)]
    for k in range(11):
        dy = apex_dy * k / 10.0
        x = ccx + math.sqrt(max(r * r - dy * dy, 0.0))
        left.append((2 * cx - x, spring - dy))
    right = [(2 * cx - x, y) for x, y in reversed(left)]
    return left + right[1:], spring - apex_dy


def emblem(cx, cy, size, ids, spread=42):
    """The gate emblem: crossed blades behind a lancet gate with an ember inside.

    size is the emblem's height in pixels; the picture is centred on (cx, cy).
    """
    s = size / 66.0
    out = []
    top = cy - 28 * s
    bottom = cy + 22 * s

    # Crossed blades behind the gate, points upwards: the points show above
    # the shoulders of the arch, the hilts below its sides.
    for sign in (-1, 1):
        ang = math.radians(spread) * sign
        ca, sa = math.cos(ang), math.sin(ang)

        def rot(x, y):
            return (cx + (x * ca - y * sa) * s, cy + (x * sa + y * ca) * s)

        blade = [(0, -44), (2.8, -37), (2.8, 27), (-2.8, 27), (-2.8, -37)]
        guard = [(-7.5, 27), (7.5, 27), (8.5, 30.5), (-8.5, 30.5)]
        grip = [(-1.6, 30.5), (1.6, 30.5), (1.6, 37), (-1.6, 37)]
        out.append(
            f'<polygon points="{pts([rot(*p) for p in blade])}" fill="url(#{ids["steel"]})" '
            f'stroke="{OUTLINE}" stroke-width="{num(max(0.9, 1.1 * s))}"/>\n'
        )
        fuller = [rot(0, -35), rot(0, 25)]
        out.append(
            f'<polyline points="{pts(fuller)}" fill="none" stroke="#3a342c" '
            f'stroke-width="{num(0.9 * s)}"/>\n'
        )
        out.append(
            f'<polygon points="{pts([rot(*p) for p in grip])}" fill="#4a3018" '
            f'stroke="{OUTLINE}" stroke-width="{num(max(0.8, 0.9 * s))}"/>\n'
        )
        out.append(
            f'<polygon points="{pts([rot(*p) for p in guard])}" fill="url(#{ids["gold"]})" '
            f'stroke="{OUTLINE}" stroke-width="{num(max(0.8, 1.0 * s))}"/>\n'
        )
        pommel = rot(0, 39.5)
        out.append(
            f'<circle cx="{num(pommel[0])}" cy="{num(pommel[1])}" r="{num(3 * s)}" '
            f'fill="url(#{ids["gold"]})" stroke="{OUTLINE}" stroke-width="{num(max(0.8, 0.9 * s))}"/>\n'
        )

    # The gate: a stone lancet arch with a glowing doorway.
    outer, _ = gate_arch(cx, top, bottom, 14.5 * s)
    inner, inner_apex = gate_arch(cx, top + 6.5 * s, bottom, 8.2 * s)
    out.append(
        f'<polygon points="{pts(outer)}" fill="url(#{ids["gold"]})" '
        f'stroke="{OUTLINE}" stroke-width="{num(max(1.0, 1.6 * s))}"/>\n'
    )
    out.append(
        f'<polygon points="{pts(inner)}" fill="url(#{ids["ember"]})" '
        f'stroke="{OUTLINE}" stroke-width="{num(max(0.9, 1.2 * s))}"/>\n'
    )
    # Portcullis bars across the doorway.
    bars = []
    for bx in (-4.2, 0, 4.2):
        x = cx + bx * s
        y0 = inner_apex + (3.5 if bx == 0 else 8.5) * s
        bars.append(f"M{num(x)},{num(y0)} V{num(bottom - 0.5 * s)}")
    for by in (0.0, 12.0):
        y = cy + by * s - 8 * s
        bars.append(f"M{num(cx - 7.6 * s)},{num(y)} H{num(cx + 7.6 * s)}")
    out.append(
        f'<path d="{" ".join(bars)}" fill="none" stroke="{OUTLINE}" '
        f'stroke-width="{num(max(0.8, 1.3 * s))}" stroke-opacity="0.8"/>\n'
    )
    # Keystone and threshold.
    ks = [(cx - 3 * s, top - 1.7 * s), (cx + 3 * s, top - 1.7 * s), (cx + 2 * s, top + 4.3 * s), (cx - 2 * s, top + 4.3 * s)]
    out.append(
        f'<polygon points="{pts(ks)}" fill="url(#{ids["gold"]})" '
        f'stroke="{OUTLINE}" stroke-width="{num(max(0.8, 1.0 * s))}"/>\n'
    )
    step = [(cx - 16.5 * s, bottom), (cx + 16.5 * s, bottom), (cx + 15 * s, bottom + 3.5 * s), (cx - 15 * s, bottom + 3.5 * s)]
    out.append(
        f'<polygon points="{pts(step)}" fill="url(#{ids["gold"]})" '
        f'stroke="{OUTLINE}" stroke-width="{num(max(1.0, 1.3 * s))}"/>\n'
    )
    return "".join(out)


def emblem_defs(prefix, y0, y1):
    ids = {k: f"{prefix}{k}" for k in ("gold", "steel", "ember")}
    defs = (
        f'<linearGradient id="{ids["gold"]}" gradientUnits="userSpaceOnUse" x1="0" y1="{num(y0)}" x2="0" y2="{num(y1)}">'
        f'<stop offset="0" stop-color="{GOLD_LIGHT}"/><stop offset="0.5" stop-color="{GOLD}"/>'
        f'<stop offset="1" stop-color="#8c682a"/></linearGradient>\n'
        f'<linearGradient id="{ids["steel"]}" gradientUnits="userSpaceOnUse" x1="0" y1="{num(y0)}" x2="0" y2="{num(y1)}">'
        f'<stop offset="0" stop-color="#c9c4b8"/><stop offset="0.6" stop-color="#857d70"/>'
        f'<stop offset="1" stop-color="#4a443c"/></linearGradient>\n'
        f'<radialGradient id="{ids["ember"]}" gradientUnits="objectBoundingBox" cx="0.5" cy="0.78" r="0.7" fx="0.5" fy="0.85">'
        f'<stop offset="0" stop-color="#ffe08a"/><stop offset="0.35" stop-color="#f5861f"/>'
        f'<stop offset="0.75" stop-color="#a0280a"/><stop offset="1" stop-color="#2a0804"/></radialGradient>\n'
    )
    return ids, defs


# ---------------------------------------------------------------- the files


def make_icon():
    ids, defs = emblem_defs("e", 4, 60)
    body = "<defs>\n" + defs
    body += (
        '<radialGradient id="disc" gradientUnits="userSpaceOnUse" cx="32" cy="28" r="32">'
        '<stop offset="0" stop-color="#3a2a1c"/><stop offset="0.7" stop-color="#1a120c"/>'
        '<stop offset="1" stop-color="#080504"/></radialGradient>\n'
        '<linearGradient id="ring" gradientUnits="userSpaceOnUse" x1="0" y1="2" x2="0" y2="62">'
        f'<stop offset="0" stop-color="{GOLD_LIGHT}"/><stop offset="0.5" stop-color="{GOLD}"/>'
        f'<stop offset="1" stop-color="{GOLD_DARK}"/></linearGradient>\n'
        "</defs>\n"
    )
    body += '<circle cx="32" cy="32" r="30.5" fill="url(#disc)" stroke="url(#ring)" stroke-width="3"/>\n'
    body += f'<circle cx="32" cy="32" r="28.2" fill="none" stroke="{OUTLINE}" stroke-width="1"/>\n'
    body += emblem(32, 31.5, 52, ids)
    write("icon.svg", svg(64, 64, body))


def make_logo():
    ids, defs = emblem_defs("e", 2, 46)
    body = "<defs>\n" + defs
    body += (
        '<linearGradient id="word" gradientUnits="userSpaceOnUse" x1="0" y1="17.5" x2="0" y2="33">'
        f'<stop offset="0" stop-color="{GOLD_LIGHT}"/><stop offset="0.45" stop-color="#d8b05e"/>'
        f'<stop offset="1" stop-color="#8a6428"/></linearGradient>\n'
        '<radialGradient id="halo" gradientUnits="userSpaceOnUse" cx="62.5" cy="24" r="24">'
        '<stop offset="0" stop-color="#ff7a24" stop-opacity="0.3"/>'
        '<stop offset="1" stop-color="#ff7a24" stop-opacity="0"/></radialGradient>\n'
        '<linearGradient id="rule" gradientUnits="userSpaceOnUse" x1="2" y1="0" x2="123" y2="0">'
        f'<stop offset="0" stop-color="{GOLD}" stop-opacity="0"/>'
        f'<stop offset="0.5" stop-color="{GOLD}"/>'
        f'<stop offset="1" stop-color="{GOLD}" stop-opacity="0"/></linearGradient>\n'
        '<linearGradient id="veil" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="125" y2="0">'
        '<stop offset="0" stop-color="#0c0704" stop-opacity="0"/>'
        '<stop offset="0.15" stop-color="#0c0704" stop-opacity="0.5"/>'
        '<stop offset="0.85" stop-color="#0c0704" stop-opacity="0.5"/>'
        '<stop offset="1" stop-color="#0c0704" stop-opacity="0"/></linearGradient>\n'
        "</defs>\n"
    )
    body += '<rect width="125" height="47" fill="url(#halo)"/>\n'
    body += emblem(62.5, 24, 50, ids, spread=52)
    # A dark veil across the middle of the emblem keeps the word legible.
    body += '<rect x="0" y="15.5" width="125" height="19" fill="url(#veil)"/>\n'
    body += '<path d="M1,15 H124 M1,35 H124" stroke="url(#rule)" stroke-width="1"/>\n'
    body += lettering("TANDRIVEL", 14.5, 1.9, 62.5, 32.3, 2.3, "word")
    write("logo.svg", svg(125, 47, body))


def make_plate(name, width, height=26):
    w, h = width, height
    cap = 17  # width of the iron end caps
    body = "<defs>\n"
    body += (
        '<linearGradient id="bronze" gradientUnits="userSpaceOnUse" x1="0" y1="2" x2="0" y2="24">'
        '<stop offset="0" stop-color="#f2dca4"/><stop offset="0.18" stop-color="#e2c27e"/>'
        '<stop offset="0.55" stop-color="#cfaa66"/><stop offset="0.85" stop-color="#a98242"/>'
        '<stop offset="1" stop-color="#7a5a28"/></linearGradient>\n'
        f'<linearGradient id="ends" gradientUnits="userSpaceOnUse" x1="{cap}" y1="0" x2="{w - cap}" y2="0">'
        '<stop offset="0" stop-color="#2a1a08" stop-opacity="0.55"/>'
        '<stop offset="0.28" stop-color="#2a1a08" stop-opacity="0"/>'
        '<stop offset="0.72" stop-color="#2a1a08" stop-opacity="0"/>'
        '<stop offset="1" stop-color="#2a1a08" stop-opacity="0.55"/></linearGradient>\n'
        '<linearGradient id="iron" gradientUnits="userSpaceOnUse" x1="0" y1="1" x2="0" y2="25">'
        '<stop offset="0" stop-color="#5a5148"/><stop offset="0.45" stop-color="#2e2822"/>'
        '<stop offset="1" stop-color="#141110"/></linearGradient>\n'
        '<radialGradient id="rivet" gradientUnits="objectBoundingBox" cx="0.5" cy="0.5" r="0.5" fx="0.35" fy="0.3">'
        f'<stop offset="0" stop-color="{GOLD_LIGHT}"/><stop offset="0.55" stop-color="#9a7434"/>'
        '<stop offset="1" stop-color="#3a2610"/></radialGradient>\n'
        "</defs>\n"
    )
    c = 4  # corner chamfer
    rim = [(c, 0), (w - c, 0), (w, c), (w, h - c), (w - c, h), (c, h), (0, h - c), (0, c)]
    body += f'<polygon points="{pts(rim)}" fill="#120b05"/>\n'
    i = 1.5
    face = [(i + c - 1, i), (w - i - c + 1, i), (w - i, i + c - 1), (w - i, h - i - c + 1),
            (w - i - c + 1, h - i), (i + c - 1, h - i), (i, h - i - c + 1), (i, i + c - 1)]
    body += f'<polygon points="{pts(face)}" fill="url(#bronze)"/>\n'
    body += f'<rect x="{cap}" y="1.5" width="{w - 2 * cap}" height="{h - 3}" fill="url(#ends)"/>\n'
    # Bevel: a bright upper edge and a dark lower edge on the bronze face.
    body += (
        f'<path d="M{cap},2.5 H{w - cap}" stroke="#fff4d0" stroke-opacity="0.75" stroke-width="1"/>\n'
        f'<path d="M{cap},{h - 2.5} H{w - cap}" stroke="#4a3214" stroke-opacity="0.8" stroke-width="1"/>\n'
    )
    # Engraved lines along the top and bottom, clear of the caption's ends.
    body += (
        f'<path d="M{cap + 5},5.5 H{w - cap - 5} M{cap + 5},{h - 5.5} H{w - cap - 5}" '
        'stroke="#5a3e18" stroke-opacity="0.4" stroke-width="1"/>\n'
        f'<path d="M{cap + 5},6.5 H{w - cap - 5} M{cap + 5},{h - 4.5} H{w - cap - 5}" '
        'stroke="#fff0c8" stroke-opacity="0.3" stroke-width="1"/>\n'
    )
    # Iron end caps, pointed towards the centre, each with a rivet.
    for side in (0, 1):
        def fx(x):
            return x if side == 0 else w - x
        shape = [(1.5, 4.5), (4.5, 1.5), (cap - 3, 1.5), (cap + 2.5, h / 2), (cap - 3, h - 1.5),
                 (4.5, h - 1.5), (1.5, h - 4.5)]
        shape = [(fx(x), y) for x, y in shape]
        body += f'<polygon points="{pts(shape)}" fill="url(#iron)" stroke="{OUTLINE}" stroke-width="1"/>\n'
        hi = [(fx(2.5), 5), (fx(5), 2.5), (fx(cap - 3.5), 2.5)]
        body += f'<polyline points="{pts(hi)}" fill="none" stroke="#8a7f70" stroke-opacity="0.7" stroke-width="0.8"/>\n'
        body += (
            f'<circle cx="{num(fx(8.5))}" cy="{h / 2}" r="3.3" fill="url(#rivet)" '
            f'stroke="{OUTLINE}" stroke-width="0.8"/>\n'
        )
        # A small diamond stud just inside the cap.
        dx = fx(cap + 4.5)
        dia = [(dx, h / 2 - 2.6), (dx + 2, h / 2), (dx, h / 2 + 2.6), (dx - 2, h / 2)]
        body += f'<polygon points="{pts(dia)}" fill="#6a4a1c" stroke="#3a2610" stroke-width="0.6"/>\n'
    write(name, svg(w, h, body))


def rune_glyph(rng, x, y, size):
    """An invented angular glyph on a 2 x 3 grid: a stave with a few branches."""
    u = size / 3.0
    d = [f"M{num(x)},{num(y)} V{num(y + size)}"]
    nodes = [(0, 0), (1, 0), (0, 1), (1, 1), (0, 2), (1, 2), (0, 3), (1, 3), (-1, 0), (-1, 1), (-1, 2), (-1, 3)]
    for _ in range(rng.randint(1, 3)):
        a = rng.choice(nodes)
        b = rng.choice([n for n in nodes if n != a and abs(n[0] - a[0]) == 1 and abs(n[1] - a[1]) <= 1])
        d.append(f"M{num(x + a[0] * u)},{num(y + a[1] * u)} L{num(x + b[0] * u)},{num(y + b[1] * u)}")
    return " ".join(d)


def make_background():
    W, H = 701, 338
    rng = random.Random(1720)
    body = "<defs>\n"
    body += (
        '<linearGradient id="base" gradientUnits="userSpaceOnUse" x1="0" y1="0" x2="0" y2="338">'
        '<stop offset="0" stop-color="#16110e"/><stop offset="1" stop-color="#0d0a08"/></linearGradient>\n'
        '<radialGradient id="ember" gradientUnits="userSpaceOnUse" cx="150" cy="345" r="230">'
        '<stop offset="0" stop-color="#ff5a12" stop-opacity="0.16"/>'
        '<stop offset="0.5" stop-color="#c0380a" stop-opacity="0.06"/>'
        '<stop offset="1" stop-color="#c0380a" stop-opacity="0"/></radialGradient>\n'
        '<radialGradient id="ember2" gradientUnits="userSpaceOnUse" cx="610" cy="345" r="120">'
        '<stop offset="0" stop-color="#ff5a12" stop-opacity="0.07"/>'
        '<stop offset="1" stop-color="#c0380a" stop-opacity="0"/></radialGradient>\n'
        '<radialGradient id="vignette" gradientUnits="userSpaceOnUse" cx="350" cy="169" r="420">'
        '<stop offset="0.55" stop-color="#000" stop-opacity="0"/>'
        '<stop offset="1" stop-color="#000" stop-opacity="0.55"/></radialGradient>\n'
        '<radialGradient id="runeglow" gradientUnits="userSpaceOnUse" cx="212" cy="297" r="36">'
        '<stop offset="0" stop-color="#ff6a1a" stop-opacity="0.12"/>'
        '<stop offset="1" stop-color="#ff6a1a" stop-opacity="0"/></radialGradient>\n'
        '<linearGradient id="toprule" gradientUnits="userSpaceOnUse" x1="14" y1="0" x2="687" y2="0">'
        f'<stop offset="0" stop-color="{DIM_GOLD}" stop-opacity="0"/>'
        f'<stop offset="0.5" stop-color="{DIM_GOLD}" stop-opacity="0.8"/>'
        f'<stop offset="1" stop-color="{DIM_GOLD}" stop-opacity="0"/></linearGradient>\n'
        "</defs>\n"
    )
    # Mortar, then rows of dressed stone blocks in slightly varied dark tones.
    body += f'<rect width="{W}" height="{H}" fill="#070504"/>\n'
    tones = ["#17120f", "#1a1411", "#151110", "#1c1613", "#130f0d", "#18130f"]
    rows = []
    y = -6.0
    row = 0
    while y < H:
        rh = 24 + rng.randint(0, 4)
        x = -rng.randint(0, 40) - (22 if row % 2 else 0)
        while x < W:
            bw = rng.randint(38, 66)
            rows.append((x + 1, y + 1, bw - 1.4, rh - 1.4, rng.choice(tones)))
            x += bw
        y += rh
        row += 1
    by_tone = {}
    for bx, byy, bw, bh, tone in rows:
        by_tone.setdefault(tone, []).append(f"M{num(bx)},{num(byy)}h{num(bw)}v{num(bh)}h{num(-bw)}z")
    for tone, ds in by_tone.items():
        body += f'<path d="{"".join(ds)}" fill="{tone}"/>\n'
    # Worn edges: a faint light line on top of each block, a dark one below.
    tops = "".join(f"M{num(bx + 1)},{num(byy + 0.5)}h{num(bw - 2)}" for bx, byy, bw, bh, _ in rows)
    lows = "".join(f"M{num(bx + 1)},{num(byy + bh - 0.5)}h{num(bw - 2)}" for bx, byy, bw, bh, _ in rows)
    body += f'<path d="{tops}" stroke="#3a2e24" stroke-opacity="0.35" stroke-width="1" fill="none"/>\n'
    body += f'<path d="{lows}" stroke="#000" stroke-opacity="0.45" stroke-width="1" fill="none"/>\n'
    # Grit: small pits and flecks.
    pits = "".join(
        f"M{num(rng.uniform(0, W))},{num(rng.uniform(0, H))}h{num(rng.uniform(0.8, 2.2))}v{num(rng.uniform(0.8, 1.6))}h-1z"
        for _ in range(420)
    )
    flecks = "".join(
        f"M{num(rng.uniform(0, W))},{num(rng.uniform(0, H))}h1v1h-1z" for _ in range(260)
    )
    body += f'<path d="{pits}" fill="#000" fill-opacity="0.35"/>\n'
    body += f'<path d="{flecks}" fill="#4a3a2c" fill-opacity="0.28"/>\n'
    # Cracks: a few thin jagged lines.
    cracks = []
    for _ in range(7):
        x, yy = rng.uniform(0, W), rng.uniform(0, H)
        seg = [f"M{num(x)},{num(yy)}"]
        ang = rng.uniform(0, math.pi * 2)
        for _ in range(rng.randint(3, 6)):
            ang += rng.uniform(-0.7, 0.7)
            ln = rng.uniform(4, 11)
            x += math.cos(ang) * ln
            yy += math.sin(ang) * ln
            seg.append(f"L{num(x)},{num(yy)}")
        cracks.append(" ".join(seg))
    body += f'<path d="{" ".join(cracks)}" stroke="#000" stroke-opacity="0.5" stroke-width="0.8" fill="none"/>\n'
    body += f'<rect width="{W}" height="{H}" fill="url(#base)" fill-opacity="0.35"/>\n'
    body += f'<rect width="{W}" height="{H}" fill="url(#ember)"/>\n'
    body += f'<rect width="{W}" height="{H}" fill="url(#ember2)"/>\n'
    body += f'<rect width="{W}" height="{H}" fill="url(#vignette)"/>\n'

    # Rune circle in the free stone right of the logo.
    cx, cy = 212, 297
    body += f'<circle cx="{cx}" cy="{cy}" r="36" fill="url(#runeglow)"/>\n'
    ring = 'fill="none" stroke="#8a6a32" stroke-width="1"'
    body += f'<circle cx="{cx}" cy="{cy}" r="29" {ring} stroke-opacity="0.4"/>\n'
    body += f'<circle cx="{cx}" cy="{cy}" r="20.5" {ring} stroke-opacity="0.3"/>\n'
    body += f'<circle cx="{cx}" cy="{cy}" r="6" {ring} stroke-opacity="0.3"/>\n'
    glyphs = []
    n = 10
    for k in range(n):
        a = 2 * math.pi * k / n - math.pi / 2
        gx, gy = cx + math.cos(a) * 24.8, cy + math.sin(a) * 24.8
        g = rune_glyph(rng, 0, -3, 6)
        deg = math.degrees(a) + 90
        glyphs.append(
            f'<path d="{g}" transform="translate({num(gx)},{num(gy)}) rotate({num(deg)})"/>'
        )
    body += (
        '<g fill="none" stroke="#a07c3a" stroke-opacity="0.45" stroke-width="0.9" stroke-linecap="square">'
        + "".join(glyphs)
        + "</g>\n"
    )
    # Two interlaced squares inside the inner ring.
    for rot in (0.0, math.pi / 4):
        sq = [(cx + math.cos(rot + k * math.pi / 2) * 20.5, cy + math.sin(rot + k * math.pi / 2) * 20.5) for k in range(4)]
        body += f'<polygon points="{pts(sq)}" {ring} stroke-opacity="0.2"/>\n'
    # Dim-gold border and corner ornaments.
    body += f'<rect x="0.5" y="0.5" width="{W - 1}" height="{H - 1}" fill="none" stroke="#6e5428" stroke-opacity="0.7"/>\n'
    body += f'<rect x="1.5" y="1.5" width="{W - 3}" height="{H - 3}" fill="none" stroke="#000" stroke-opacity="0.6"/>\n'
    corner = []
    for sx, sy, ox, oy in ((1, 1, 0, 0), (-1, 1, W, 0), (1, -1, 0, H), (-1, -1, W, H)):
        def p(x, yy):
            return f"{num(ox + sx * x)},{num(oy + sy * yy)}"
        corner.append(f"M{p(3, 9)} L{p(3, 3)} L{p(9, 3)}")
        corner.append(f"M{p(3, 3)} L{p(6, 6)}")
    body += (
        f'<path d="{" ".join(corner)}" fill="none" stroke="{DIM_GOLD}" stroke-opacity="0.85" '
        'stroke-width="1.2" stroke-linecap="square"/>\n'
    )
    # A thin rule along the top with a diamond over the centre.
    body += '<path d="M14,6.5 H342 M359,6.5 H687" stroke="url(#toprule)" stroke-width="1"/>\n'
    body += f'<polygon points="350.5,2.5 355,6.5 350.5,10.5 346,6.5" fill="#5a4420" stroke="{DIM_GOLD}" stroke-width="0.8"/>\n'
    body += '<circle cx="350.5" cy="6.5" r="1.2" fill="#ff8a3a" fill-opacity="0.8"/>\n'
    write("background.svg", svg(W, H, body))


def main():
    make_background()
    make_plate("plate_large.svg", 260)
    make_plate("plate_small.svg", 160)
    make_logo()
    make_icon()


if __name__ == "__main__":
    main()
