#!/usr/bin/python3
"""Lays out the tune's S3M file as the program's module image, and checks the
image's shape. tunegen uses it to check what it wrote before it writes it;
the build itself converts with s3mtool.

    s3m_image.py IN.s3m OUT.img

Only what the tune uses is handled: 8-bit mono PCM samples, the default pan
table, channels enabled from 0 upwards.
"""

import struct
import sys


def image_from_s3m(s3m):
    title = s3m[0:28].split(b"\0")[0]
    n_ord, n_ins, n_pat = struct.unpack_from("<HHH", s3m, 32)
    ffi = struct.unpack_from("<H", s3m, 42)[0]
    global_volume, speed, tempo = s3m[48], s3m[49], s3m[50]
    default_pan = s3m[53]
    settings = s3m[64:96]
    orders = s3m[96:96 + n_ord]
    ptrs = struct.unpack_from(f"<{n_ins + n_pat}H", s3m, 96 + n_ord)
    pan_at = 96 + n_ord + 2 * (n_ins + n_pat)
    channels = sum(1 for s in settings if s < 16)

    # Panning of every channel with a sample channel type, switched on or
    # off: the pan table's nibble (or 3 for left, 12 for right channel types)
    # on a scale of 16 steps with 8 the centre; 0 for unused channels.
    stereo = s3m[51] & 0x80
    panning = []
    for ch in range(32):
        kind = settings[ch] & 0x7F
        if settings[ch] == 255 or kind >= 16 or not stereo:
            panning.append(0)
            continue
        p = s3m[pan_at + ch] if default_pan == 252 else 0
        nibble = (p & 15) if p & 0x20 else (3 if kind < 8 else 12)
        panning.append(8 * nibble - 64 if nibble < 8 else 8 * nibble - 56)

    records, samples = [], []
    for i in range(n_ins):
        at = ptrs[i] * 16
        kind = s3m[at]
        seg = (s3m[at + 13] << 16) | struct.unpack_from("<H", s3m, at + 14)[0]
        length, loop_start, loop_end = struct.unpack_from("<III", s3m, at + 16)
        volume, flags = s3m[at + 28], s3m[at + 31]
        rate = struct.unpack_from("<I", s3m, at + 32)[0]
        name = s3m[at + 48:at + 76]
        if kind != 1:
            length = 0
        data = bytes(s3m[seg * 16:seg * 16 + length])
        if ffi == 1:
            data = bytes((b + 128) & 255 for b in data)
        looping = flags & 1
        if not looping:
            loop_start = loop_end = 0
        rec = bytearray(64)
        rec[13:13 + 28] = name
        struct.pack_into("<HHH", rec, 49, length, loop_start, loop_end)
        rec[55], rec[56] = looping, volume
        struct.pack_into("<I", rec, 57, rate)
        records.append(bytes(rec))
        samples.append(data)

    used = [0] * n_ins
    patterns = []
    for p in range(n_pat):
        at = ptrs[n_ins + p] * 16
        length = struct.unpack_from("<H", s3m, at)[0]
        packed = s3m[at + 2:at + length]
        i, rows = 0, 0
        while rows < 64:
            what = packed[i]
            i += 1
            if what == 0:
                rows += 1
                continue
            if what & 32:
                if packed[i + 1]:
                    used[packed[i + 1] - 1] = 1
                i += 2
            if what & 64:
                i += 1
            if what & 128:
                i += 2
        patterns.append(struct.pack("<H", length) + packed + b"\x80\x80")

    head = bytearray(105)
    head[0:4] = b"SCRM"
    head[10:10 + len(title)] = title
    struct.pack_into("<HHHHH", head, 42, n_ord, n_ins, n_pat, channels, 0)
    head[52], head[53], head[54], head[55], head[56] = global_volume, speed, tempo, 0, 1
    struct.pack_into("<32b", head, 57, *panning)

    image = bytearray(head) + orders
    for rec in records:
        image += rec
    for pat in patterns:
        image += pat
    image += bytes(used)
    for j in range(n_ins):
        if used[j] == 1 and samples[j]:
            prev = 0
            for b in samples[j]:
                image.append((b - prev) & 255)
                prev = b
    return bytes(image)


def check_shape(image):
    """The numbers the program's image must keep; raises on the first miss."""
    def word(at):
        return struct.unpack_from("<H", image, at)[0]

    assert image[0:4] == b"SCRM"
    assert image[10:31] == b" " * 20 + b"\0"
    assert (word(42), word(44), word(46), word(48), word(50)) == (29, 10, 15, 9, 0)
    assert (image[53], image[54]) == (2, 125)
    assert list(struct.unpack_from("<32b", image, 57)) == [-8] * 15 + [0] * 17
    assert list(image[105:134]) == [2, 2, 3, 8, 4, 4, 5, 9, 6, 6, 7, 7, 6, 6, 7, 7, 0, 0, 1,
                                    10, 11, 11, 12, 12, 11, 11, 12, 13, 14]
    table = [(1, 7801, 68, 7801, 1, 44, 11465), (0, 0, 0, 0, 0, 0, 7032),
             (1, 288, 0, 0, 0, 34, 8363), (0, 276, 0, 0, 0, 34, 8363),
             (1, 100, 0, 100, 1, 34, 17720), (1, 808, 8, 808, 1, 31, 8363),
             (1, 2138, 0, 0, 0, 63, 8772), (1, 2452, 1149, 2452, 1, 52, 7893),
             (1, 2423, 52, 2423, 1, 63, 8363), (0, 0, 0, 0, 0, 0, 7450)]
    lengths = [309, 315, 188, 188, 225, 225, 356, 362, 199, 209, 322, 426, 264, 248, 1410]
    at = 774
    for p, expected in enumerate(lengths):
        assert word(at) == expected, f"pattern {p}: length {word(at)}, wanted {expected}"
        assert image[at + expected:at + expected + 2] == b"\x80\x80"
        at += expected + 2
    assert at == 6050
    sample_at = 6060
    starts = []
    for j, (used, length, ls, le, looping, volume, rate) in enumerate(table):
        rec = 134 + 64 * j
        got = (image[6050 + j], word(rec + 49), word(rec + 51), word(rec + 53), image[rec + 55],
               image[rec + 56], struct.unpack_from("<I", image, rec + 57)[0])
        assert got == (used, length, ls, le, looping, volume, rate), f"instrument {j}: {got}"
        if used == 1 and length:
            starts.append(sample_at)
            sample_at += length
    assert starts == [6060, 13861, 14149, 14249, 15057, 17195, 19647], starts
    assert sample_at == len(image) == 22070
    assert list(image[6060:6064]) == [0x88, 0x08, 0x04, 0xF4]


def main():
    if len(sys.argv) != 3:
        print("usage: s3m_image.py IN.s3m OUT.img", file=sys.stderr)
        return 2
    with open(sys.argv[1], "rb") as f:
        image = image_from_s3m(f.read())
    with open(sys.argv[2], "wb") as f:
        f.write(image)
    return 0


if __name__ == "__main__":
    sys.exit(main())
