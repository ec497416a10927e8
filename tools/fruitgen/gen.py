#!/usr/bin/env python3
"""Generates the fruit-cutting content: per fruit the slice pictures, the
animation clips and controller, the scene file, the board/knife/background
art and the fruit-pieces pictures for the dishes."""
import json
import math
import os
import sys
import tempfile

ROOT = sys.argv[1] if len(sys.argv) > 1 else os.path.abspath(os.path.join(os.path.dirname(__file__), "../.."))
# Geometry of the cut fruit, written by gen.py and read by scene.py.
GEOMETRY = os.path.join(tempfile.gettempdir(), "fruitgen-geometry.json")
SPR = os.path.join(ROOT, "assets/sprites")
ANIM = os.path.join(ROOT, "assets/anim")
INK = "#3b2a4a"
SW = 10  # outline width, svg units (= canvas units)
OV = 1.5  # overlap of neighbouring slices (hides the anti-aliasing seam)
SIZE = 600  # fruit art box


def f(v):
    return ("%.1f" % v).rstrip("0").rstrip(".")


# [geometry] ---------------------------------------------------------------

def ellipse(cx, cy, rx, ry, n=72, rot=0.0):
    pts = []
    c, s = math.cos(math.radians(rot)), math.sin(math.radians(rot))
    for i in range(n):
        a = 2 * math.pi * i / n
        x, y = rx * math.cos(a), ry * math.sin(a)
        pts.append((cx + x * c - y * s, cy + x * s + y * c))
    return pts


def bezier_path(segs, n=24):
    """segs: start point then list of (c1, c2, p) cubic segments; closed."""
    p0 = segs[0]
    pts = []
    for c1, c2, p in segs[1:]:
        for i in range(n):
            t = i / n
            u = 1 - t
            x = u**3 * p0[0] + 3 * u * u * t * c1[0] + 3 * u * t * t * c2[0] + t**3 * p[0]
            y = u**3 * p0[1] + 3 * u * u * t * c1[1] + 3 * u * t * t * c2[1] + t**3 * p[1]
            pts.append((x, y))
        p0 = p
    return pts


def star(cx, cy, r1, r2, k, rot=-90):
    pts = []
    for i in range(2 * k):
        r = r1 if i % 2 == 0 else r2
        a = math.radians(rot + 180.0 * i / k)
        pts.append((cx + r * math.cos(a), cy + r * math.sin(a)))
    return pts


def clip_half(poly, x, keep_greater):
    out = []
    n = len(poly)
    for i in range(n):
        a, b = poly[i], poly[(i + 1) % n]
        ina = a[0] >= x if keep_greater else a[0] <= x
        inb = b[0] >= x if keep_greater else b[0] <= x
        if ina:
            out.append(a)
        if ina != inb:
            t = (x - a[0]) / (b[0] - a[0])
            out.append((x, a[1] + t * (b[1] - a[1])))
    return out


def clip_poly(poly, x0, x1):
    p = clip_half(poly, x0, True)
    if p:
        p = clip_half(p, x1, False)
    return p if len(p) >= 3 else []


def clip_line(pts, x0, x1, closed):
    """Runs of the polyline inside x0 <= x <= x1."""
    segs = list(zip(pts, pts[1:] + ([pts[0]] if closed else [])))
    runs, cur = [], []
    for a, b in segs:
        ta, tb = 0.0, 1.0
        dx = b[0] - a[0]
        ok = True
        for edge, sign in ((x0, 1), (x1, -1)):
            pa = sign * (a[0] - edge)
            d = sign * dx
            if d == 0:
                if pa < 0:
                    ok = False
            else:
                t = -pa / d
                if d > 0:
                    ta = max(ta, t)
                else:
                    tb = min(tb, t)
        if not ok or ta > tb:
            if cur:
                runs.append(cur)
                cur = []
            continue
        pa = (a[0] + ta * dx, a[1] + ta * (b[1] - a[1]))
        pb = (a[0] + tb * dx, a[1] + tb * (b[1] - a[1]))
        if not cur:
            cur = [pa]
        elif math.dist(cur[-1], pa) > 1e-6:
            runs.append(cur)
            cur = [pa]
        cur.append(pb)
        if tb < 1.0:
            runs.append(cur)
            cur = []
    if cur:
        runs.append(cur)
    # a closed outline that starts inside: join the last run to the first
    if closed and len(runs) >= 2 and math.dist(runs[-1][-1], runs[0][0]) < 1e-6:
        runs[0] = runs[-1] + runs[0][1:]
        runs.pop()
    return [r for r in runs if len(r) >= 2]


