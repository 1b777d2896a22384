#!/usr/bin/env python3
"""The Orvie mascot: one character drawn in seven poses, in several packs.

Every pose is assembled from the same hand-drawn parts (body, face, headphones,
arms, props) on a 512 x 512 canvas, so all packs share one silhouette and only
colours and accessories change. The SVG keeps to what Qt's SVG renderer draws
(paths, gradients, transforms, opacity; no filters, masks or clip paths).

    tools/art/orvies.py OUT_DIR      writes OUT_DIR/<pack>/<pose>.svg
"""
import math
import os
import sys

INK = "#1E2340"          # eyes, mouths, outlines of the face
WHITE = "#FFFFFF"


# --------------------------------------------------------------------------- helpers

def f(v):
    """Compact number text."""
    s = "%.2f" % v
    s = s.rstrip("0").rstrip(".")
    return "0" if s == "-0" else s


def star_path(cx, cy, ro, ri, rot=-90, points=5):
    pts = []
    for i in range(points * 2):
        r = ro if i % 2 == 0 else ri
        a = math.radians(rot + i * 180.0 / points)
        pts.append("%s,%s" % (f(cx + r * math.cos(a)), f(cy + r * math.sin(a))))
    return "M" + " L".join(pts) + " Z"


def sparkle_path(cx, cy, r):
    """A four-pointed twinkle."""
    k = r * 0.22
    return ("M{x},{t} Q{xk},{yk1} {rr},{y} Q{xk},{yk2} {x},{b} Q{xk2},{yk2} {l},{y} Q{xk2},{yk1} {x},{t} Z"
            .format(x=f(cx), t=f(cy - r), b=f(cy + r), l=f(cx - r), rr=f(cx + r), y=f(cy),
                    xk=f(cx + k), xk2=f(cx - k), yk1=f(cy - k), yk2=f(cy + k)))


def flame_path(cx, base, w, h, lean=0.0):
    """A teardrop flame standing on `base`, tip at base - h, leaning by `lean` * w."""
    tx = cx + lean * w
    ty = base - h
    hw = w / 2.0
    return ("M{tx},{ty} C{a1x},{a1y} {a2x},{a2y} {rx},{ry} C{b1x},{b1y} {b2x},{b2y} {cx},{base} "
            "C{c1x},{c1y} {c2x},{c2y} {lx},{ly} C{d1x},{d1y} {d2x},{d2y} {tx},{ty} Z").format(
        tx=f(tx), ty=f(ty),
        a1x=f(tx + hw * 0.25), a1y=f(ty + h * 0.28), a2x=f(cx + hw * 1.02), a2y=f(base - h * 0.52),
        rx=f(cx + hw), ry=f(base - h * 0.26),
        b1x=f(cx + hw), b1y=f(base - h * 0.08), b2x=f(cx + hw * 0.55), b2y=f(base),
        cx=f(cx), base=f(base),
        c1x=f(cx - hw * 0.55), c1y=f(base), c2x=f(cx - hw), c2y=f(base - h * 0.08),
        lx=f(cx - hw), ly=f(base - h * 0.26),
        d1x=f(cx - hw * 1.02), d1y=f(base - h * 0.52), d2x=f(tx - hw * 0.25), d2y=f(ty + h * 0.28))


# --------------------------------------------------------------------------- packs

class Pack:
    def __init__(self, pid, **kw):
        self.id = pid
        self.light = kw["light"]         # body gradient: highlight, base and shade
        self.base = kw["base"]
        self.dark = kw["dark"]
        self.belly = kw["belly"]
        self.cheek = kw.get("cheek", "#FF6F96")
        self.band = kw.get("band")       # headphone band; None: no headphones
        self.cup = kw.get("cup")
        self.cushion = kw.get("cushion")
        self.accent = kw["accent"]       # Zzz, sparkles
        self.tuft = kw.get("tuft", "curl")   # curl | sprout | flame | star
        self.bow = kw.get("bow")         # colour of a bow on the band
        self.lashes = kw.get("lashes", False)
        self.speckles = kw.get("speckles", False)
        self.poses = kw.get("poses", POSES)
        self.cool_fire = kw.get("cool_fire", False)   # blue flames in the fire pose


POSES = ["normal", "studying", "sleeping", "fire", "phone", "exhausted", "achieved"]

