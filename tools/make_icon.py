#!/usr/bin/env python3
"""Draws the application icon and writes resources/icon.ico and resources/icon.png.

The mark is a quad-copter seen from above: a white X frame with four rotor rings on a teal-to-blue rounded square,
with two-bladed propellers inside the rings at the larger sizes. Each size is drawn on its own (not scaled down from
256): small sizes drop details, keep strokes at least about a pixel wide and put the rings on the pixel grid.
Only the Python standard library is used: shapes are signed distance functions, anti-aliased by coverage.

The same sizes are also written as PNG files in the freedesktop icon theme's layout,
hicolor/<size>x<size>/apps/com.keldro.DroneController.png, which the package installs for the menu.

Usage: tools/make_icon.py [output directory]   (default: resources/ beside this script's parent)
"""

import math
import struct
import sys
import zlib
from pathlib import Path

ICO_SIZES = (16, 24, 32, 48, 64, 128, 256)
PNG_SIZE = 256
THEME_ICON_NAME = "com.keldro.DroneController"
# Entries this size and larger are stored as PNG in the .ico, smaller ones as 32-bit DIB.
PNG_ENTRY_MIN_SIZE = 256

TOP_COLOUR = (0x22, 0xC1, 0xC3)
BOTTOM_COLOUR = (0x14, 0x5D, 0xB8)
FRAME_COLOUR = (0xFF, 0xFF, 0xFF)
DETAIL_COLOUR = (0x16, 0x7F, 0xC0)


# --- signed distance functions, in icon units (the icon spans 0..1 on both axes) ---


def sd_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def sd_ring(x, y, cx, cy, r, half_width):
    return abs(math.hypot(x - cx, y - cy) - r) - half_width


def sd_capsule(x, y, ax, ay, bx, by, r):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, (px * dx + py * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - dx * t, py - dy * t) - r


def sd_rounded_square(x, y, cx, cy, half, radius):
    qx = abs(x - cx) - half + radius
    qy = abs(y - cy) - half + radius
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def sd_rotated_rounded_square(x, y, cx, cy, half, radius, angle):
    c, s = math.cos(angle), math.sin(angle)
    dx, dy = x - cx, y - cy
    return sd_rounded_square(c * dx + s * dy, -s * dx + c * dy, 0.0, 0.0, half, radius)


# --- the drawing ---


class Layout:
    """Shape sizes and details for one pixel size."""

    def __init__(self, size):
        px = 1.0 / size
        small = size <= 24
        self.margin = 0.0 if small else 0.02
        self.corner = 0.22
        self.rotor_offset = 0.25
        self.rotor_radius = 0.145 if not small else 0.16
        self.ring_half = max(0.024, 0.55 * px)
        self.arm_half = max(0.034, 0.75 * px) if not small else 0.6 * px
        self.body_half = 0.105 if not small else 0.1
        # Where there is a propeller, the arm stops at the ring so the propeller stands free.
        self.arms_reach_hub = size < 64
        # At 16 and 24 px a hub would fill the ring; the ring reads better hollow there.
        self.hub_radius = 0.0 if small else max(0.03, 0.8 * px)
        # The faint disc inside each ring suggests spinning blades.
        self.blur_alpha = 0.28 if not small else 0.45
        # A two-bladed propeller in each ring, where there are enough pixels for it.
        self.blades = size >= 64
        self.blade_root = 0.012
        self.blade_tip = 0.03
        self.spinner_radius = 0.014
        self.camera = size >= 32
        self.camera_radius = 0.032
        if small:
            self.snap_rings_to_pixels(size)

    def snap_rings_to_pixels(self, size):
        """Puts rotor centres on pixel centres and rings one pixel wide on whole-pixel radii, so they stay crisp.

        A ring keeps at least one clear pixel to the icon edge, where the rounded corner would cut it."""
        centre_offset = math.floor(self.rotor_offset * size) + 0.5
        centre_to_edge = size / 2 - centre_offset
        radius = min(round(self.rotor_radius * size), math.floor(centre_to_edge - 1.5))
        self.rotor_offset = centre_offset / size
        self.rotor_radius = radius / size
        self.ring_half = 0.5 / size