def chord(poly, x):
    ys = []
    n = len(poly)
    for i in range(n):
        a, b = poly[i], poly[(i + 1) % n]
        if (a[0] - x) * (b[0] - x) <= 0 and a[0] != b[0]:
            t = (x - a[0]) / (b[0] - a[0])
            ys.append(a[1] + t * (b[1] - a[1]))
    return min(ys), max(ys)


def inside(poly, p):
    x, y = p
    c = False
    n = len(poly)
    for i in range(n):
        a, b = poly[i], poly[(i + 1) % n]
        if (a[1] > y) != (b[1] > y):
            if x < a[0] + (y - a[1]) * (b[0] - a[0]) / (b[1] - a[1]):
                c = not c
    return c


def d_poly(p):
    return "M" + " L".join(f(x) + " " + f(y) for x, y in p) + " Z"


def d_line(p):
    return "M" + " L".join(f(x) + " " + f(y) for x, y in p)


# [layers] -------------------------------------------------------------------
# ("fill", poly, colour, opacity, outlined)  ("line", pts, colour, width, closed)

def Fill(poly, col, op=1.0, outline=False):
    return ("fill", poly, col, op, outline)


def Line(pts, col=INK, w=SW, closed=False):
    return ("line", pts, col, w, closed)


def dots_in(body, col, r, step, jitter, op=1.0, margin=26, seed=1, shape=None):
    out = []
    k = seed
    xs, ys = [p[0] for p in body], [p[1] for p in body]
    y = min(ys) + margin
    row = 0
    while y < max(ys) - margin:
        x = min(xs) + margin + (step / 2 if row % 2 else 0)
        while x < max(xs) - margin:
            k = (k * 1103515245 + 12345) & 0x7FFFFFFF
            jx = ((k % 1000) / 1000 - 0.5) * jitter
            k = (k * 1103515245 + 12345) & 0x7FFFFFFF
            jy = ((k % 1000) / 1000 - 0.5) * jitter
            p = (x + jx, y + jy)
            test = [(p[0] + dx, p[1] + dy) for dx, dy in ((r + 16, 0), (-r - 16, 0), (0, r + 16), (0, -r - 16))]
            if inside(body, p) and all(inside(body, q) for q in test):
                poly = shape(p) if shape else ellipse(p[0], p[1], r, r * 1.35, 12, 0)
                out.append(Fill(poly, col, op))
            x += step
        y += step * 0.85
        row += 1
    return out


def highlight(cx, cy, rx, ry, rot=-30, op=0.55):
    return Fill(ellipse(cx, cy, rx, ry, 36, rot), "#FFFFFF", op)


# [fruits] -------------------------------------------------------------------

def strawberry():
    body = bezier_path([(300, 150), ((420, 110), (540, 150), (530, 260)),
                        ((520, 400), (380, 540), (300, 560)),
                        ((220, 540), (80, 400), (70, 260)),
                        ((60, 150), (180, 110), (300, 150))])
    seed = lambda p: ellipse(p[0], p[1], 7, 11, 12, 15)
    L = [Fill(body, "#E8304A", 1, True)]
    L += dots_in(body, "#FFE27A", 7, 62, 14, 1, 30, 3, seed)
    L += [highlight(170, 250, 52, 26, -35)]
    leaf = star(300, 150, 120, 44, 6, -90)
    L += [Fill(leaf, "#4CC45A", 1, True), Fill(ellipse(300, 118, 16, 40, 16), "#3E9A47", 1, True)]
    return dict(body=body, layers=L, cuts=[190, 300, 410], juice="#F0344E")


def blueberry():
    body = ellipse(300, 320, 248, 238)
    L = [Fill(body, "#4B42D6", 1, True)]
    L += [Fill(ellipse(300, 320, 210, 200), "#5A52E6", 1)]
    L += [Fill(star(300, 112, 70, 30, 5), "#2A2278", 1, True)]
    L += [highlight(190, 230, 60, 30, -35, 0.5), highlight(410, 420, 26, 14, -35, 0.25)]
    return dict(body=body, layers=L, cuts=[235, 365], juice="#6A5CF0")


def lemon():
    body = bezier_path([(20, 370), ((40, 330), (70, 320), (90, 300)),
                        ((140, 190), (460, 190), (510, 300)),
                        ((530, 320), (560, 330), (580, 370)),
                        ((560, 410), (530, 420), (510, 440)),
                        ((460, 550), (140, 550), (90, 440)),
                        ((70, 420), (40, 410), (20, 370))])
    L = [Fill(body, "#FFE14D", 1, True)]
    L += dots_in(body, "#F5C518", 5, 56, 18, 0.9, 34, 5)
    L += [highlight(210, 290, 70, 24, -12, 0.6)]
    return dict(body=body, layers=L, cuts=[150, 245, 355, 450], juice="#FFE45C")