PACKS = [
    # Starter packs.
    Pack("headphone_boy", light="#B8E6FF", base="#5DB2F2", dark="#2F6FC0", belly="#E2F4FF",
         band="#39405E", cup="#FF9F43", cushion="#FFD8A8", accent="#FFB347",
         poses=[p for p in POSES if p != "studying"]),
    Pack("headphone_girl", light="#F1E9FF", base="#B9A0FF", dark="#7B5CD6", belly="#F8F4FF",
         band="#FF6FAE", cup="#FF8DC2", cushion="#FFE3F0", accent="#FF8DC2", bow="#FF4F9A",
         lashes=True),
    # The fallback mascot: no pack, no headphones.
    Pack("free", light="#D8FFF0", base="#6ED9B0", dark="#2E9E7B", belly="#EFFFF8",
         accent="#6ED9B0", poses=["normal"]),
    # Catalogue packs of the embedded back end.
    Pack("sprout", light="#E4FFD0", base="#9BDB6A", dark="#4F9A35", belly="#F4FFE9",
         band="#7A5230", cup="#C98B4F", cushion="#F3D9B8", accent="#9BDB6A", tuft="sprout",
         poses=["normal", "studying", "sleeping", "fire", "exhausted"]),
    Pack("nova", light="#C9D3FF", base="#6E7CF0", dark="#353CA0", belly="#DDE3FF",
         band="#1C1F4A", cup="#FFD45E", cushion="#FFF0B8", accent="#FFD45E", tuft="star",
         speckles=True),
    Pack("blaze", light="#FFE0B8", base="#FF8A4C", dark="#C9462B", belly="#FFF1E0",
         band="#26262E", cup="#E8412F", cushion="#FFC2A8", accent="#FF8A4C", tuft="flame",
         cool_fire=True),
]


# --------------------------------------------------------------------------- parts

BODY = ("M256,118 C352,118 412,196 414,290 C416,392 350,462 256,462 "
        "C162,462 96,392 98,290 C100,196 160,118 256,118 Z")


def defs(p, pose):
    out = ['<defs>']
    out.append('<radialGradient id="body" gradientUnits="userSpaceOnUse" cx="214" cy="214" r="300" fx="196" fy="184">'
               '<stop offset="0" stop-color="%s"/><stop offset="0.55" stop-color="%s"/>'
               '<stop offset="1" stop-color="%s"/></radialGradient>' % (p.light, p.base, p.dark))
    out.append('<radialGradient id="shadow" cx="0.5" cy="0.5" r="0.5">'
               '<stop offset="0" stop-color="#000" stop-opacity="0.28"/>'
               '<stop offset="1" stop-color="#000" stop-opacity="0"/></radialGradient>')
    out.append('<linearGradient id="belly" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="%s" stop-opacity="0.95"/>'
               '<stop offset="1" stop-color="%s" stop-opacity="0.55"/></linearGradient>' % (p.belly, p.belly))
    if p.cup:
        out.append('<linearGradient id="cup" x1="0" y1="0" x2="1" y2="1">'
                   '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
                   % (lighten(p.cup, 0.25), p.cup))
    out.append('<linearGradient id="gold" x1="0" y1="0" x2="1" y2="1">'
               '<stop offset="0" stop-color="#FFF1A8"/><stop offset="0.45" stop-color="#FFC83D"/>'
               '<stop offset="1" stop-color="#E08A12"/></linearGradient>')
    hot = (("#FF9A2E", "#FF5A1F", "#E0301E"), ("#FFE066", "#FF9F1C"))
    cool = (("#7FD8FF", "#3C8CFF", "#3A3FD8"), ("#E6FBFF", "#6FD3FF"))
    outer, inner = hot
    out.append('<linearGradient id="flameOut" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="%s"/><stop offset="0.55" stop-color="%s"/>'
               '<stop offset="1" stop-color="%s"/></linearGradient>' % outer)
    out.append('<linearGradient id="flameIn" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>' % inner)
    outer, inner = cool if p.cool_fire else hot
    out.append('<linearGradient id="auraOut" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="%s"/><stop offset="0.55" stop-color="%s"/>'
               '<stop offset="1" stop-color="%s"/></linearGradient>' % outer)
    out.append('<linearGradient id="auraIn" x1="0" y1="0" x2="0" y2="1">'
               '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>' % inner)
    out.append('<radialGradient id="screenGlow" cx="0.5" cy="0.5" r="0.5">'
               '<stop offset="0" stop-color="#8FF3FF" stop-opacity="0.55"/>'
               '<stop offset="1" stop-color="#8FF3FF" stop-opacity="0"/></radialGradient>')
    out.append('<linearGradient id="screen" x1="0" y1="0" x2="1" y2="1">'
               '<stop offset="0" stop-color="#B9F6FF"/><stop offset="1" stop-color="#4FB6FF"/></linearGradient>')
    out.append('<radialGradient id="rays" cx="0.5" cy="0.5" r="0.5">'
               '<stop offset="0" stop-color="#FFF3B0" stop-opacity="0.9"/>'
               '<stop offset="1" stop-color="#FFF3B0" stop-opacity="0"/></radialGradient>')
    out.append('<radialGradient id="rayFill" gradientUnits="userSpaceOnUse" cx="256" cy="250" r="240">'
               '<stop offset="0.2" stop-color="#FFE27A" stop-opacity="0.55"/>'
               '<stop offset="1" stop-color="#FFE27A" stop-opacity="0"/></radialGradient>')
    out.append('<radialGradient id="night" cx="0.5" cy="0.5" r="0.5">'
               '<stop offset="0" stop-color="#9DB4FF" stop-opacity="0.35"/>'
               '<stop offset="1" stop-color="#9DB4FF" stop-opacity="0"/></radialGradient>')
    out.append('</defs>')
    return "".join(out)


def hex_rgb(h):
    h = h.lstrip("#")
    return [int(h[i:i + 2], 16) for i in (0, 2, 4)]


