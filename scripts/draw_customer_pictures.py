#!/usr/bin/env python3
"""Draw the customer window's pictures with the shapes of draw_pictures.py.

Usage:
    python3 scripts/draw_customer_pictures.py

Writes forms/pictures/customer_qr_background.png (the window's background) and
program_files/qr_code.bmp (what the window shows until a payment puts its own
code there). Both are committed; run this again only after changing a drawing
here, and commit the script and the pictures together. Same bytes on every run.
"""

import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from draw_pictures import (BODY, TEAL_BANNER_BOTTOM, TEAL_BANNER_TOP, WHITE,  # noqa: E402
                           Canvas, png_bytes, rect, rounded_rect, vertical_gradient)

FRAME = (0xD4, 0xDA, 0xDA)
MARK = (0xC4, 0xCC, 0xCC)
PALE = (0xFA, 0xFB, 0xFB)


def customer_qr_background():
    """800 x 600: a banner for the caption, a white card behind the 450 x 450 picture."""
    c = Canvas(800, 600)
    c.fill(rect(0, 0, 800, 600), BODY)
    c.fill(rect(0, 0, 800, 84), vertical_gradient(TEAL_BANNER_TOP, TEAL_BANNER_BOTTOM, 0, 84))
    c.fill(rounded_rect(159, 107, 641, 589, 10, 10, 10, 10), FRAME)
    c.fill(rounded_rect(160, 108, 640, 588, 9, 9, 9, 9), WHITE)
    return c


def waiting_code():
    """450 x 450: three pale finder marks and scan corners; it encodes nothing."""
    c = Canvas(450, 450)
    c.fill(rect(0, 0, 450, 450), PALE)
    for x, y in ((75, 75), (285, 75), (75, 285)):
        c.fill(rounded_rect(x, y, x + 90, y + 90, 10, 10, 10, 10), MARK)
        c.fill(rounded_rect(x + 13, y + 13, x + 77, y + 77, 5, 5, 5, 5), PALE)
        c.fill(rounded_rect(x + 26, y + 26, x + 64, y + 64, 4, 4, 4, 4), MARK)
    for x0, y0, dx, dy in ((20, 20, 1, 1), (430, 20, -1, 1), (20, 430, 1, -1), (430, 430, -1, -1)):
        c.fill(rect(min(x0, x0 + 50 * dx), min(y0, y0 + 6 * dy),
                    max(x0, x0 + 50 * dx), max(y0, y0 + 6 * dy)), TEAL_BANNER_BOTTOM)
        c.fill(rect(min(x0, x0 + 6 * dx), min(y0, y0 + 50 * dy),
                    max(x0, x0 + 6 * dx), max(y0, y0 + 50 * dy)), TEAL_BANNER_BOTTOM)
    return c


def bmp_bytes(canvas):
    """A 24-bit bottom-up bitmap of the canvas over white."""
    row_bytes = (canvas.width * 3 + 3) & ~3
    pixels = bytearray()
    for row in reversed(canvas.rgba_rows()):
        line = bytearray()
        for i in range(canvas.width):
            r, g, b, a = row[4 * i:4 * i + 4]
            over = lambda v: (v * a + 255 * (255 - a) + 127) // 255  # noqa: E731
            line += bytes((over(b), over(g), over(r)))
        line += b"\x00" * (row_bytes - len(line))
        pixels += line
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, canvas.width, canvas.height, 1, 24, 0, len(pixels),
                       2835, 2835, 0, 0)
    return header + info + bytes(pixels)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    outputs = (
        (os.path.join(root, "forms", "pictures", "customer_qr_background.png"),
         png_bytes(customer_qr_background())),
        (os.path.join(root, "program_files", "qr_code.bmp"), bmp_bytes(waiting_code())),
    )
    for path, data in outputs:
        with open(path, "wb") as out:
            out.write(data)
        print(path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