def kiwi():
    body = ellipse(300, 360, 255, 200, 80)
    L = [Fill(body, "#A8763E", 1, True)]
    hair = lambda p: ellipse(p[0], p[1], 3, 9, 8, 30)
    L += dots_in(body, "#7A5128", 3, 38, 12, 0.9, 22, 7, hair)
    L += [highlight(200, 280, 66, 24, -20, 0.35), Fill(ellipse(552, 360, 10, 16, 12), "#6E4A24", 1, True)]
    return dict(body=body, layers=L, cuts=[195, 300, 405], juice="#8CD447")


def grape():
    body = ellipse(300, 335, 215, 225, 80)
    L = [Fill(body, "#8A3FC8", 1, True), Fill(ellipse(320, 350, 175, 185), "#9B52DA", 1)]
    stem = bezier_path([(292, 112), ((286, 80), (280, 60), (262, 40)), ((276, 34), (290, 34), (300, 40)),
                        ((312, 60), (316, 84), (312, 112))], 10)
    L += [Fill(stem, "#8A5A2B", 1, True)]
    L += [highlight(210, 240, 56, 30, -40, 0.55), highlight(250, 300, 14, 9, -40, 0.6)]
    return dict(body=body, layers=L, cuts=[240, 360], juice="#B070E8")


def orange():
    body = ellipse(300, 320, 245, 240, 80)
    L = [Fill(body, "#FF9A1F", 1, True)]
    L += dots_in(body, "#F07C0A", 4, 46, 14, 0.8, 30, 9)
    leaf = bezier_path([(300, 84), ((330, 40), (390, 30), (430, 44)), ((400, 84), (350, 100), (300, 84))], 12)
    L += [Fill(leaf, "#4CC45A", 1, True), Fill(ellipse(300, 84, 14, 10, 12), "#7A5128", 1, True)]
    L += [highlight(190, 220, 62, 28, -35, 0.55)]
    return dict(body=body, layers=L, cuts=[195, 300, 405], juice="#FFA934")


def watermelon():
    body = ellipse(300, 345, 285, 212, 90)
    L = [Fill(body, "#36A84A", 1, True)]
    for k in range(-3, 4):
        x = 300 + k * 78
        pts = []
        for i in range(13):
            y = 120 + i * 40
            pts.append((x + (14 if i % 2 else -14) + k * 8 * (y - 345) / 210, y))
        w = 18
        poly = [(p[0] - w, p[1]) for p in pts] + [(p[0] + w, p[1]) for p in reversed(pts)]
        poly = [q for q in poly]
        stripe = []
        for q in poly:
            stripe.append(q)
        L.append(("stripe", stripe, "#1F7A33", body))
    L += [highlight(190, 250, 80, 26, -18, 0.4)]
    return dict(body=body, layers=L, cuts=[150, 250, 350, 450], juice="#FF4F6A")


def blue_raspberry():
    body = bezier_path([(300, 120), ((440, 120), (520, 250), (510, 360)),
                        ((500, 480), (400, 560), (300, 560)),
                        ((200, 560), (100, 480), (90, 360)),
                        ((80, 250), (160, 120), (300, 120))])
    L = [Fill(body, "#2F8FE0", 1, True)]
    drup = lambda p: ellipse(p[0], p[1], 27, 27, 20)
    L += [l for l in dots_in(body, "#4FB4F7", 27, 64, 4, 1, 10, 11, drup)]
    L += dots_in(body, "#FFFFFF", 7, 64, 4, 0.6, 10, 11, lambda p: ellipse(p[0] - 9, p[1] - 9, 7, 7, 10))
    L += [Fill(star(300, 124, 96, 34, 5), "#4CC45A", 1, True)]
    return dict(body=body, layers=L, cuts=[235, 365], juice="#46B8FF")


def cola_nut():
    body = bezier_path([(300, 150), ((430, 120), (530, 230), (520, 350)),
                        ((510, 480), (420, 560), (300, 556)),
                        ((170, 560), (80, 470), (84, 350)),
                        ((88, 220), (180, 170), (300, 150))])
    L = [Fill(body, "#9A5230", 1, True), Fill(ellipse(330, 360, 160, 150), "#AC6238", 1)]
    groove = [(300 + 40 * math.sin(i / 10 * math.pi) * (1 - abs(i - 10) / 12), 160 + i * 19.5) for i in range(21)]
    L += [Line(groove, "#5E2C16", 9)]
    L += [highlight(190, 260, 54, 26, -40, 0.45)]
    return dict(body=body, layers=L, cuts=[230, 370], juice="#C8874E")