def lighten(h, t):
    r, g, b = hex_rgb(h)
    return "#%02X%02X%02X" % tuple(int(c + (255 - c) * t) for c in (r, g, b))


def darken(h, t):
    r, g, b = hex_rgb(h)
    return "#%02X%02X%02X" % tuple(int(c * (1 - t)) for c in (r, g, b))


def tuft(p, pose):
    droop = pose == "exhausted"
    if p.tuft == "sprout":
        stem = "M256,122 C254,100 258,86 262,74" if not droop else "M256,122 C252,104 262,92 282,92"
        leaf_l = "M260,82 C238,60 210,66 204,78 C222,92 246,92 260,82 Z"
        leaf_r = "M262,78 C280,52 312,54 318,64 C302,82 280,86 262,78 Z"
        tr = ' transform="rotate(38 262 92)"' if droop else ""
        return ('<path d="%s" fill="none" stroke="%s" stroke-width="8" stroke-linecap="round"/>'
                '<g%s><path d="%s" fill="%s"/><path d="%s" fill="%s"/>'
                '<path d="M258,82 C242,76 226,76 214,78" fill="none" stroke="%s" stroke-width="3" stroke-linecap="round"/></g>'
                % (stem, p.dark, tr, leaf_l, p.base, leaf_r, lighten(p.base, 0.2), p.dark))
    if p.tuft == "flame":
        tr = ' transform="rotate(50 256 124)"' if droop else ""
        return ('<g%s><path d="%s" fill="url(#flameOut)"/><path d="%s" fill="url(#flameIn)"/></g>'
                % (tr, flame_path(258, 132, 54, 82, 0.18), flame_path(258, 130, 28, 48, 0.12)))
    if p.tuft == "star":
        tr = ' transform="rotate(40 256 126)"' if droop else ""
        return ('<g%s><path d="M256,126 C254,108 260,96 268,86" fill="none" stroke="%s" stroke-width="7" stroke-linecap="round"/>'
                '<path d="%s" fill="%s" stroke="%s" stroke-width="3" stroke-linejoin="round"/></g>'
                % (tr, p.dark, star_path(270, 76, 20, 9, -80), p.accent, darken(p.accent, 0.25)))
    # A soft curl of hair.
    if droop:
        d = "M238,130 C226,108 240,94 262,98 C282,102 296,116 300,134 C286,120 270,116 258,124 Z"
    else:
        d = "M240,128 C228,100 244,74 272,72 C290,71 302,80 306,92 C292,84 272,86 266,102 C262,112 264,120 270,128 Z"
    return '<path d="%s" fill="url(#body)"/>' % d


def body(p, pose):
    out = ['<ellipse cx="256" cy="472" rx="150" ry="22" fill="url(#shadow)"/>']
    # Feet.
    out.append('<ellipse cx="200" cy="452" rx="44" ry="24" fill="%s"/>' % p.dark)
    out.append('<ellipse cx="312" cy="452" rx="44" ry="24" fill="%s"/>' % p.dark)
    out.append('<ellipse cx="196" cy="446" rx="26" ry="10" fill="%s" opacity="0.35"/>' % p.light)
    out.append('<ellipse cx="316" cy="446" rx="26" ry="10" fill="%s" opacity="0.35"/>' % p.light)
    out.append(tuft(p, pose))
    out.append('<path d="%s" fill="url(#body)"/>' % BODY)
    # A soft rim of shade along the lower edge keeps the silhouette round.
    out.append('<path d="M116,360 C140,430 196,462 256,462 C316,462 372,430 396,360 '
               'C370,416 316,446 256,446 C196,446 142,416 116,360 Z" fill="%s" opacity="0.22"/>' % p.dark)
    out.append('<ellipse cx="256" cy="376" rx="104" ry="72" fill="url(#belly)"/>')
    out.append('<ellipse cx="186" cy="182" rx="44" ry="22" fill="#FFFFFF" opacity="0.38" transform="rotate(-32 186 182)"/>')
    out.append('<ellipse cx="224" cy="150" rx="12" ry="7" fill="#FFFFFF" opacity="0.45" transform="rotate(-20 224 150)"/>')
    if p.speckles:
        for (x, y, r) in [(150, 330, 4), (370, 250, 5), (330, 420, 3.5), (140, 250, 3), (382, 350, 3.5),
                          (300, 170, 3)]:
            out.append('<circle cx="%s" cy="%s" r="%s" fill="#FFFFFF" opacity="0.7"/>' % (x, y, r))
        out.append('<path d="%s" fill="#FFFFFF" opacity="0.75"/>' % sparkle_path(176, 400, 9))
        out.append('<path d="%s" fill="#FFFFFF" opacity="0.75"/>' % sparkle_path(352, 190, 8))
    return "".join(out)


EYE_L, EYE_R, EYE_Y = 204, 308, 258


def eye_open(x, y, dx=0, dy=0, ry=27, rx=21):
    x += dx
    y += dy
    return ('<ellipse cx="{x}" cy="{y}" rx="{rx}" ry="{ry}" fill="{ink}"/>'
            '<circle cx="{hx}" cy="{hy}" r="8.5" fill="#FFF"/>'
            '<circle cx="{sx}" cy="{sy}" r="3.8" fill="#FFF" opacity="0.9"/>').format(
        x=f(x), y=f(y), rx=f(rx), ry=f(ry), ink=INK, hx=f(x - 7), hy=f(y - ry * 0.38),
        sx=f(x + 7), sy=f(y + ry * 0.35))