def rotor_centres(layout):
    o = layout.rotor_offset
    return [(0.5 + sx * o, 0.5 + sy * o) for sx in (-1, 1) for sy in (-1, 1)]


def arm_end(layout, cx, cy):
    if layout.arms_reach_hub:
        return cx, cy
    # The arm's rounded end stops at the inside of the ring.
    back = (layout.rotor_radius - layout.ring_half + layout.arm_half) / math.sqrt(2)
    return cx - math.copysign(back, cx - 0.5), cy - math.copysign(back, cy - 0.5)


def sd_blade(x, y, ax, ay, bx, by, root_radius, tip_radius):
    """A blade from a round root at a to a wider round tip at b (a capsule whose ends differ in size)."""
    length = math.hypot(bx - ax, by - ay)
    ux, uy = (bx - ax) / length, (by - ay) / length
    # Into the blade's own frame: v runs from root to tip, u across it.
    px, py = x - ax, y - ay
    v = px * ux + py * uy
    u = abs(-px * uy + py * ux)
    b = (root_radius - tip_radius) / length
    a = math.sqrt(1.0 - b * b)
    k = -b * u + a * v
    if k < 0.0:
        return math.hypot(u, v) - root_radius
    if k > a * length:
        return math.hypot(u, v - length) - tip_radius
    return a * u + b * v - root_radius


def sd_propeller(layout, x, y, cx, cy):
    # Blades lie across the arm, turned a little off square to it; neighbouring rotors turn opposite ways.
    spin = 1 if (cx < 0.5) == (cy < 0.5) else -1
    angle = math.atan2(cy - 0.5, cx - 0.5) + math.pi / 2 + spin * 0.45
    reach = layout.rotor_radius - layout.ring_half - 0.022 - layout.blade_tip
    dx, dy = reach * math.cos(angle), reach * math.sin(angle)
    return min(
        sd_circle(x, y, cx, cy, layout.hub_radius),
        sd_blade(x, y, cx, cy, cx + dx, cy + dy, layout.blade_root, layout.blade_tip),
        sd_blade(x, y, cx, cy, cx - dx, cy - dy, layout.blade_root, layout.blade_tip),
    )


def sd_background(layout, x, y):
    half = 0.5 - layout.margin
    return sd_rounded_square(x, y, 0.5, 0.5, half, layout.corner * 2 * half)


def sd_frame(layout, x, y):
    """The white parts: arms, body, rotor rings and hubs."""
    d = sd_rotated_rounded_square(x, y, 0.5, 0.5, layout.body_half, 0.035, math.pi / 4)
    for cx, cy in rotor_centres(layout):
        d = min(d, sd_capsule(x, y, 0.5, 0.5, *arm_end(layout, cx, cy), layout.arm_half))
        d = min(d, sd_ring(x, y, cx, cy, layout.rotor_radius, layout.ring_half))
        if layout.blades:
            d = min(d, sd_propeller(layout, x, y, cx, cy))
        if layout.hub_radius > 0.0 and not layout.blades:
            d = min(d, sd_circle(x, y, cx, cy, layout.hub_radius))
    return d


def sd_dots(layout, x, y):
    """The blue details on the white: the camera in the body and the spinner at each propeller's middle."""
    d = sd_circle(x, y, 0.5, 0.5, layout.camera_radius) if layout.camera else math.inf
    if layout.blades:
        d = min([d] + [sd_circle(x, y, cx, cy, layout.spinner_radius) for cx, cy in rotor_centres(layout)])
    return d


def sd_blur(layout, x, y):
    return min(sd_circle(x, y, cx, cy, layout.rotor_radius) for cx, cy in rotor_centres(layout))


def coverage(distance, size):
    """Fraction of a pixel covered by a shape whose edge is `distance` icon units from the pixel centre."""
    return max(0.0, min(1.0, 0.5 - distance * size))