def taro():
    body = bezier_path([(300, 170), ((440, 160), (520, 270), (515, 380)),
                        ((510, 490), (420, 560), (300, 560)),
                        ((180, 560), (90, 490), (85, 380)),
                        ((80, 270), (160, 180), (300, 170))])
    L = [Fill(body, "#9C7F8F", 1, True)]
    for k, y in enumerate((250, 330, 410, 490)):
        half = chord_half(body, y)
        pts = [(300 + half * (i / 10 - 0.5) * 1.7, y + 14 * math.sin(i / 10 * math.pi)) for i in range(11)]
        L += [Line(pts, "#6E5363", 7)]
    L += dots_in(body, "#6E5363", 3, 54, 20, 0.8, 30, 13)
    sprout = bezier_path([(280, 176), ((250, 120), (250, 70), (300, 30)), ((350, 70), (350, 120), (320, 176))], 12)
    L += [Fill(sprout, "#B07CC8", 1, True), Fill(star(300, 40, 60, 22, 4, -60), "#62B85A", 1, True)]
    L += [highlight(200, 270, 54, 22, -30, 0.4)]
    return dict(body=body, layers=L, cuts=[195, 300, 405], juice="#C9A6E8")


def chord_half(body, y):
    xs = []
    n = len(body)
    for i in range(n):
        a, b = body[i], body[(i + 1) % n]
        if (a[1] - y) * (b[1] - y) <= 0 and a[1] != b[1]:
            t = (y - a[1]) / (b[1] - a[1])
            xs.append(a[0] + t * (b[0] - a[0]))
    return (max(xs) - min(xs)) / 2


FRUITS = [strawberry, blueberry, lemon, kiwi, grape, orange, watermelon, blue_raspberry, cola_nut, taro]


# [slices] -------------------------------------------------------------------

def render_piece(fr, x0, x1):
    """SVG of the band x0..x1 of the fruit (in fruit coordinates)."""
    a, b = x0 - OV, x1 + OV
    w = b - a
    parts = []
    outlines = []
    for L in fr["layers"]:
        if L[0] == "fill":
            _, poly, col, op, outline = L
            p = clip_poly(poly, a, b)
            if p:
                attr = ' fill-opacity="%s"' % f(op) if op < 1 else ""
                parts.append('<path d="%s" fill="%s"%s/>' % (d_poly(p), col, attr))
            if outline:
                for run in clip_line(poly, a - SW, b + SW, True):
                    parts.append('<path d="%s" fill="none" stroke="%s" stroke-width="%d" stroke-linejoin="round" stroke-linecap="round"/>' % (d_line(run), INK, SW))
        elif L[0] == "stripe":
            _, poly, col, body = L
            p = clip_poly(poly, a, b)
            if p:
                # stripes stay inside the rind: drop points outside the body
                parts.append('<path d="%s" fill="%s"/>' % (d_poly(p), col))
        elif L[0] == "line":
            _, pts, col, wid, closed = L
            for run in clip_line(pts, a - wid, b + wid, closed):
                parts.append('<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>' % (d_line(run), col, f(wid)))
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%s" height="%d" viewBox="%s 0 %s %d">\n' % (f(w), SIZE, f(a), f(w), SIZE)
            + "\n".join(parts) + "\n</svg>\n")


def watermelon_fix(fr):
    """Watermelon stripes: clip each stripe polygon to the rind by keeping only
    the band the body covers (stripes are drawn before the outline)."""
    body = fr["body"]
    new = []
    outline_layer = None
    for L in fr["layers"]:
        if L[0] == "stripe":
            # intersect stripe with body: clip stripe by horizontal slabs of the body
            poly = L[1]
            inter = poly_intersect_convexish(poly, body)
            if inter:
                new.append(Fill(inter, L[2], 1))
        elif L[0] == "fill" and L[4]:
            outline_layer = L
            new.append(Fill(L[1], L[2], L[3], False))
        else:
            new.append(L)
    new.append(("line", outline_layer[1], INK, SW, True))
    fr["layers"] = new


