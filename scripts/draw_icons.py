#!/usr/bin/env python3
"""Draw the program's icon for the desktop menu, in the sizes of the hicolor theme.

Usage:
    python3 scripts/draw_icons.py [OUTPUT_FOLDER]

OUTPUT_FOLDER defaults to packaging/icons/. The icon is the cashier window's logo (the currency
mark) on a teal disc, so it reads on light and dark menus alike. Like the skin pictures, the icons
are committed; run this again only after changing the drawing, and commit both.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import draw_pictures as draw  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256)


def program_icon(size):
    c = draw.Canvas(size, size)
    s = size / 24.0
    c.fill(draw.circle(12 * s, 12 * s, 11.5 * s), draw.TEAL_DARK)
    c.fill(draw.circle(12 * s, 12 * s, 10.3 * s), draw.TEAL)
    draw.yuan_sign(c, 12 * s, 12.3 * s, 12 * s, draw.WHITE, 1.9 * s)
    return c


def main(argv):
    if len(argv) > 2:
        sys.stderr.write("usage: draw_icons.py [OUTPUT_FOLDER]\n")
        return 2
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    folder = argv[1] if len(argv) == 2 else os.path.join(root, "packaging", "icons")
    os.makedirs(folder, exist_ok=True)
    for size in SIZES:
        path = os.path.join(folder, "corvanta-%d.png" % size)
        with open(path, "wb") as out:
            out.write(draw.png_bytes(program_icon(size)))
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
