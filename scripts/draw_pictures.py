#!/usr/bin/env python3
"""Draw the skin pictures that Corvanta's windows carry.

Usage:
    python3 scripts/draw_pictures.py [OUTPUT_FOLDER]

OUTPUT_FOLDER defaults to forms/pictures/ next to this script's folder. The
pictures are committed to the repository; run this again only after changing a
drawing here, and commit the script and the PNG files together.

Every picture is drawn here from shapes, so the skin owes nothing to any other
program. Only the Python 3 standard library is used (the PNG writer is zlib +
struct), and the output is the same bytes on every run: no time stamps, no
randomness, fixed compression settings.
"""

import math
import os
import struct
import sys
import zlib

# Palette. The accent is one teal throughout; lighter for hover, darker for
# pressed, so every clickable picture answers the mouse the same way.
TEAL = (0x2B, 0xA3, 0x9B)
TEAL_LIGHT = (0x3F, 0xB6, 0xAE)
TEAL_DARK = (0x22, 0x87, 0x80)
TEAL_BANNER_TOP = (0x1C, 0x7A, 0x73)
TEAL_BANNER_BOTTOM = (0x2E, 0xA8, 0xA0)
FOCUS = (0x58, 0xB2, 0xAA)  # 0xAAB258 in the runtime's BBGGRR colours
BODY = (0xF4, 0xF6, 0xF6)
GREY_BACK = (0xE1, 0xE1, 0xE1)
GREY_LABEL = (0xD0, 0xD0, 0xD0)
GREY_TEXT = (0x60, 0x60, 0x60)
RED = (0xE0, 0x48, 0x48)
WHITE = (0xFF, 0xFF, 0xFF)
BLACK = (0x00, 0x00, 0x00)

# Edge pixels are sampled on an n x n grid; 8 x 8 gives 65 coverage levels,
# enough that curved edges show no steps.
SUPERSAMPLE = 8
# Half the diagonal of a pixel: a pixel whose centre is farther than this from
# an edge lies wholly on one side of it and needs no sampling.
HALF_DIAGONAL = math.sqrt(0.5)


# --------------------------------------------------------------------------
# Shapes, as signed distances (negative inside) in pixel units; (0, 0) is the
# top-left corner of the picture, pixel (i, j) covers [i, i+1] x [j, j+1].
# --------------------------------------------------------------------------

class Shape:
    """A region with an exact signed distance and a bounding box."""

    def __init__(self, distance, bounds):
        self.distance = distance
        self.bounds = bounds  # (x0, y0, x1, y1)


def rounded_rect(x0, y0, x1, y1, top_left=0.0, top_right=0.0,
                 bottom_right=0.0, bottom_left=0.0):
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    hw, hh = (x1 - x0) / 2.0, (y1 - y0) / 2.0

    def distance(x, y):
        if x < cx:
            r = top_left if y < cy else bottom_left
        else:
            r = top_right if y < cy else bottom_right
        qx = abs(x - cx) - hw + r
        qy = abs(y - cy) - hh + r
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - r

    return Shape(distance, (x0, y0, x1, y1))


def rect(x0, y0, x1, y1):
    return rounded_rect(x0, y0, x1, y1)


def circle(cx, cy, r):
    def distance(x, y):
        return math.hypot(x - cx, y - cy) - r

    return Shape(distance, (cx - r, cy - r, cx + r, cy + r))


def stroke(ax, ay, bx, by, width):
    """A straight line of the given width with round ends."""
    half = width / 2.0
    dx, dy = bx - ax, by - ay
    length_sq = dx * dx + dy * dy

    def distance(x, y):
        t = ((x - ax) * dx + (y - ay) * dy) / length_sq if length_sq else 0.0
        t = min(max(t, 0.0), 1.0)
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - half

    return Shape(distance, (min(ax, bx) - half, min(ay, by) - half,
                            max(ax, bx) + half, max(ay, by) + half))


# --------------------------------------------------------------------------
# Canvas: premultiplied RGBA in floats, composited with "source over".
# --------------------------------------------------------------------------

