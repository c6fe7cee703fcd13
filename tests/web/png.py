# SPDX-License-Identifier: MIT
"""The PNG the browsers' screenshots come as, read and cut: 8-bit, non-interlaced RGB or RGBA."""

import zlib

SIGNATURE = b'\x89PNG\r\n\x1a\n'


def size(data):
    """Width and height, from the header."""
    if data[:8] != SIGNATURE or data[12:16] != b'IHDR':
        raise ValueError('not a PNG')
    return int.from_bytes(data[16:20], 'big'), int.from_bytes(data[20:24], 'big')


def rows(data, width=None, height=None):
    """Width, height, channels and the rows (bytes) of the image; with width and height, only that
    much of its top left is unfiltered, which is all a cut of it needs."""
    if data[:8] != SIGNATURE:
        raise ValueError('not a PNG')
    pos, idat = 8, b''
    while pos < len(data):
        length = int.from_bytes(data[pos:pos + 4], 'big')
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b'IHDR':
            full_width, full_height = int.from_bytes(body[0:4], 'big'), int.from_bytes(body[4:8], 'big')
            depth, colour, interlace = body[8], body[9], body[12]
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError(f'a PNG of depth {depth}, colour {colour}, interlace {interlace}')
        elif kind == b'IDAT':
            idat += body
        pos += 12 + length
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(idat)
    stride = full_width * channels
    # A byte's filter needs only bytes left of it and above it.
    span = min(full_width, width or full_width) * channels
    previous = bytearray(span)
    out = []
    for row in range(min(full_height, height or full_height)):
        kind = raw[row * (stride + 1)]
        line = bytearray(raw[row * (stride + 1) + 1:row * (stride + 1) + 1 + span])
        if kind == 1:
            for i in range(channels, span):
                line[i] = (line[i] + line[i - channels]) & 255
        elif kind == 2:
            line = bytearray((a + b) & 255 for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(span):
                line[i] = (line[i] + ((line[i - channels] if i >= channels else 0) + previous[i]) // 2) & 255
        elif kind == 4:
            for i in range(span):
                left = line[i - channels] if i >= channels else 0
                up, corner = previous[i], previous[i - channels] if i >= channels else 0
                estimate = left + up - corner
                pa, pb, pc = abs(estimate - left), abs(estimate - up), abs(estimate - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        out.append(bytes(line))
        previous = line
    return full_width, full_height, channels, out


def rgb(data):
    """Width, height and the RGB bytes of the image, row by row."""
    width, height, channels, lines = rows(data)
    return width, height, b''.join(line if channels == 3 else bytes(b for i, b in enumerate(line) if i % 4 != 3)
                                   for line in lines)


def cut(data, left, top, right, bottom):
    """A PNG of that part of the image (device pixels, right and bottom not in it)."""
    width, height, channels, lines = rows(data, right, bottom)
    right, bottom = min(right, width), min(bottom, height)
    part = [line[left * channels:right * channels] for line in lines[top:bottom]]

    def chunk(kind, body):
        return len(body).to_bytes(4, 'big') + kind + body + zlib.crc32(kind + body).to_bytes(4, 'big')
    header = (right - left).to_bytes(4, 'big') + (bottom - top).to_bytes(4, 'big') \
        + bytes([8, 2 if channels == 3 else 6, 0, 0, 0])
    pixels = zlib.compress(b''.join(b'\0' + line for line in part))
    return SIGNATURE + chunk(b'IHDR', header) + chunk(b'IDAT', pixels) + chunk(b'IEND', b'')