def poly_intersect_convexish(subject, clipper):
    """Sutherland-Hodgman against a convex clipper (the ellipse)."""
    out = subject
    n = len(clipper)
    # orientation of clipper
    area = sum(clipper[i][0] * clipper[(i + 1) % n][1] - clipper[(i + 1) % n][0] * clipper[i][1] for i in range(n))
    sgn = 1 if area > 0 else -1
    for i in range(n):
        if not out:
            break
        c1, c2 = clipper[i], clipper[(i + 1) % n]
        inp, out = out, []
        def ins(p):
            return sgn * ((c2[0] - c1[0]) * (p[1] - c1[1]) - (c2[1] - c1[1]) * (p[0] - c1[0])) >= 0
        for j in range(len(inp)):
            p, q = inp[j], inp[(j + 1) % len(inp)]
            if ins(p):
                out.append(p)
            if ins(p) != ins(q):
                dx1, dy1 = q[0] - p[0], q[1] - p[1]
                dx2, dy2 = c2[0] - c1[0], c2[1] - c1[1]
                den = dx1 * dy2 - dy1 * dx2
                if den != 0:
                    t = ((c1[0] - p[0]) * dy2 - (c1[1] - p[1]) * dx2) / den
                    out.append((p[0] + t * dx1, p[1] + t * dy1))
    return out if len(out) >= 3 else []


def whole_svg(fr):
    return render_piece(fr, -SW * 2 + OV, SIZE + SW * 2 - OV).replace(
        'viewBox="%s 0' % f(-SW * 2), 'viewBox="%s 0' % f(-SW * 2))


# [the inside] ----------------------------------------------------------------
# A slice the knife has freed lies turned towards the child: it shows the
# fruit's inside (a rim of peel, the flesh, its core, seeds or segments)
# instead of the peel, so cutting visibly opens the fruit.

RIM = 24.0  # peel rim of a cut face, svg units


def shrink(poly, by):
    """The outline moved inwards by about `by` (scaled about its centre)."""
    xs, ys = [p[0] for p in poly], [p[1] for p in poly]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    sx = max(0.1, 1 - 2 * by / (max(xs) - min(xs)))
    sy = max(0.1, 1 - 2 * by / (max(ys) - min(ys)))
    return [(cx + (x - cx) * sx, cy + (y - cy) * sy) for x, y in poly], (cx, cy)


def inside_layers(fr, idx):
    body = fr["body"]
    p = PIECES[idx - 1]
    if p is None:  # watermelon: green rind, a white band, red flesh with black seeds
        rim, flesh, inner, kind = "#36A84A", "#FF4F6A", "#2A1E12", "melon"
    else:
        rim, flesh, inner, kind = p
    L = [Fill(body, rim, 1, False)]
    if kind == "melon":
        band, _ = shrink(body, RIM * 0.7)
        L.append(Fill(band, "#F4FFE8", 1))
    meat, (cx, cy) = shrink(body, RIM * (1.4 if kind == "melon" else 1.0))
    L.append(Fill(meat, flesh, 1))
    xs, ys = [q[0] for q in meat], [q[1] for q in meat]
    rx, ry = (max(xs) - min(xs)) / 2, (max(ys) - min(ys)) / 2
    if kind == "segments":
        for i in range(10):
            a = i * math.pi / 5
            L.append(Line([(cx, cy), (cx + rx * 0.9 * math.cos(a), cy + ry * 0.9 * math.sin(a))], inner, 9))
        L.append(Fill(ellipse(cx, cy, rx * 0.12, ry * 0.12, 24), inner, 1))
    elif kind == "kiwi":
        L.append(Fill(ellipse(cx, cy, rx * 0.32, ry * 0.3, 36), "#F4F2C8", 1))
        for i in range(16):
            a = i * math.pi / 8
            x, y = cx + rx * 0.46 * math.cos(a), cy + ry * 0.46 * math.sin(a)
            L.append(Fill(ellipse(x, y, 6, 12, 12, math.degrees(a) + 90), inner, 1))
    elif kind == "heart":
        L.append(Fill(ellipse(cx, cy + ry * 0.05, rx * 0.22, ry * 0.55, 36), inner, 0.9))
        L += dots_in(meat, "#FFE27A", 6, 70, 10, 1, 40, 3)
    elif kind == "seed":
        for dx, dy, rot in ((-0.18, -0.1, -20), (0.18, -0.1, 20), (0, 0.22, 0)):
            L.append(Fill(ellipse(cx + dx * rx, cy + dy * ry, rx * 0.07, ry * 0.12, 16, rot), inner, 1))
        L.append(Fill(ellipse(cx, cy, rx * 0.5, ry * 0.5, 36), "#FFFFFF", 0.25))
    elif kind == "drupes":
        L += dots_in(meat, inner, 20, 62, 4, 0.55, 16, 11, lambda q: ellipse(q[0], q[1], 22, 22, 20))
    elif kind == "groove":
        groove = [(cx + rx * 0.18 * math.sin(i / 10 * math.pi), cy - ry * 0.8 + i * ry * 0.08) for i in range(21)]
        L.append(Line(groove, inner, 12))
    elif kind == "specks":
        L += dots_in(meat, inner, 5, 44, 20, 0.9, 24, 13)
    elif kind == "melon":
        L += dots_in(meat, inner, 8, 78, 22, 1, 50, 5, lambda q: ellipse(q[0], q[1], 8, 14, 12, 0))
    L.append(highlight(cx - rx * 0.45, cy - ry * 0.5, rx * 0.2, ry * 0.08, -30, 0.35))
    L.append(Line(body, INK, SW, True))
    return dict(body=body, layers=L)