def eye_half(x, y, dx=0, dy=0, lid_tilt=0, rx=21, ry=25):
    """The lower half of an eye under a straight lid (focused or tired)."""
    x += dx
    y += dy
    return ('<path d="M{l},{y} A{rx},{ry} 0 0 0 {r},{y} Z" fill="{ink}"/>'
            '<circle cx="{hx}" cy="{hy}" r="5.5" fill="#FFF"/>'
            '<path d="M{l2},{y1} L{r2},{y2}" stroke="{ink}" stroke-width="6" stroke-linecap="round"/>').format(
        l=f(x - rx), r=f(x + rx), y=f(y), rx=f(rx), ry=f(ry), ink=INK, hx=f(x - 6), hy=f(y + 8),
        l2=f(x - rx - 3), r2=f(x + rx + 3), y1=f(y - lid_tilt), y2=f(y + lid_tilt))


def eye_arc(x, y, up=True, w=21):
    """Closed eye: a happy arc (up) or a sleepy one (down)."""
    if up:
        return '<path d="M%s,%s Q%s,%s %s,%s" fill="none" stroke="%s" stroke-width="8" stroke-linecap="round"/>' % (
            f(x - w), f(y + 8), f(x), f(y - 18), f(x + w), f(y + 8), INK)
    return '<path d="M%s,%s Q%s,%s %s,%s" fill="none" stroke="%s" stroke-width="7" stroke-linecap="round"/>' % (
        f(x - w), f(y - 2), f(x), f(y + 14), f(x + w), f(y - 2), INK)


def lashes(x, y, side, top=-27):
    """Two small lashes at the outer corner; side is -1 (left eye) or 1 (right eye)."""
    ox = x + side * 17
    oy = y + top * 0.72
    return ('<path d="M{a},{b} L{c},{d} M{e},{g} L{h},{i}" stroke="{ink}" stroke-width="5" stroke-linecap="round"/>'
            .format(a=f(ox), b=f(oy), c=f(ox + side * 11), d=f(oy - 9),
                    e=f(ox + side * 5), g=f(oy + 8), h=f(ox + side * 17), i=f(oy + 3), ink=INK))


def cheeks(p, opacity=0.62):
    return ('<ellipse cx="168" cy="306" rx="22" ry="13" fill="%s" opacity="%s"/>'
            '<ellipse cx="344" cy="306" rx="22" ry="13" fill="%s" opacity="%s"/>' % (p.cheek, opacity, p.cheek, opacity))


def stroke(d, w=6, color=INK):
    return '<path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="round" stroke-linejoin="round"/>' % (d, color, w)


