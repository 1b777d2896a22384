#!/usr/bin/env python3
"""The app's other pictures: the Synapse coin, the logo, the nine tier badges and
the three podium medals. Same rules as orvies.py (only what Qt's SVG renderer
draws).

    tools/art/icons.py OUT_DIR    writes synapse_coin.svg, logo.svg,
                                  tier_images/tier N.svg and rankN.svg
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from orvies import f, star_path, sparkle_path, lighten, darken  # noqa: E402

FONT = 'font-family="DejaVu Sans" font-weight="bold"'


def svg(size, body, defs=""):
    return ('<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            'width="{s}" height="{s}" viewBox="0 0 {s} {s}"><defs>{d}</defs>{b}</svg>\n'
            .format(s=size, d=defs, b=body))


def bolt(cx, cy, s):
    """A lightning bolt centred on (cx, cy), about 2 s high."""
    pts = [(0.18, -1.0), (-0.62, 0.14), (-0.06, 0.14), (-0.24, 1.0), (0.62, -0.2), (0.06, -0.2), (0.3, -1.0)]
    return "M" + " L".join("%s,%s" % (f(cx + x * s), f(cy + y * s)) for x, y in pts) + " Z"


# --------------------------------------------------------------------------- coin

def coin():
    d = ('<linearGradient id="rim" x1="0" y1="0" x2="1" y2="1">'
         '<stop offset="0" stop-color="#FFF0A0"/><stop offset="0.5" stop-color="#FFB627"/>'
         '<stop offset="1" stop-color="#D9740B"/></linearGradient>'
         '<radialGradient id="face" cx="0.38" cy="0.32" r="0.75">'
         '<stop offset="0" stop-color="#FFE27A"/><stop offset="0.6" stop-color="#FFB020"/>'
         '<stop offset="1" stop-color="#E88A0C"/></radialGradient>'
         '<linearGradient id="boltFill" x1="0" y1="0" x2="0" y2="1">'
         '<stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="#FFF1B8"/></linearGradient>')
    b = ['<circle cx="128" cy="132" r="116" fill="#B85D05"/>',
         '<circle cx="128" cy="126" r="116" fill="url(#rim)"/>',
         '<circle cx="128" cy="126" r="94" fill="url(#face)" stroke="#D9740B" stroke-width="5"/>']
    for i in range(24):
        a = math.radians(i * 15)
        b.append('<circle cx="%s" cy="%s" r="3.2" fill="#FFF6C8" opacity="0.75"/>'
                 % (f(128 + 105 * math.cos(a)), f(126 + 105 * math.sin(a))))
    # Three small nodes joined to the bolt: the "synapse".
    for (x, y) in [(72, 92), (186, 150), (90, 176)]:
        b.append('<path d="M128,126 L%s,%s" stroke="#C86A07" stroke-width="5" stroke-linecap="round" opacity="0.55"/>' % (x, y))
        b.append('<circle cx="%s" cy="%s" r="9" fill="#C86A07" opacity="0.7"/>' % (x, y))
    b.append('<path d="%s" fill="#C45F05"/>' % bolt(130, 132, 66))
    b.append('<path d="%s" fill="url(#boltFill)" stroke="#C45F05" stroke-width="5" stroke-linejoin="round"/>' % bolt(128, 126, 64))
    b.append('<path d="M60,92 C72,58 104,38 136,36" fill="none" stroke="#FFFFFF" stroke-width="10" stroke-linecap="round" opacity="0.55"/>')
    b.append('<path d="%s" fill="#FFFFFF"/>' % sparkle_path(190, 58, 16))
    return svg(256, "".join(b), d)


# --------------------------------------------------------------------------- logo

def logo():
    d = ('<linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">'
         '<stop offset="0" stop-color="#4B3BD6"/><stop offset="0.55" stop-color="#7C4DFF"/>'
         '<stop offset="1" stop-color="#C15BFF"/></linearGradient>'
         '<radialGradient id="glow" cx="0.3" cy="0.2" r="0.8">'
         '<stop offset="0" stop-color="#FFFFFF" stop-opacity="0.35"/>'
         '<stop offset="1" stop-color="#FFFFFF" stop-opacity="0"/></radialGradient>'
         '<linearGradient id="ring" x1="0" y1="0" x2="1" y2="1">'
         '<stop offset="0" stop-color="#FFD45E"/><stop offset="1" stop-color="#FF8A4C"/></linearGradient>'
         '<radialGradient id="head" gradientUnits="userSpaceOnUse" cx="220" cy="220" r="220">'
         '<stop offset="0" stop-color="#FFFFFF"/><stop offset="1" stop-color="#DCD6FF"/></radialGradient>')
    b = ['<rect x="16" y="16" width="480" height="480" rx="112" fill="url(#bg)"/>',
         '<rect x="16" y="16" width="480" height="480" rx="112" fill="url(#glow)"/>',
         # The timer ring: a full faint track and a three-quarter arc.
         '<circle cx="256" cy="268" r="178" fill="none" stroke="#FFFFFF" stroke-width="22" opacity="0.18"/>',
         '<path d="M256,90 A178,178 0 1 1 78,268" fill="none" stroke="url(#ring)" stroke-width="22" stroke-linecap="round"/>',
         '<circle cx="78" cy="268" r="18" fill="#FFFFFF"/>',
         # The Orvie's head with headphones.
         '<path d="M256,150 C326,150 370,206 370,276 C370,346 322,392 256,392 C190,392 142,346 142,276 C142,206 186,150 256,150 Z" fill="url(#head)"/>',
         '<path d="M150,282 C138,150 374,150 362,282" fill="none" stroke="#2B2D52" stroke-width="18" stroke-linecap="round"/>',
         '<rect x="124" y="246" width="44" height="76" rx="20" fill="#FF9F43"/>',
         '<rect x="344" y="246" width="44" height="76" rx="20" fill="#FF9F43"/>',
         '<rect x="133" y="258" width="10" height="36" rx="5" fill="#FFFFFF" opacity="0.45"/>',
         '<ellipse cx="220" cy="276" rx="16" ry="21" fill="#1E2340"/>',
         '<ellipse cx="292" cy="276" rx="16" ry="21" fill="#1E2340"/>',
         '<circle cx="214" cy="267" r="6.5" fill="#FFFFFF"/><circle cx="286" cy="267" r="6.5" fill="#FFFFFF"/>',
         '<path d="M238,318 Q256,334 274,318" fill="none" stroke="#1E2340" stroke-width="7" stroke-linecap="round"/>',
         '<ellipse cx="194" cy="314" rx="15" ry="9" fill="#FF6F96" opacity="0.55"/>',
         '<ellipse cx="318" cy="314" rx="15" ry="9" fill="#FF6F96" opacity="0.55"/>',
         '<path d="%s" fill="#FFFFFF"/>' % sparkle_path(408, 110, 22),
         '<path d="%s" fill="#FFFFFF" opacity="0.7"/>' % sparkle_path(440, 170, 10)]
    return svg(512, "".join(b), d)


# --------------------------------------------------------------------------- tiers

TIERS = [
    # (light, base, dark)
    ("#E2C3A4", "#B98B63", "#6E4A2E"),   # Novice: oak
    ("#FFD0A6", "#E08A4A", "#8E4A1C"),   # Apprentice: bronze
    ("#F4F7FC", "#B9C2D3", "#6C778C"),   # Scholar: silver
    ("#FFF2A8", "#FFC83D", "#B97A0E"),   # Adept: gold
    ("#B8FFE0", "#34D399", "#11795A"),   # Expert: emerald
    ("#BFE3FF", "#4DA3FF", "#1E4FB8"),   # Master: sapphire
    ("#E8D4FF", "#A970FF", "#5A2DB8"),   # Grandmaster: amethyst
    ("#FFC2CA", "#FF4D6A", "#9E1531"),   # Legend: ruby
    ("#FFFFFF", "#FF7AD9", "#5B2BC9"),   # Mythic: prism
]


def hexagon(cx, cy, r, rot=-90):
    pts = []
    for i in range(6):
        a = math.radians(rot + i * 60)
        pts.append("%s,%s" % (f(cx + r * math.cos(a)), f(cy + r * math.sin(a))))
    return "M" + " L".join(pts) + " Z"


def wing(side, color, dark):
    """Three feathers beside the badge; side -1 left, 1 right."""
    out = []
    for i, (dy, length) in enumerate([(-26, 66), (2, 58), (28, 46)]):
        x0 = 128 + side * 74
        y0 = 130 + dy
        x1 = 128 + side * (74 + length)
        y1 = y0 - 20 + i * 6
        out.append('<path d="M%s,%s Q%s,%s %s,%s Q%s,%s %s,%s Z" fill="%s" stroke="%s" stroke-width="3" stroke-linejoin="round"/>' % (
            f(x0), f(y0 - 11), f((x0 + x1) / 2), f(y1 - 18), f(x1), f(y1),
            f((x0 + x1) / 2), f(y0 + 14), f(x0), f(y0 + 11), color, dark))
    return "".join(out)


def crown(color, dark):
    return ('<path d="M92,58 L104,22 L128,46 L152,22 L164,58 Z" fill="%s" stroke="%s" stroke-width="4" stroke-linejoin="round"/>'
            '<circle cx="104" cy="20" r="6" fill="#FFFFFF"/><circle cx="152" cy="20" r="6" fill="#FFFFFF"/>'
            '<circle cx="128" cy="42" r="6" fill="#FF4D6A"/>' % (color, dark))


def tier(n):
    light, base, dark = TIERS[n - 1]
    d = ('<linearGradient id="metal" x1="0" y1="0" x2="1" y2="1">'
         '<stop offset="0" stop-color="%s"/><stop offset="0.5" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
         '<radialGradient id="core" cx="0.4" cy="0.3" r="0.8">'
         '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></radialGradient>'
         % (light, base, dark, lighten(dark, 0.15), darken(dark, 0.35)))
    if n == 9:
        d = ('<linearGradient id="metal" x1="0" y1="0" x2="1" y2="1">'
             '<stop offset="0" stop-color="#FFD45E"/><stop offset="0.33" stop-color="#FF7AD9"/>'
             '<stop offset="0.66" stop-color="#7AA8FF"/><stop offset="1" stop-color="#5EE6C0"/></linearGradient>'
             '<radialGradient id="core" cx="0.4" cy="0.3" r="0.8">'
             '<stop offset="0" stop-color="#4A2A9E"/><stop offset="1" stop-color="#1A0F45"/></radialGradient>')
    b = []
    group = (n - 1) // 3       # 0: plain, 1: wings, 2: wings and crown
    if group >= 1:
        feather = light if n != 9 else "#E6DBFF"
        b.append(wing(-1, feather, dark))
        b.append(wing(1, feather, dark))
    b.append('<path d="%s" fill="%s"/>' % (hexagon(128, 136, 84), darken(dark, 0.2)))
    b.append('<path d="%s" fill="url(#metal)"/>' % hexagon(128, 130, 84))
    b.append('<path d="%s" fill="url(#core)"/>' % hexagon(128, 130, 64))
    b.append('<path d="M76,96 L128,66 L172,92" fill="none" stroke="#FFFFFF" stroke-width="6" stroke-linecap="round" stroke-linejoin="round" opacity="0.35"/>')
    # Stars over the number: one, two or three within each group.
    count = (n - 1) % 3 + 1
    xs = {1: [128], 2: [114, 142], 3: [104, 128, 152]}[count]
    for x in xs:
        b.append('<path d="%s" fill="%s"/>' % (star_path(x, 94, 9, 4), light if n != 9 else "#FFD45E"))
    b.append('<text x="128" y="160" %s font-size="58" text-anchor="middle" fill="%s">%d</text>'
             % (FONT, darken(dark, 0.5), n))
    b.append('<text x="128" y="156" %s font-size="58" text-anchor="middle" fill="#FFFFFF">%d</text>' % (FONT, n))
    if group == 2:
        b.append(crown(light if n != 9 else "#FFD45E", dark))
    if n >= 8:
        b.append('<path d="%s" fill="#FFFFFF"/>' % sparkle_path(198, 208, 12))
        b.append('<path d="%s" fill="#FFFFFF" opacity="0.8"/>' % sparkle_path(50, 60, 9))
    # A ribbon below.
    b.append('<path d="M74,206 L182,206 L172,232 L182,244 L74,244 L84,232 Z" fill="%s"/>' % base)
    b.append('<path d="M74,206 L182,206 L182,214 L74,214 Z" fill="#FFFFFF" opacity="0.3"/>')
    return svg(256, "".join(b), d)


# --------------------------------------------------------------------------- podium medals

MEDALS = {1: ("#FFF2A8", "#FFC83D", "#B97A0E", "#E8412F"),
          2: ("#F4F7FC", "#B9C2D3", "#6C778C", "#4DA3FF"),
          3: ("#FFD0A6", "#E08A4A", "#8E4A1C", "#34D399")}


def medal(n):
    light, base, dark, ribbon = MEDALS[n]
    d = ('<linearGradient id="metal" x1="0" y1="0" x2="1" y2="1">'
         '<stop offset="0" stop-color="%s"/><stop offset="0.5" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
         '<linearGradient id="inner" x1="1" y1="1" x2="0" y2="0">'
         '<stop offset="0" stop-color="%s"/><stop offset="1" stop-color="%s"/></linearGradient>'
         % (light, base, dark, lighten(base, 0.1), darken(base, 0.12)))
    b = ['<path d="M70,10 L112,10 L150,96 L108,96 Z" fill="%s"/>' % ribbon,
         '<path d="M186,10 L144,10 L106,96 L148,96 Z" fill="%s"/>' % darken(ribbon, 0.18),
         '<path d="M82,10 L92,10 L126,86 L116,86 Z" fill="#FFFFFF" opacity="0.35"/>',
         '<circle cx="128" cy="160" r="84" fill="%s"/>' % darken(dark, 0.2),
         '<circle cx="128" cy="154" r="84" fill="url(#metal)"/>',
         '<circle cx="128" cy="154" r="64" fill="url(#inner)" stroke="%s" stroke-width="4"/>' % lighten(base, 0.45)]
    for i in range(16):
        a = math.radians(i * 22.5)
        b.append('<circle cx="%s" cy="%s" r="3" fill="#FFFFFF" opacity="0.55"/>'
                 % (f(128 + 74 * math.cos(a)), f(154 + 74 * math.sin(a))))
    b.append('<text x="128" y="184" %s font-size="84" text-anchor="middle" fill="%s">%d</text>' % (FONT, darken(dark, 0.35), n))
    b.append('<text x="128" y="179" %s font-size="84" text-anchor="middle" fill="#FFFFFF">%d</text>' % (FONT, n))
    b.append('<path d="M66,126 C76,100 98,82 124,78" fill="none" stroke="#FFFFFF" stroke-width="8" stroke-linecap="round" opacity="0.5"/>')
    if n == 1:
        b.append('<path d="%s" fill="#FFFFFF"/>' % sparkle_path(196, 98, 14))
    return svg(256, "".join(b), d)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    out = sys.argv[1]
    os.makedirs(os.path.join(out, "tier_images"), exist_ok=True)
    files = {"synapse_coin.svg": coin(), "logo.svg": logo()}
    for n in range(1, 10):
        files[os.path.join("tier_images", "tier %d.svg" % n)] = tier(n)
    for n in (1, 2, 3):
        files["rank%d.svg" % n] = medal(n)
    for name, text in files.items():
        with open(os.path.join(out, name), "w") as fh:
            fh.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