class Canvas:
    def __init__(self, width, height):
        self.width = width
        self.height = height
        self.pixels = [[0.0, 0.0, 0.0, 0.0] for _ in range(width * height)]

    def fill(self, shape, paint, alpha=255):
        """Paint a shape in a colour (r, g, b) or a function (x, y) -> (r, g, b)."""
        x0, y0, x1, y1 = shape.bounds
        i0, j0 = max(int(math.floor(x0)), 0), max(int(math.floor(y0)), 0)
        i1 = min(int(math.ceil(x1)), self.width)
        j1 = min(int(math.ceil(y1)), self.height)
        opacity = alpha / 255.0
        for j in range(j0, j1):
            for i in range(i0, i1):
                cover = coverage(shape.distance, i, j)
                if cover <= 0.0:
                    continue
                colour = paint(i + 0.5, j + 0.5) if callable(paint) else paint
                a = cover * opacity
                px = self.pixels[j * self.width + i]
                keep = 1.0 - a
                px[0] = colour[0] / 255.0 * a + px[0] * keep
                px[1] = colour[1] / 255.0 * a + px[1] * keep
                px[2] = colour[2] / 255.0 * a + px[2] * keep
                px[3] = a + px[3] * keep

    def rgba_rows(self):
        """The picture as straight (not premultiplied) 8-bit RGBA rows."""
        rows = []
        for j in range(self.height):
            row = bytearray()
            for i in range(self.width):
                r, g, b, a = self.pixels[j * self.width + i]
                alpha = to_byte(a)
                if alpha == 0:
                    row += b"\x00\x00\x00\x00"
                    continue
                row += bytes((to_byte(r / a), to_byte(g / a), to_byte(b / a), alpha))
            rows.append(bytes(row))
        return rows


def coverage(distance, i, j):
    d = distance(i + 0.5, j + 0.5)
    if d <= -HALF_DIAGONAL:
        return 1.0
    if d >= HALF_DIAGONAL:
        return 0.0
    inside = 0
    for sj in range(SUPERSAMPLE):
        y = j + (sj + 0.5) / SUPERSAMPLE
        for si in range(SUPERSAMPLE):
            if distance(i + (si + 0.5) / SUPERSAMPLE, y) <= 0.0:
                inside += 1
    return inside / float(SUPERSAMPLE * SUPERSAMPLE)


def to_byte(value):
    return min(max(int(math.floor(value * 255.0 + 0.5)), 0), 255)


def vertical_gradient(top_colour, bottom_colour, y0, y1):
    def paint(_x, y):
        t = min(max((y - y0) / float(y1 - y0), 0.0), 1.0)
        return tuple(top_colour[k] + (bottom_colour[k] - top_colour[k]) * t for k in range(3))

    return paint


# --------------------------------------------------------------------------
# PNG writer: 8-bit RGBA, no interlace, no ancillary chunks.
# --------------------------------------------------------------------------

def png_bytes(canvas):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", canvas.width, canvas.height, 8, 6, 0, 0, 0)
    raw = b"".join(b"\x00" + row for row in canvas.rgba_rows())
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# --------------------------------------------------------------------------
# The pictures.
# --------------------------------------------------------------------------

def login_background():
    c = Canvas(460, 336)
    c.fill(rect(0, 0, 460, 336), BODY)
    c.fill(rect(0, 0, 460, 98), vertical_gradient(TEAL_BANNER_TOP, TEAL_BANNER_BOTTOM, 0, 98))
    c.fill(rect(0, 292, 460, 293), (0xDD, 0xE2, 0xE2))
    c.fill(rect(0, 310, 460, 311), (0xDD, 0xE2, 0xE2))
    return c


def status_background():
    c = Canvas(236, 63)
    c.fill(rect(0, 0, 236, 63), TEAL)
    c.fill(rect(1, 1, 235, 62), WHITE)
    c.fill(rect(0, 60, 236, 63), TEAL)
    return c