def face(p, pose):
    out = []
    L, R, Y = EYE_L, EYE_R, EYE_Y
    if pose == "normal":
        out += [eye_open(L, Y), eye_open(R, Y)]
        if p.lashes:
            out += [lashes(L, Y, -1), lashes(R, Y, 1)]
        out.append(cheeks(p))
        out.append(stroke("M234,300 Q256,320 278,300", 7))
    elif pose == "studying":
        out += [eye_open(L, Y, dy=10, ry=24), eye_open(R, Y, dy=10, ry=24)]
        if p.lashes:
            out += [lashes(L, Y + 10, -1, top=-24), lashes(R, Y + 10, 1, top=-24)]
        out.append(stroke("M186,218 Q204,210 222,216", 5))
        out.append(stroke("M290,216 Q308,210 326,218", 5))
        out.append(cheeks(p, 0.45))
        out.append(stroke("M244,306 Q256,314 268,306", 6))
    elif pose == "sleeping":
        out += [eye_arc(L, Y + 4, up=False), eye_arc(R, Y + 4, up=False)]
        if p.lashes:
            out += [stroke("M%s,%s l-10,6" % (L - 20, Y + 3), 4), stroke("M%s,%s l10,6" % (R + 20, Y + 3), 4)]
        out.append(cheeks(p, 0.6))
        out.append('<ellipse cx="256" cy="308" rx="9" ry="10" fill="%s"/>' % INK)
        out.append('<circle cx="282" cy="316" r="11" fill="#CFEFFF" opacity="0.75" stroke="#FFFFFF" stroke-width="2"/>')
        out.append('<circle cx="278" cy="312" r="3" fill="#FFFFFF"/>')
    elif pose == "fire":
        out += [eye_open(L, Y + 4, ry=24, rx=20), eye_open(R, Y + 4, ry=24, rx=20)]
        out.append(stroke("M176,220 L226,236", 9))
        out.append(stroke("M336,220 L286,236", 9))
        if p.lashes:
            out += [lashes(L, Y + 6, -1, top=-22), lashes(R, Y + 6, 1, top=-22)]
        out.append(cheeks(p, 0.6))
        out.append('<path d="M224,298 Q256,348 288,298 Q256,306 224,298 Z" fill="%s"/>' % INK)
        out.append('<path d="M229,300 Q256,308 283,300 L281,307 Q256,315 231,307 Z" fill="#FFFFFF"/>')
        out.append('<ellipse cx="256" cy="326" rx="11" ry="5" fill="#FF7F9E"/>')
    elif pose == "phone":
        out += [eye_open(L, Y, dx=9, dy=6), eye_open(R, Y, dx=9, dy=6)]
        if p.lashes:
            out += [lashes(L + 9, Y + 6, -1), lashes(R + 9, Y + 6, 1)]
        out.append(cheeks(p, 0.5))
        out.append(stroke("M240,306 Q258,316 276,302", 6))
    elif pose == "exhausted":
        for (x, side) in ((L, -1), (R, 1)):
            y = Y + 10
            out.append('<path d="M%s,%s A19,16 0 0 0 %s,%s Z" fill="%s"/>' % (f(x - 19), f(y), f(x + 19), f(y), INK))
            out.append('<circle cx="%s" cy="%s" r="4.5" fill="#FFF"/>' % (f(x - 5), f(y + 6)))
            # The heavy lid droops at the outer corner.
            ox, ix = x + side * 24, x - side * 24
            out.append(stroke("M%s,%s Q%s,%s %s,%s" % (f(ix), f(y - 3), f(x), f(y - 5), f(ox), f(y + 7)), 6))
            if p.lashes:
                out.append(stroke("M%s,%s l%s,7" % (f(ox), f(y + 7), side * 9), 4))
        out.append(stroke("M184,296 Q204,306 224,296", 4, "#6B5B95"))
        out.append(stroke("M288,296 Q308,306 328,296", 4, "#6B5B95"))
        out.append('<ellipse cx="256" cy="320" rx="13" ry="11" fill="%s"/>' % INK)
        out.append('<path d="M247,326 Q256,336 265,326 Q256,322 247,326 Z" fill="#FF7F9E"/>')
    elif pose == "achieved":
        out += [eye_arc(L, Y), eye_arc(R, Y)]
        if p.lashes:
            out += [stroke("M%s,%s l-10,-4" % (L - 20, Y + 6), 4), stroke("M%s,%s l10,-4" % (R + 20, Y + 6), 4)]
        out.append(cheeks(p, 0.7))
        out.append('<path d="M222,294 Q256,352 290,294 Q256,302 222,294 Z" fill="%s"/>' % INK)
        out.append('<ellipse cx="256" cy="324" rx="14" ry="7" fill="#FF7F9E"/>')
    return "".join(out)


def headphones(p, pose):
    if not p.band:
        return ""
    out = []
    # The band rests on the head; the cups sit over the sides.
    out.append('<path d="M104,270 C86,70 426,70 408,270" fill="none" stroke="%s" stroke-width="22" stroke-linecap="round"/>' % p.band)
    out.append('<path d="M120,200 C140,112 372,112 392,200" fill="none" stroke="#FFFFFF" stroke-width="4" stroke-linecap="round" opacity="0.22"/>')
    for cx in (100, 412):
        out.append('<rect x="%s" y="232" width="58" height="100" rx="26" fill="url(#cup)"/>' % (cx - 29))
        inner = cx + (14 if cx < 256 else -14)
        out.append('<rect x="%s" y="246" width="22" height="72" rx="11" fill="%s"/>' % (inner - 11, p.cushion))
        out.append('<rect x="%s" y="244" width="10" height="40" rx="5" fill="#FFFFFF" opacity="0.35"/>' % (cx - 16))
    if p.bow:
        # A bow on the left of the band.
        bx, by = 156, 132
        out.append('<g transform="rotate(-38 %s %s)">' % (bx, by))
        out.append('<path d="M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z" fill="%s"/>' % (
            bx, by, bx - 26, by - 40, bx - 60, by - 22, bx - 52, by + 6, bx - 44, by + 30, bx - 16, by + 18, bx, by, p.bow))
        out.append('<path d="M%s,%s C%s,%s %s,%s %s,%s C%s,%s %s,%s %s,%s Z" fill="%s"/>' % (
            bx, by, bx + 26, by - 40, bx + 60, by - 22, bx + 52, by + 6, bx + 44, by + 30, bx + 16, by + 18, bx, by, p.bow))
        out.append('<circle cx="%s" cy="%s" r="13" fill="%s"/>' % (bx, by, darken(p.bow, 0.15)))
        out.append('<ellipse cx="%s" cy="%s" rx="11" ry="5" fill="#FFFFFF" opacity="0.45"/>' % (bx - 34, by - 14))
        out.append('<ellipse cx="%s" cy="%s" rx="11" ry="5" fill="#FFFFFF" opacity="0.45"/>' % (bx + 32, by - 14))
        out.append('</g>')
    if p.tuft == "star":
        # A small crescent moon pin on the band.
        out.append('<path d="M370,146 A22,22 0 1 1 338,116 A17,17 0 1 0 370,146 Z" fill="%s"/>' % p.accent)
    return "".join(out)