def over(dst, colour, alpha):
    """Composites a straight-alpha colour over a straight-alpha pixel."""
    if alpha <= 0.0:
        return dst
    r, g, b, a = dst
    out_a = alpha + a * (1.0 - alpha)
    if out_a <= 0.0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = [(c * alpha + d * a * (1.0 - alpha)) / out_a for c, d in zip(colour, (r, g, b))]
    return (mix[0], mix[1], mix[2], out_a)


def background_colour(y):
    t = max(0.0, min(1.0, y))
    return tuple(top + (bottom - top) * t for top, bottom in zip(TOP_COLOUR, BOTTOM_COLOUR))


def render(size):
    """Returns size*size RGBA pixels as bytes, rows top to bottom."""
    layout = Layout(size)
    out = bytearray()
    for j in range(size):
        y = (j + 0.5) / size
        for i in range(size):
            x = (i + 0.5) / size
            pixel = (0.0, 0.0, 0.0, 0.0)
            pixel = over(pixel, background_colour(y), coverage(sd_background(layout, x, y), size))
            pixel = over(pixel, FRAME_COLOUR, layout.blur_alpha * coverage(sd_blur(layout, x, y), size))
            pixel = over(pixel, FRAME_COLOUR, coverage(sd_frame(layout, x, y), size))
            pixel = over(pixel, DETAIL_COLOUR, coverage(sd_dots(layout, x, y), size))
            r, g, b, a = pixel
            out += bytes((round(r), round(g), round(b), round(a * 255)))
    return bytes(out)


# --- encoders ---


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)


def encode_png(size, rgba):
    rows = b"".join(b"\x00" + rgba[j * size * 4 : (j + 1) * size * 4] for j in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (
        b"\x89PNG\r\n\x1a\n"
        + png_chunk(b"IHDR", header)
        + png_chunk(b"IDAT", zlib.compress(rows, 9))
        + png_chunk(b"IEND", b"")
    )


def encode_dib(size, rgba):
    """A 32-bit BGRA bitmap as stored in an .ico: double height, bottom-up, followed by the 1-bit AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pixels = bytearray()
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for j in reversed(range(size)):
        row_mask = bytearray(mask_stride)
        for i in range(size):
            r, g, b, a = rgba[(j * size + i) * 4 : (j * size + i) * 4 + 4]
            pixels += bytes((b, g, r, a))
            if a == 0:
                row_mask[i // 8] |= 0x80 >> (i % 8)
        mask += row_mask
    return header + bytes(pixels) + bytes(mask)


def encode_ico(images):
    """`images` maps a pixel size to its RGBA bytes."""
    entries = []
    for size in sorted(images):
        rgba = images[size]
        data = encode_png(size, rgba) if size >= PNG_ENTRY_MIN_SIZE else encode_dib(size, rgba)
        entries.append((size, data))
    offset = 6 + 16 * len(entries)
    directory = struct.pack("<HHH", 0, 1, len(entries))
    for size, data in entries:
        dimension = 0 if size >= 256 else size  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", dimension, dimension, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return directory + b"".join(data for _, data in entries)


def main():
    out_dir = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent / "resources"
    out_dir.mkdir(parents=True, exist_ok=True)
    images = {size: render(size) for size in ICO_SIZES}
    (out_dir / "icon.ico").write_bytes(encode_ico(images))
    (out_dir / "icon.png").write_bytes(encode_png(PNG_SIZE, images[PNG_SIZE]))
    for size, rgba in images.items():
        theme_dir = out_dir / "hicolor" / f"{size}x{size}" / "apps"
        theme_dir.mkdir(parents=True, exist_ok=True)
        (theme_dir / f"{THEME_ICON_NAME}.png").write_bytes(encode_png(size, rgba))
    print(f"wrote {out_dir / 'icon.ico'}, {out_dir / 'icon.png'} and {out_dir / 'hicolor'}")


if __name__ == "__main__":
    main()