def cross(canvas, colour, size=28, arm=4.6, width=2.2):
    """The "×" of the close buttons, centred in a square picture."""
    m = size / 2.0
    canvas.fill(stroke(m - arm, m - arm, m + arm, m + arm, width), colour)
    canvas.fill(stroke(m - arm, m + arm, m + arm, m - arm, width), colour)


def close_button(cross_colour, circle_colour=None, circle_alpha=255):
    def draw():
        c = Canvas(28, 28)
        if circle_colour is not None:
            c.fill(circle(14, 14, 12), circle_colour, circle_alpha)
        cross(c, cross_colour)
        return c

    return draw


def tab(alpha):
    def draw():
        c = Canvas(120, 38)
        c.fill(rounded_rect(0, 0, 120, 38, top_left=6, top_right=6), WHITE, alpha)
        return c

    return draw


def tab_selected():
    # Hover and press change nothing: the selected tab must stay the colour of
    # the page body it opens onto.
    c = Canvas(120, 58)
    c.fill(rounded_rect(0, 0, 120, 58, top_left=6, top_right=6), BODY)
    return c


def field_label(colour):
    def draw():
        c = Canvas(62, 24)
        c.fill(rounded_rect(0, 0, 62, 24, top_left=4, bottom_left=4), colour)
        return c

    return draw


def rounded_button(width, height, colour, radius=4):
    def draw():
        c = Canvas(width, height)
        c.fill(rounded_rect(0, 0, width, height, radius, radius, radius, radius), colour)
        return c

    return draw


def info_sign(size, face, mark):
    """A round sign with an "i": the message box's icon, the red envelope's help."""
    def draw():
        k = size / 32.0
        c = Canvas(size, size)
        c.fill(circle(16 * k, 16 * k, 15 * k), face)
        c.fill(circle(16 * k, 9.5 * k, 2.1 * k), mark)
        c.fill(stroke(16 * k, 14.5 * k, 16 * k, 23.5 * k, 3.6 * k), mark)
        return c

    return draw


msgbox_icon = info_sign(32, TEAL, WHITE)


def switch(track, knob_on_right):
    def draw():
        c = Canvas(44, 22)
        c.fill(rounded_rect(0, 0, 44, 22, 11, 11, 11, 11), track)
        cx = 33 if knob_on_right else 11
        # A faint shadow keeps the white knob visible on the pale tracks.
        c.fill(circle(cx, 11.4, 9.2), BLACK, 40)
        c.fill(circle(cx, 11, 8.6), WHITE)
        return c

    return draw


def disabled_switch():
    c = Canvas(44, 22)
    c.fill(rounded_rect(0, 0, 44, 22, 11, 11, 11, 11), GREY_BACK)
    c.fill(circle(11, 11, 8.6), BODY)
    return c



# --------------------------------------------------------------------------
# The cashier window. Each channel page has its own accent so the cashier can
# tell at a glance which page takes the money.
# --------------------------------------------------------------------------

WECHAT_GREEN = (0x1A, 0xAD, 0x19)
ALIPAY_BLUE = (0x1B, 0x8F, 0xE6)
BAIDU_RED = (0xDE, 0x3E, 0x3E)
FRAME_GREY = (0xDD, 0xE2, 0xE2)
CORNER_GREY = (0xB4, 0xBA, 0xBA)
KEY_BORDER = (0xCF, 0xD5, 0xD5)
KEY_HOVER = (0xEC, 0xF6, 0xF5)
KEY_PRESSED = (0xD3, 0xEA, 0xE8)
CANCEL_KEY = (0xE6, 0xE9, 0xE9)
CANCEL_KEY_HOVER = (0xEE, 0xF0, 0xF0)
CANCEL_KEY_PRESSED = (0xD6, 0xDA, 0xDA)
ENVELOPE_RED = (0xD9, 0x3A, 0x2B)
ENVELOPE_RED_LIGHT = (0xE5, 0x52, 0x44)
ENVELOPE_RED_DARK = (0xB8, 0x2C, 0x20)