def arm(p, x1, y1, x2, y2, cx=None, cy=None, outline=True):
    """An arm as a thick round stroke from the shoulder to the hand."""
    if cx is None:
        d = "M%s,%s L%s,%s" % (f(x1), f(y1), f(x2), f(y2))
    else:
        d = "M%s,%s Q%s,%s %s,%s" % (f(x1), f(y1), f(cx), f(cy), f(x2), f(y2))
    out = []
    if outline:
        out.append('<path d="%s" fill="none" stroke="%s" stroke-width="42" stroke-linecap="round"/>' % (d, p.dark))
    out.append('<path d="%s" fill="none" stroke="%s" stroke-width="34" stroke-linecap="round"/>' % (d, p.base))
    out.append('<circle cx="%s" cy="%s" r="9" fill="#FFFFFF" opacity="0.25"/>' % (f(x2 - 5), f(y2 - 6)))
    return "".join(out)


def hand(p, x, y, r=19):
    return ('<circle cx="%s" cy="%s" r="%s" fill="%s"/><circle cx="%s" cy="%s" r="%s" fill="%s"/>'
            '<circle cx="%s" cy="%s" r="6" fill="#FFFFFF" opacity="0.25"/>'
            % (f(x), f(y), f(r + 4), p.dark, f(x), f(y), f(r), p.base, f(x - 5), f(y - 6)))


def pencil(x, y, angle):
    return ('<g transform="translate(%s %s) rotate(%s)">'
            '<rect x="-9" y="-92" width="18" height="78" rx="3" fill="#FFC93C"/>'
            '<rect x="-9" y="-92" width="6" height="78" fill="#FFE08A"/>'
            '<rect x="-9" y="-104" width="18" height="14" rx="4" fill="#FF8FA3"/>'
            '<rect x="-9" y="-93" width="18" height="5" fill="#C9CED6"/>'
            '<path d="M-9,-14 L9,-14 L0,8 Z" fill="#F4D3A1"/>'
            '<path d="M-3,-1 L3,-1 L0,8 Z" fill="%s"/>'
            '</g>' % (f(x), f(y), f(angle), INK))


def book(cover):
    return ('<path d="M256,364 Q208,350 154,360 L154,444 Q208,434 256,448 Q304,434 358,444 L358,360 Q304,350 256,364 Z" fill="%s"/>'
            '<path d="M256,362 Q212,346 164,354 L164,432 Q212,424 256,438 Z" fill="#FFFDF6"/>'
            '<path d="M256,362 Q300,346 348,354 L348,432 Q300,424 256,438 Z" fill="#F4EFE2"/>'
            '<path d="M256,362 L256,438" stroke="#D9CFB8" stroke-width="3"/>'
            '<path d="M180,374 Q210,368 240,376 M180,390 Q210,384 240,392 M180,406 Q206,400 232,406 '
            'M272,376 Q302,368 332,374 M272,392 Q302,384 332,390 M272,408 Q296,402 320,406" '
            'fill="none" stroke="#C6CBD6" stroke-width="4" stroke-linecap="round"/>' % cover)


def phone(x, y, angle):
    return ('<g transform="translate(%s %s) rotate(%s)">'
            '<ellipse cx="0" cy="-20" rx="80" ry="80" fill="url(#screenGlow)"/>'
            '<rect x="-28" y="-58" width="56" height="100" rx="12" fill="#262A40"/>'
            '<rect x="-23" y="-51" width="46" height="82" rx="7" fill="url(#screen)"/>'
            '<rect x="-16" y="-40" width="24" height="6" rx="3" fill="#FFFFFF" opacity="0.85"/>'
            '<rect x="-16" y="-28" width="32" height="6" rx="3" fill="#FFFFFF" opacity="0.6"/>'
            '<rect x="-16" y="-14" width="18" height="14" rx="4" fill="#FF7FB0" opacity="0.9"/>'
            '<rect x="-6" y="-55" width="12" height="3" rx="1.5" fill="#555A78"/>'
            '</g>' % (f(x), f(y), f(angle)))


def trophy(x, y, s=1.0):
    return ('<g transform="translate(%s %s) scale(%s)">'
            '<path d="M-30,-40 C-62,-42 -62,-2 -24,0" fill="none" stroke="#E9A21E" stroke-width="9" stroke-linecap="round"/>'
            '<path d="M30,-40 C62,-42 62,-2 24,0" fill="none" stroke="#E9A21E" stroke-width="9" stroke-linecap="round"/>'
            '<path d="M-36,-54 L36,-54 C36,-10 22,12 0,16 C-22,12 -36,-10 -36,-54 Z" fill="url(#gold)"/>'
            '<path d="M-26,-48 C-26,-22 -18,-6 -8,2" fill="none" stroke="#FFFFFF" stroke-width="6" stroke-linecap="round" opacity="0.55"/>'
            '<rect x="-8" y="14" width="16" height="20" fill="#E9A21E"/>'
            '<rect x="-28" y="32" width="56" height="16" rx="5" fill="#8A5A2B"/>'
            '<rect x="-20" y="36" width="40" height="6" rx="3" fill="#FFD15C"/>'
            '<path d="%s" fill="#FFFFFF" opacity="0.9"/>'
            '</g>' % (f(x), f(y), f(s), star_path(2, -26, 13, 6)))