# [content] ------------------------------------------------------------------

GAP = 34.0  # canvas units a freed slice moves away per later cut
TILT = [6.0, 4.5, 5.0, 3.5, 5.5, 4.0]
CUT_SECONDS = 0.22
TOP_CLEAR = 56.0  # the knife waits this far above the fruit


def piece_bands(fr):
    xs = [0.0] + fr["cuts"] + [float(SIZE)]
    return [(xs[i], xs[i + 1]) for i in range(len(xs) - 1)]


def to_canvas(x, y):
    return x - SIZE / 2, SIZE / 2 - y


def clip_pose(n_cuts, k):
    """Offsets (dx, rot) of each piece after k cuts: the slices left of the
    lines cut so far move left, each a gap further per line to its right."""
    pose = []
    for j in range(n_cuts + 1):
        if j < k:
            pose.append((-GAP * (k - j), TILT[j % len(TILT)]))
        else:
            pose.append((0.0, 0.0))
    return pose


def write_fruit(idx, fr):
    nn = "%02d" % idx
    inside = inside_layers(fr, idx)
    bands = piece_bands(fr)
    n = len(fr["cuts"])
    children = []
    piece_base = []
    for j, (x0, x1) in enumerate(bands):
        name = "fruit_%s_slice_%d" % (nn, j + 1)
        with open(os.path.join(SPR, name + ".svg"), "w") as fh:
            fh.write(render_piece(fr, x0, x1))
        with open(os.path.join(SPR, name + "_in.svg"), "w") as fh:
            fh.write(render_piece(inside, x0, x1))
        cx = (x0 + x1) / 2 - SIZE / 2
        w = x1 - x0 + 2 * OV
        piece_base.append(cx)
        kids = []
        for side, xe in (("EdgeL", x0), ("EdgeR", x1)):
            if (side == "EdgeL" and j == 0) or (side == "EdgeR" and j == n):
                continue
            y0, y1 = chord(fr["body"], xe)
            inset = 4.5 if side == "EdgeL" else -4.5
            kids.append({"name": side, "active": False, "components": [
                {"type": "RectTransform", "anchoredPosition": [round(xe - (x0 + x1) / 2 + inset, 1), round(SIZE / 2 - (y0 + y1) / 2, 1)],
                 "sizeDelta": [9, round(y1 - y0 - 6, 1)]},
                {"type": "Image", "sprite": "fruit_cut_edge", "raycastTarget": False}]})
        children.append({"name": "Slice%d" % (j + 1), "components": [
            {"type": "RectTransform", "anchoredPosition": [round(cx, 1), 0], "sizeDelta": [round(w, 1), SIZE]},
            {"type": "Image", "sprite": name, "raycastTarget": False}], "children": kids})
    for i, x in enumerate(fr["cuts"]):
        y0, y1 = chord(fr["body"], x)
        sx, sy = to_canvas(x, y0 - TOP_CLEAR)
        ex, ey = to_canvas(x, y1 - 4)
        children.append({"name": "KnifeStartPos%d" % (i + 1), "components": [
            {"type": "RectTransform", "anchoredPosition": [round(sx, 1), round(sy, 1)], "sizeDelta": [0, 0]}]})
        children.append({"name": "KnifeEndPos%d" % (i + 1), "components": [
            {"type": "RectTransform", "anchoredPosition": [round(ex, 1), round(ey, 1)], "sizeDelta": [0, 0]}]})
    assert (len(children) - 1) // 3 == n, (idx, len(children))

    # clips: Default and cut1..cutN; every piece keyed in every clip
    def clip(k, prev):
        curves = []
        pose = clip_pose(n, k)
        ppose = clip_pose(n, prev) if prev is not None else pose
        t1 = CUT_SECONDS if prev is not None else 0.0
        for j in range(n + 1):
            (dx, rot), (pdx, prot) = pose[j], ppose[j]
            base = piece_base[j]
            keys = [{"t": 0, "v": [round(base + pdx, 1), 0]}]
            rk = [{"t": 0, "v": prot}]
            if t1 > 0:
                keys.append({"t": t1, "v": [round(base + dx, 1), -6.0 if dx else 0], "ease": "out"})
                rk.append({"t": t1, "v": rot, "ease": "out"})
            curves.append({"path": "Slice%d" % (j + 1), "property": "RectTransform.anchoredPosition", "keys": keys})
            curves.append({"path": "Slice%d" % (j + 1), "property": "rotation", "keys": rk})
            # a freed slice turns its inside to the child as it moves off
            opened = pose[j][0] != 0.0
            curves.append({"path": "Slice%d" % (j + 1), "property": "sprite",
                           "keys": [{"t": 0, "v": "fruit_%s_slice_%d%s" % (nn, j + 1, "_in" if opened else "")}]})
            for side in ("EdgeL", "EdgeR"):
                line = j if side == "EdgeL" else j + 1  # 1-based line number
                if line < 1 or line > n:
                    continue
                curves.append({"path": "Slice%d/%s" % (j + 1, side), "property": "active",
                               "keys": [{"t": 0, "v": line <= k}]})
        return {"length": max(t1, 0.05), "curves": curves}

    states = [{"name": "Default", "clip": "fruit_%s_default" % nn}]
    with open(os.path.join(ANIM, "fruit_%s_default.clip.json" % nn), "w") as fh:
        json.dump(clip(0, None), fh, indent=1)
    for k in range(1, n + 1):
        with open(os.path.join(ANIM, "fruit_%s_cut%d.clip.json" % (nn, k)), "w") as fh:
            json.dump(clip(k, k - 1), fh, indent=1)
        states.append({"name": "cut%d" % k, "clip": "fruit_%s_cut%d" % (nn, k)})
    with open(os.path.join(ANIM, "fruit_%s.controller.json" % nn), "w") as fh:
        json.dump({"defaultState": "Default", "states": states}, fh, indent=1)

    return {"name": "Fruit%s" % nn, "active": False, "components": [
        {"type": "RectTransform", "anchoredPosition": [-1000, -20], "sizeDelta": [SIZE, SIZE]},
        {"type": "Animator", "controller": "fruit_%s" % nn}], "children": children}