CASHIER_WIDTH, CASHIER_HEIGHT = 860, 660
CASHIER_BAND = 122  # the header band ends where the page area begins


def cashier_background():
    c = Canvas(CASHIER_WIDTH, CASHIER_HEIGHT)
    c.fill(rect(0, 0, CASHIER_WIDTH, CASHIER_HEIGHT), BODY)
    c.fill(rect(0, 0, CASHIER_WIDTH, CASHIER_BAND),
           vertical_gradient(TEAL_BANNER_TOP, TEAL_BANNER_BOTTOM, 0, CASHIER_BAND))
    # The notice line runs in its own strip under the pages.
    c.fill(rect(0, 631, CASHIER_WIDTH, 632), FRAME_GREY)
    return c


def yuan_sign(canvas, cx, cy, size, colour, width):
    """The currency mark, drawn from strokes: a Y over two bars."""
    h = size / 2.0
    canvas.fill(stroke(cx - h * 0.62, cy - h, cx, cy - h * 0.05, width), colour)
    canvas.fill(stroke(cx + h * 0.62, cy - h, cx, cy - h * 0.05, width), colour)
    canvas.fill(stroke(cx, cy - h * 0.05, cx, cy + h, width), colour)
    canvas.fill(stroke(cx - h * 0.55, cy + h * 0.18, cx + h * 0.55, cy + h * 0.18, width), colour)
    canvas.fill(stroke(cx - h * 0.55, cy + h * 0.55, cx + h * 0.55, cy + h * 0.55, width), colour)


def cashier_logo():
    c = Canvas(24, 24)
    c.fill(circle(12, 12, 11.5), WHITE)
    yuan_sign(c, 12, 12.3, 12, TEAL_DARK, 1.9)
    return c


def account_glyph(canvas, colour):
    canvas.fill(circle(14, 10.5, 4.2), colour)
    canvas.fill(rounded_rect(6.5, 16.5, 21.5, 22.5, 7, 7, 1.5, 1.5), colour)


def minimise_glyph(canvas, colour):
    canvas.fill(stroke(9, 18, 19, 18, 2.2), colour)


def band_button(glyph, circle_colour=None, circle_alpha=255):
    """A 28 x 28 button on the header band: white glyph, a disc under the mouse."""
    def draw():
        c = Canvas(28, 28)
        if circle_colour is not None:
            c.fill(circle(14, 14, 12), circle_colour, circle_alpha)
        glyph(c, WHITE)
        return c

    return draw


def cashier_tab(alpha):
    def draw():
        c = Canvas(113, 87)
        c.fill(rounded_rect(2, 8, 111, 87, 8, 8, 0, 0), WHITE, alpha)
        return c

    return draw


def cashier_tab_selected():
    # White like the page it opens onto, with an accent edge along its top.
    c = Canvas(113, 87)
    c.fill(rounded_rect(2, 0, 111, 87, 8, 8, 0, 0), TEAL)
    c.fill(rounded_rect(2, 4, 111, 87, 6, 6, 0, 0), WHITE)
    return c


def key(width, height, face, border=KEY_BORDER, glyph=None):
    def draw():
        c = Canvas(width, height)
        c.fill(rounded_rect(0, 0, width, height, 6, 6, 6, 6), border)
        c.fill(rounded_rect(1, 1, width - 1, height - 1, 5, 5, 5, 5), face)
        if glyph is not None:
            glyph(c)
        return c

    return draw


def delete_glyph(canvas):
    """A backspace mark: a tag pointing left with a cross in it."""
    points = [(17, 30), (25.5, 21.5), (43, 21.5), (43, 38.5), (25.5, 38.5)]
    for k in range(len(points)):
        (ax, ay), (bx, by) = points[k], points[(k + 1) % len(points)]
        canvas.fill(stroke(ax, ay, bx, by, 2.0), GREY_TEXT)
    canvas.fill(stroke(30.5, 26.5, 37.5, 33.5, 2.0), GREY_TEXT)
    canvas.fill(stroke(30.5, 33.5, 37.5, 26.5, 2.0), GREY_TEXT)