def zzz(color):
    out = []
    for (x, y, size, op) in [(352, 180, 50, 1.0), (398, 126, 40, 0.85), (436, 82, 30, 0.7)]:
        out.append('<text x="%s" y="%s" font-family="DejaVu Sans" font-weight="bold" font-size="%s" '
                   'fill="%s" stroke="#FFFFFF" stroke-width="3" opacity="%s">Z</text>' % (x, y, size, color, op))
    return "".join(out)


def arms_and_props(p, pose):
    """Returns (behind, middle, front): arms behind the body, raised arms over the body
    but under the headphone cups, and arms and props in front of everything."""
    behind, middle, front = [], [], []
    if pose == "normal":
        behind.append(arm(p, 150, 340, 110, 392, outline=False))
        front.append(arm(p, 372, 352, 418, 340, 404, 370))
        front.append(pencil(424, 330, 24))
        front.append(hand(p, 420, 338, 18))
    elif pose == "studying":
        front.append(book(darken(p.base, 0.15)))
        front.append(arm(p, 150, 350, 170, 412, 140, 390))
        front.append(arm(p, 362, 350, 342, 412, 372, 390))
    elif pose == "sleeping":
        behind.append(arm(p, 150, 350, 118, 396, outline=False))
        behind.append(arm(p, 362, 350, 394, 396, outline=False))
    elif pose == "fire":
        behind.append(arm(p, 150, 350, 106, 396, outline=False))
        middle.append(arm(p, 368, 330, 452, 204, 440, 300))
        front.append(hand(p, 452, 200, 24))
        front.append('<path d="M434,210 Q446,200 458,210" fill="none" stroke="%s" stroke-width="4" stroke-linecap="round" opacity="0.6"/>' % p.dark)
    elif pose == "phone":
        behind.append(arm(p, 150, 350, 114, 398, outline=False))
        front.append(phone(350, 330, -14))
        front.append(arm(p, 384, 380, 360, 364, 396, 382))
        front.append(hand(p, 356, 362, 17))
    elif pose == "exhausted":
        behind.append(arm(p, 146, 360, 128, 426, outline=False))
        behind.append(arm(p, 366, 360, 384, 426, outline=False))
    elif pose == "achieved":
        middle.append(arm(p, 150, 336, 66, 204, 72, 300))
        middle.append(arm(p, 362, 336, 440, 212, 436, 300))
        front.append(hand(p, 66, 200, 22))
        front.append(trophy(442, 138, 1.05))
        front.append(hand(p, 440, 208, 22))
    return "".join(behind), "".join(middle), "".join(front)


def fire_band():
    return ('<path d="M126,214 Q256,168 386,214 L384,240 Q256,196 128,240 Z" fill="#E8412F"/>'
            '<path d="M130,220 Q256,178 382,220" fill="none" stroke="#FFFFFF" stroke-width="3" opacity="0.35"/>'
            '<path d="M386,222 C410,206 436,196 466,204 C446,214 426,222 392,236 Z" fill="#E8412F"/>'
            '<path d="M388,230 C414,232 440,244 458,264 C432,258 410,250 386,240 Z" fill="#C9301F"/>'
            '<circle cx="388" cy="228" r="11" fill="#C9301F"/>')


def background(p, pose):
    out = []
    if pose == "fire":
        outer = [(92, 300, 150, -0.35), (160, 392, 170, -0.2), (256, 440, 200, 0.0),
                 (352, 392, 170, 0.2), (420, 300, 150, 0.35)]
        for (cx, h, w, lean) in outer:
            out.append('<path d="%s" fill="url(#auraOut)"/>' % flame_path(cx, 440, w, h, lean))
        inner = [(120, 230, 100, -0.3), (180, 320, 120, -0.18), (256, 360, 140, 0.0),
                 (332, 320, 120, 0.18), (392, 230, 100, 0.3)]
        for (cx, h, w, lean) in inner:
            out.append('<path d="%s" fill="url(#auraIn)"/>' % flame_path(cx, 440, w, h, lean))
    elif pose == "achieved":
        out.append('<circle cx="256" cy="250" r="244" fill="url(#rays)"/>')
        for i in range(12):
            a = i * 30
            out.append('<path d="M256,250 L%s,%s L%s,%s Z" fill="url(#rayFill)"/>' % (
                f(256 + 236 * math.cos(math.radians(a - 6))), f(250 + 236 * math.sin(math.radians(a - 6))),
                f(256 + 236 * math.cos(math.radians(a + 6))), f(250 + 236 * math.sin(math.radians(a + 6)))))
    elif pose == "sleeping":
        out.append('<circle cx="256" cy="280" r="240" fill="url(#night)"/>')
        out.append('<path d="M118,92 A34,34 0 1 1 70,44 A26,26 0 1 0 118,92 Z" fill="#FFE9A8"/>')
        out.append('<path d="%s" fill="#FFE9A8" opacity="0.9"/>' % sparkle_path(150, 60, 10))
        out.append('<path d="%s" fill="#FFE9A8" opacity="0.7"/>' % sparkle_path(52, 132, 7))
    return "".join(out)


