#!/usr/bin/python3
"""Draws the program's icon (a tooth on a dark ground under a crosshair) at
the hicolor sizes into data/icons/NxN.png. Run from the source tree:
    /usr/bin/python3 tools/symbol_zeichnen.py
"""
from pathlib import Path

from PIL import Image, ImageDraw, ImageFilter

GROSS = 1024
GROESSEN = (16, 24, 32, 48, 64, 128, 256, 512)


def zeichne() -> Image.Image:
    s = GROSS
    bild = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    d = ImageDraw.Draw(bild)
    # Ground: a dark rounded square with a soft blue glow in the middle.
    d.rounded_rectangle((40, 40, s - 40, s - 40), radius=200, fill=(22, 24, 30, 255))
    schein = Image.new("RGBA", (s, s), (0, 0, 0, 0))
    ImageDraw.Draw(schein).ellipse((200, 170, s - 200, s - 230), fill=(40, 110, 200, 120))
    schein = schein.filter(ImageFilter.GaussianBlur(90))
    maske = Image.new("L", (s, s), 0)
    ImageDraw.Draw(maske).rounded_rectangle((40, 40, s - 40, s - 40), radius=200, fill=255)
    bild.paste(schein, (0, 0), Image.composite(schein, Image.new("RGBA", (s, s)), maske))

    # The tooth: a crown of three lobes over two tapering roots.
    zahn = (236, 232, 220, 255)
    d.polygon([(330, 520), (400, 840), (450, 860), (490, 600), (534, 600), (574, 860),
               (624, 840), (694, 520)], fill=zahn)
    d.ellipse((300, 250, 560, 600), fill=zahn)
    d.ellipse((464, 250, 724, 600), fill=zahn)
    d.ellipse((380, 300, 644, 610), fill=zahn)
    # The pulp, darker inside the tooth.
    pulpa = (190, 120, 120, 255)
    d.ellipse((470, 400, 554, 560), fill=pulpa)
    d.polygon([(478, 520), (500, 760), (524, 760), (546, 520)], fill=pulpa)

    # The crosshair of the planes through it.
    blau = (90, 170, 255, 255)
    d.ellipse((222, 222, s - 222, s - 222), outline=blau, width=26)
    for a, b in (((512, 120), (512, 300)), ((512, 724), (512, 904)),
                 ((120, 512), (300, 512)), ((724, 512), (904, 512))):
        d.line((a, b), fill=blau, width=26)
    return bild


def main() -> None:
    ziel = Path(__file__).resolve().parent.parent / "data" / "icons"
    ziel.mkdir(parents=True, exist_ok=True)
    gross = zeichne()
    for n in GROESSEN:
        gross.resize((n, n), Image.LANCZOS).save(ziel / f"{n}x{n}.png", optimize=True)


if __name__ == "__main__":
    main()