# [pieces for the dishes] -------------------------------------------------------

def wheel(cx, cy, r, rim, flesh, inner, kind):
    s = []
    s.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="7"/>' % (f(cx), f(cy), f(r), rim, INK))
    s.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx), f(cy), f(r * 0.8), flesh))
    if kind == "segments":
        for i in range(8):
            a = i * math.pi / 4
            s.append('<line x1="%s" y1="%s" x2="%s" y2="%s" stroke="%s" stroke-width="4" stroke-linecap="round"/>' % (
                f(cx), f(cy), f(cx + r * 0.78 * math.cos(a)), f(cy + r * 0.78 * math.sin(a)), inner))
        s.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx), f(cy), f(r * 0.14), inner))
    elif kind == "kiwi":
        s.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx), f(cy), f(r * 0.3), "#F4F2C8"))
        for i in range(12):
            a = i * math.pi / 6
            s.append('<ellipse cx="%s" cy="%s" rx="3" ry="6" transform="rotate(%s %s %s)" fill="%s"/>' % (
                f(cx + r * 0.43 * math.cos(a)), f(cy + r * 0.43 * math.sin(a)), f(math.degrees(a) + 90),
                f(cx + r * 0.43 * math.cos(a)), f(cy + r * 0.43 * math.sin(a)), inner))
    elif kind == "seed":
        s.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (f(cx), f(cy), f(r * 0.18), f(r * 0.28), inner))
    elif kind == "groove":
        s.append('<path d="M%s %s Q%s %s %s %s" fill="none" stroke="%s" stroke-width="5" stroke-linecap="round"/>' % (
            f(cx), f(cy - r * 0.7), f(cx + r * 0.3), f(cy), f(cx), f(cy + r * 0.7), inner))
    elif kind == "drupes":
        for dx, dy in ((-0.35, -0.3), (0.35, -0.3), (0, 0.1), (-0.35, 0.45), (0.35, 0.45), (0, -0.6)):
            s.append('<circle cx="%s" cy="%s" r="%s" fill="%s" stroke="%s" stroke-width="3"/>' % (
                f(cx + dx * r), f(cy + dy * r * 0.9), f(r * 0.25), flesh, inner))
    elif kind == "specks":
        for dx, dy in ((-0.3, -0.2), (0.25, -0.35), (0.1, 0.2), (-0.2, 0.4), (0.4, 0.15)):
            s.append('<circle cx="%s" cy="%s" r="%s" fill="%s"/>' % (f(cx + dx * r), f(cy + dy * r), f(r * 0.07), inner))
    elif kind == "heart":
        s.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" fill="%s"/>' % (f(cx), f(cy), f(r * 0.2), f(r * 0.5), inner))
    s.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" transform="rotate(-35 %s %s)" fill="#FFFFFF" fill-opacity="0.45"/>' % (
        f(cx - r * 0.45), f(cy - r * 0.45), f(r * 0.22), f(r * 0.1), f(cx - r * 0.45), f(cy - r * 0.45)))
    return "\n".join(s)