def amount_frame(accent, focused):
    """The frame behind an amount box: a bar at the left at rest, a full border with the focus."""
    def draw():
        c = Canvas(270, 60)
        if focused:
            c.fill(rounded_rect(0, 0, 270, 60, 4, 4, 4, 4), accent)
            c.fill(rounded_rect(2, 2, 268, 58, 3, 3, 3, 3), WHITE)
        else:
            c.fill(rounded_rect(0, 0, 270, 60, 4, 4, 4, 4), FRAME_GREY)
            c.fill(rounded_rect(1, 1, 269, 59, 3, 3, 3, 3), WHITE)
            c.fill(rounded_rect(0, 0, 5, 60, 4, 0, 0, 4), accent)
        yuan_sign(c, 25, 30, 20, accent, 2.6)
        return c

    return draw


def scan_frame(corner):
    """The frame behind a scan box: corner marks around a pale field."""
    def draw():
        c = Canvas(270, 85)
        c.fill(rounded_rect(0, 0, 270, 85, 4, 4, 4, 4), FRAME_GREY)
        c.fill(rounded_rect(1, 1, 269, 84, 3, 3, 3, 3), WHITE)
        arm, inset, width = 18, 5, 3
        for x, dx in ((inset, 1), (270 - inset, -1)):
            for y, dy in ((inset, 1), (85 - inset, -1)):
                c.fill(stroke(x, y, x + dx * arm, y, width), corner)
                c.fill(stroke(x, y, x, y + dy * arm, width), corner)
        return c

    return draw


def radio_indicator(chosen):
    def draw():
        c = Canvas(15, 15)
        c.fill(circle(7.5, 7.5, 7), TEAL if chosen else CORNER_GREY)
        c.fill(circle(7.5, 7.5, 5.6), WHITE)
        if chosen:
            c.fill(circle(7.5, 7.5, 3.4), TEAL)
        return c

    return draw


def qr_idle():
    """What a QR picture box shows before the first code: a pale code-like mark."""
    c = Canvas(270, 270)
    c.fill(rounded_rect(0, 0, 270, 270, 6, 6, 6, 6), FRAME_GREY)
    c.fill(rounded_rect(1, 1, 269, 269, 5, 5, 5, 5), (0xFA, 0xFB, 0xFB))
    mark = (0xD8, 0xDE, 0xDE)
    for x, y in ((45, 45), (171, 45), (45, 171)):
        c.fill(rounded_rect(x, y, x + 54, y + 54, 6, 6, 6, 6), mark)
        c.fill(rounded_rect(x + 8, y + 8, x + 46, y + 46, 3, 3, 3, 3), (0xFA, 0xFB, 0xFB))
        c.fill(rounded_rect(x + 16, y + 16, x + 38, y + 38, 2, 2, 2, 2), mark)
    # A fixed field of modules between the finder marks; decoration only, it encodes nothing.
    for row in range(13):
        for col in range(13):
            x, y = 45 + col * 14, 45 + row * 14
            in_finder = (col < 5 and row < 5) or (col > 7 and row < 5) or (col < 5 and row > 7)
            if in_finder or (col * 7 + row * 11 + col * row * 5) % 7 >= 3:
                continue
            c.fill(rounded_rect(x + 1, y + 1, x + 12, y + 12, 2, 2, 2, 2), mark)
    return c


def button_set(prefix, width, height, normal, hover, pressed, radius=4):
    return {
        prefix + "_normal.png": rounded_button(width, height, normal, radius),
        prefix + "_hover.png": rounded_button(width, height, hover, radius),
        prefix + "_pressed.png": rounded_button(width, height, pressed, radius),
    }