def foreground(p, pose):
    out = []
    if pose == "sleeping":
        out.append(zzz(p.accent if p.accent != p.base else darken(p.base, 0.2)))
    elif pose == "fire":
        for (x, y, r) in [(84, 150, 6), (430, 120, 5), (150, 84, 4), (360, 64, 5), (60, 300, 4), (470, 330, 5)]:
            out.append('<circle cx="%s" cy="%s" r="%s" fill="#FFD23F"/>' % (x, y, r))
    elif pose == "phone":
        out.append('<g transform="translate(404 168)">'
                   '<rect x="-36" y="-26" width="72" height="48" rx="16" fill="#FFFFFF" stroke="%s" stroke-width="3"/>'
                   '<path d="M-10,20 L-18,36 L4,22 Z" fill="#FFFFFF"/>'
                   '<circle cx="-16" cy="-2" r="6" fill="#FF7FB0"/><circle cx="2" cy="-2" r="6" fill="#FFB347"/>'
                   '<circle cx="20" cy="-2" r="6" fill="#5DB2F2"/></g>' % "#E1E4EE")
        out.append('<circle cx="376" cy="268" r="13" fill="#FF4F6D"/>'
                   '<text x="376" y="275" font-family="DejaVu Sans" font-weight="bold" font-size="18" '
                   'text-anchor="middle" fill="#FFFFFF">3</text>')
    elif pose == "exhausted":
        out.append('<path d="M364,176 C372,192 380,202 380,212 C380,224 364,226 360,214 C358,206 362,194 364,176 Z" fill="#8FD8FF" stroke="#FFFFFF" stroke-width="2"/>')
        out.append('<path d="M150,196 C156,208 162,216 162,223 C162,232 150,234 147,225 C146,219 148,210 150,196 Z" fill="#8FD8FF" stroke="#FFFFFF" stroke-width="2" opacity="0.85"/>')
        # A little storm of tired thoughts.
        out.append('<path d="M376,70 C356,52 388,36 400,56 C406,34 440,40 436,62 C456,60 462,90 440,94 '
                   'L386,94 C366,94 362,74 376,70 Z" fill="#E7E9F2" stroke="#B9BFD3" stroke-width="3"/>')
        out.append(stroke("M398,74 C398,66 410,66 410,74 C410,84 392,84 392,72 C392,58 418,58 418,74", 4, "#7A8099"))
        out.append('<circle cx="380" cy="112" r="7" fill="#E7E9F2" stroke="#B9BFD3" stroke-width="2"/>')
        out.append('<circle cx="368" cy="130" r="4.5" fill="#E7E9F2" stroke="#B9BFD3" stroke-width="2"/>')
    elif pose == "achieved":
        colors = ["#FF6B8B", "#FFC83D", "#5DD6FF", "#8BE36B", "#B48CFF"]
        conf = [(58, 120, 20), (120, 60, -30), (190, 40, 45), (330, 44, -15), (470, 250, 30), (60, 330, -40),
                (460, 380, 15), (40, 220, 60), (300, 92, 70)]
        for i, (x, y, a) in enumerate(conf):
            out.append('<rect x="%s" y="%s" width="14" height="8" rx="2" fill="%s" transform="rotate(%s %s %s)"/>'
                       % (x - 7, y - 4, colors[i % len(colors)], a, x, y))
        for (x, y, r, c) in [(92, 178, 16, "#FFC83D"), (238, 56, 12, "#FFC83D"), (484, 160, 12, "#FFE27A"),
                             (454, 430, 10, "#FFC83D")]:
            out.append('<path d="%s" fill="%s"/>' % (star_path(x, y, r, r * 0.45), c))
        out.append('<path d="%s" fill="#FFFFFF"/>' % sparkle_path(170, 120, 10))
        out.append('<path d="%s" fill="#FFFFFF"/>' % sparkle_path(380, 80, 9))
    return "".join(out)


def character_transform(pose):
    if pose == "exhausted":
        return "translate(256 462) scale(1.05 0.93) translate(-256 -462)"
    if pose == "sleeping":
        return "rotate(-5 256 462)"
    if pose == "achieved":
        return "translate(0 -6)"
    return None


def orvie_svg(p, pose):
    behind, middle, front = arms_and_props(p, pose)
    parts = [background(p, pose)]
    tr = character_transform(pose)
    parts.append('<g transform="%s">' % tr if tr else "<g>")
    parts.append(behind)
    parts.append(body(p, pose))
    parts.append(face(p, pose))
    if pose == "fire":
        parts.append(fire_band())
    parts.append(middle)
    parts.append(headphones(p, pose))
    parts.append(front)
    parts.append("</g>")
    parts.append(foreground(p, pose))
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            'width="512" height="512" viewBox="0 0 512 512">' + defs(p, pose) + "".join(parts) + "</svg>\n")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out_dir = sys.argv[1]
    for p in PACKS:
        d = os.path.join(out_dir, p.id)
        os.makedirs(d, exist_ok=True)
        for pose in p.poses:
            with open(os.path.join(d, pose + ".svg"), "w") as fh:
                fh.write(orvie_svg(p, pose))
    return 0


if __name__ == "__main__":
    sys.exit(main())