PIECES = [
    ("#E8304A", "#FF9AA8", "#FFFFFF", "heart"),
    ("#4B42D6", "#C9E6A0", "#6A8A50", "seed"),
    ("#FFE14D", "#FFF5A8", "#F5D53A", "segments"),
    ("#A8763E", "#8CD447", "#2A1E12", "kiwi"),
    ("#8A3FC8", "#D8F0A8", "#8A6A30", "seed"),
    ("#FF9A1F", "#FFC56B", "#FFE7B8", "segments"),
    None,
    ("#2F8FE0", "#6CC6FF", "#1F5FA0", "drupes"),
    ("#9A5230", "#F2D9B0", "#B07A4A", "groove"),
    ("#9C7F8F", "#E4D4EE", "#7B5A8F", "specks"),
]


def write_pieces(idx):
    p = PIECES[idx - 1]
    parts = ['<ellipse cx="150" cy="200" rx="120" ry="12" fill="#000000" fill-opacity="0.15"/>']
    spots = [(92, 136, 58), (208, 140, 56), (150, 88, 56)]
    if idx == 2:  # blueberries stay whole: small dark-blue berries with their crowns, in a heap
        for x, y, r in ((78, 152, 40), (150, 158, 42), (222, 150, 40), (114, 100, 40), (188, 98, 40)):
            parts.append('<circle cx="%s" cy="%s" r="%s" fill="#4B42D6" stroke="%s" stroke-width="7"/>' % (f(x), f(y), f(r), INK))
            parts.append('<circle cx="%s" cy="%s" r="%s" fill="#5A52E6"/>' % (f(x + 3), f(y + 3), f(r * 0.72)))
            parts.append('<path d="%s" fill="#2A2278" stroke="%s" stroke-width="4" stroke-linejoin="round"/>' % (
                d_poly(star(x + r * 0.18, y - r * 0.42, r * 0.34, r * 0.15, 5)), INK))
            parts.append('<ellipse cx="%s" cy="%s" rx="%s" ry="%s" transform="rotate(-35 %s %s)" fill="#FFFFFF" fill-opacity="0.5"/>' % (
                f(x - r * 0.42), f(y - r * 0.1), f(r * 0.2), f(r * 0.1), f(x - r * 0.42), f(y - r * 0.1)))
    elif p is None:  # watermelon wedges
        for (x, y, r), rot in zip(spots, (-14, 12, 0)):
            parts.append('<g transform="translate(%s %s) rotate(%s)">' % (f(x), f(y), rot) +
                         '<path d="M-58 -34 L58 -34 L0 56 Z" fill="#FF4F6A" stroke="%s" stroke-width="7" stroke-linejoin="round"/>' % INK +
                         '<path d="M-58 -34 L58 -34 L54 -24 L-54 -24 Z" fill="#FFFFFF"/>' +
                         '<path d="M-62 -44 L62 -44 L58 -34 L-58 -34 Z" fill="#36A84A" stroke="%s" stroke-width="7" stroke-linejoin="round"/>' % INK +
                         '<ellipse cx="-18" cy="0" rx="4" ry="7" fill="#2A1E12"/><ellipse cx="16" cy="-4" rx="4" ry="7" fill="#2A1E12"/><ellipse cx="0" cy="22" rx="4" ry="7" fill="#2A1E12"/>'
                         '</g>')
    else:
        for x, y, r in spots:
            parts.append(wheel(x, y, r, *p))
    svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="300" height="220" viewBox="0 0 300 220">\n' +
           "\n".join(parts) + "\n</svg>\n")
    with open(os.path.join(SPR, "fruit_pieces_%02d.svg" % idx), "w") as fh:
        fh.write(svg)


def main():
    fruits = []
    juice = []
    for i, mk in enumerate(FRUITS, 1):
        fr = mk()
        if mk is watermelon:
            watermelon_fix(fr)
        fruits.append(write_fruit(i, fr))
        juice.append(fr["juice"])
        write_pieces(i)
    with open(GEOMETRY, "w") as fh:
        json.dump({"fruits": fruits, "juice": juice}, fh)


if __name__ == "__main__":
    main()