def cashier_pictures():
    p = {
        "cashier_background.png": cashier_background,
        "cashier_logo.png": cashier_logo,
        "account_normal.png": band_button(account_glyph),
        "account_hover.png": band_button(account_glyph, WHITE, 60),
        "account_pressed.png": band_button(account_glyph, TEAL_DARK),
        "minimise_normal.png": band_button(minimise_glyph),
        "minimise_hover.png": band_button(minimise_glyph, WHITE, 60),
        "minimise_pressed.png": band_button(minimise_glyph, TEAL_DARK),
        "cashier_tab_normal.png": cashier_tab(150),
        "cashier_tab_hover.png": cashier_tab(205),
        "cashier_tab_selected.png": cashier_tab_selected,
        "key_normal.png": key(60, 60, WHITE),
        "key_hover.png": key(60, 60, KEY_HOVER),
        "key_pressed.png": key(60, 60, KEY_PRESSED),
        "key_delete_normal.png": key(60, 60, WHITE, glyph=delete_glyph),
        "key_delete_hover.png": key(60, 60, KEY_HOVER, glyph=delete_glyph),
        "key_delete_pressed.png": key(60, 60, KEY_PRESSED, glyph=delete_glyph),
        "key_collect_normal.png": key(60, 122, TEAL, TEAL_DARK),
        "key_collect_hover.png": key(60, 122, TEAL_LIGHT, TEAL_DARK),
        "key_collect_pressed.png": key(60, 122, TEAL_DARK, TEAL_DARK),
        "key_cancel_normal.png": key(60, 122, CANCEL_KEY),
        "key_cancel_hover.png": key(60, 122, CANCEL_KEY_HOVER),
        "key_cancel_pressed.png": key(60, 122, CANCEL_KEY_PRESSED),
        "amount_frame_wx.png": amount_frame(WECHAT_GREEN, False),
        "amount_frame_wx_focus.png": amount_frame(WECHAT_GREEN, True),
        "amount_frame_zfb.png": amount_frame(ALIPAY_BLUE, False),
        "amount_frame_zfb_focus.png": amount_frame(ALIPAY_BLUE, True),
        "amount_frame_bd.png": amount_frame(BAIDU_RED, False),
        "amount_frame_bd_focus.png": amount_frame(BAIDU_RED, True),
        "scan_frame_idle.png": scan_frame(CORNER_GREY),
        "scan_frame_wx.png": scan_frame(WECHAT_GREEN),
        "scan_frame_zfb.png": scan_frame(ALIPAY_BLUE),
        "radio_on.png": radio_indicator(True),
        "radio_off.png": radio_indicator(False),
        "qr_idle.png": qr_idle,
    }
    for width, height in ((44, 24), (54, 24), (96, 24), (198, 24), (246, 24)):
        p.update(button_set("button_%dx%d" % (width, height), width, height,
                            TEAL, TEAL_LIGHT, TEAL_DARK))
    p.update(button_set("envelope_button_246x24", 246, 24,
                        ENVELOPE_RED, ENVELOPE_RED_LIGHT, ENVELOPE_RED_DARK))
    return p


def account_pictures():
    """The buttons of the account, permission and parameter windows; grey when disabled."""
    p = button_set("button_120x30", 120, 30, TEAL, TEAL_LIGHT, TEAL_DARK)
    p["button_120x30_disabled.png"] = rounded_button(120, 30, (0xC8, 0xCC, 0xCC))
    return p


# --------------------------------------------------------------------------
# The red-envelope window: the envelope itself as the window, gold buttons on
# it, and the help sign.
# --------------------------------------------------------------------------

ENVELOPE_BODY = (0xCF, 0x17, 0x0E)  # the list's back colour, RGB 207, 23, 14
ENVELOPE_FLAP = (0xB0, 0x12, 0x0A)
ENVELOPE_FLAP_EDGE = (0x9A, 0x0F, 0x08)
GOLD = (0xF6, 0xC3, 0x4A)
GOLD_LIGHT = (0xFA, 0xD5, 0x74)
GOLD_DARK = (0xDC, 0xA6, 0x2E)
ENVELOPE_WIDTH, ENVELOPE_HEIGHT = 700, 400


def envelope_background():
    c = Canvas(ENVELOPE_WIDTH, ENVELOPE_HEIGHT)
    c.fill(rect(0, 0, ENVELOPE_WIDTH, ENVELOPE_HEIGHT), ENVELOPE_BODY)
    # The flap: the lower edge of a wide circle, its seal a gold coin where it is deepest.
    # Both stay above the look-up box at y 43.
    flap_radius = 1300.0
    depth, seal_y = 22.0, 20.0
    cx, cy = ENVELOPE_WIDTH / 2.0, depth - flap_radius
    c.fill(circle(cx, cy, flap_radius + 2.0), ENVELOPE_FLAP_EDGE)
    c.fill(circle(cx, cy, flap_radius), ENVELOPE_FLAP)
    c.fill(circle(cx, seal_y, 15.0), GOLD_DARK)
    c.fill(circle(cx, seal_y, 12.5), GOLD)
    c.fill(stroke(cx - 4.5, seal_y, cx + 4.5, seal_y, 2.2), ENVELOPE_BODY)
    c.fill(stroke(cx, seal_y - 4.5, cx, seal_y + 4.5, 2.2), ENVELOPE_BODY)
    return c


def red_envelope_pictures():
    p = {
        "envelope_background.png": envelope_background,
        "envelope_help_normal.png": info_sign(24, GOLD, ENVELOPE_BODY),
        "envelope_help_hover.png": info_sign(24, GOLD_LIGHT, ENVELOPE_BODY),
        "envelope_help_pressed.png": info_sign(24, GOLD_DARK, ENVELOPE_BODY),
    }
    for width, height in ((60, 27), (90, 37)):
        p.update(button_set("gold_button_%dx%d" % (width, height), width, height,
                            GOLD, GOLD_LIGHT, GOLD_DARK))
    return p


PICTURES = {
    "login_background.png": login_background,
    "status_background.png": status_background,
    "close_normal.png": close_button(WHITE),
    "close_hover.png": close_button(WHITE, WHITE, 60),
    "close_pressed.png": close_button(WHITE, RED),
    "tab_normal.png": tab(50),
    "tab_hover.png": tab(80),
    "tab_pressed.png": tab(110),
    "tab_selected_normal.png": tab_selected,
    "tab_selected_hover.png": tab_selected,
    "tab_selected_pressed.png": tab_selected,
    "field_label_normal.png": field_label(GREY_LABEL),
    "field_label_focus.png": field_label(FOCUS),
    "confirm_normal.png": rounded_button(64, 28, TEAL),
    "confirm_hover.png": rounded_button(64, 28, TEAL_LIGHT),
    "confirm_pressed.png": rounded_button(64, 28, TEAL_DARK),
    "msgbox_icon.png": msgbox_icon,
    "msgbox_close_normal.png": close_button(GREY_TEXT),
    "msgbox_close_hover.png": close_button(GREY_TEXT, GREY_BACK),
    "msgbox_close_pressed.png": close_button(WHITE, RED),
    "button_normal.png": rounded_button(200, 32, TEAL),
    "button_hover.png": rounded_button(200, 32, TEAL_LIGHT),
    "button_pressed.png": rounded_button(200, 32, TEAL_DARK),
    "switch_on.png": switch(TEAL, True),
    "switch_on_hover.png": switch(TEAL_LIGHT, True),
    "switch_off.png": switch((0xC8, 0xCC, 0xCC), False),
    "switch_off_hover.png": switch((0xB8, 0xBE, 0xBE), False),
    "switch_grey.png": disabled_switch,
}
PICTURES.update(cashier_pictures())
PICTURES.update(account_pictures())
PICTURES.update(red_envelope_pictures())


def default_folder():
    return os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                        "forms", "pictures")


def main(argv):
    if len(argv) > 2:
        sys.stderr.write("usage: draw_pictures.py [OUTPUT_FOLDER]\n")
        return 2
    folder = argv[1] if len(argv) == 2 else default_folder()
    os.makedirs(folder, exist_ok=True)
    for name in sorted(PICTURES):
        with open(os.path.join(folder, name), "wb") as out:
            out.write(png_bytes(PICTURES[name]()))
        print(os.path.join(folder, name))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
