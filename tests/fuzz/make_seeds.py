#!/usr/bin/env python3
"""Writes the fuzz targets' regression inputs: small S3M songs and VGP inputs
that each once showed a fault, plus a few plain ones to start from, and
sessions of each kind of line.

    make_seeds.py DIR    writes DIR/s3m/*.s3m, DIR/vgp/*.bin and
                         DIR/session/*.txt

Its output is kept in tests/fuzz/seeds/ (scripts/ci-fuzz runs every file
there); run it again there after changing it. The files are small except
one: a pattern that packs to more than 65535 bytes has to be that large.
"""
import os
import struct
import sys


def song(rows, c2spd=8363, tracker=0x1320, sample=True, name=b'seed'):
    """An S3M with one order, one pattern of `rows` (packed, 64 rows) and
    one looped square-wave instrument."""
    h = bytearray(96)
    h[0:len(name)] = name
    h[28] = 0x1A
    h[29] = 16
    struct.pack_into('<HHHHHH', h, 32, 2, 1 if sample else 0, 1, 0, tracker, 2)
    h[44:48] = b'SCRM'
    h[48] = 64
    h[49] = 6
    h[50] = 125
    h[51] = 0xB0
    h[64:96] = bytes([0, 8, 1, 9] + [255] * 28)
    f = h + bytes([0, 255])
    f += b'\0' * 4
    f += b'\0' * (-len(f) % 16)
    ins_at = len(f)
    f += bytearray(80)
    f += b'\0' * (-len(f) % 16)
    pat_at = len(f)
    f += struct.pack('<H', min(len(rows) + 2, 0xFFFF)) + rows
    f += b'\0' * (-len(f) % 16)
    smp_at = len(f)
    f += bytes(([200] * 16 + [56] * 16) * 4)
    f = bytearray(f)
    struct.pack_into('<HH', f, 98, ins_at // 16, pat_at // 16)
    f[ins_at] = 1
    struct.pack_into('<H', f, ins_at + 14, smp_at // 16)
    struct.pack_into('<III', f, ins_at + 16, 128, 0, 128)
    f[ins_at + 28] = 64
    f[ins_at + 31] = 1
    struct.pack_into('<I', f, ins_at + 32, c2spd)
    f[ins_at + 76:ins_at + 80] = b'SCRS'
    return bytes(f)


def rows(events_per_row):
    """64 packed rows; row r holds `events_per_row(r)` as bytes."""
    out = bytearray()
    for r in range(64):
        out += events_per_row(r)
        out.append(0)
    return bytes(out)


def note(channel, n, ins=1, vol=None, cmd=None, info=0):
    b = bytearray([32 | channel, n, ins])
    if vol is not None:
        b[0] |= 64
        b.append(vol)
    if cmd is not None:
        b[0] |= 128
        b += bytes([cmd, info])
    return bytes(b)


def main():
    out = sys.argv[1]
    s3m = os.path.join(out, 's3m')
    vgp = os.path.join(out, 'vgp')
    os.makedirs(os.path.join(out, 'session'), exist_ok=True)
    os.makedirs(s3m, exist_ok=True)
    os.makedirs(vgp, exist_ok=True)

    def put(path, data):
        with open(path, 'wb') as f:
            f.write(data)

    # Plain songs: a note, slides, vibrato, arpeggio, retrigger, jumps.
    put(os.path.join(s3m, 'notes.s3m'),
        song(rows(lambda r: note(0, 0x40 + r % 12) if r % 4 == 0 else b'')))
    fx = [(4, 0x0F), (5, 0x08), (6, 0x08), (7, 0x20), (8, 0x44), (10, 0x37), (17, 0x03),
          (18, 0x44), (19, 0xC3), (19, 0xD2), (1, 0x03), (2, 0), (3, 0x10)]
    put(os.path.join(s3m, 'effects.s3m'),
        song(rows(lambda r: note(r % 2, 0x30 + r % 24, 1, 40, *fx[r % len(fx)]))))
    put(os.path.join(s3m, 'no-sample.s3m'), song(rows(lambda r: b''), sample=False))
    # The lowest note with C2Spd 1, in ST3's table and in even tuning: the
    # period computation overflowed.
    low = rows(lambda r: note(0, 0x00) if r == 0 else b'')
    put(os.path.join(s3m, 'c2spd1-c0.s3m'), song(low, c2spd=1))
    put(os.path.join(s3m, 'c2spd1-c0-even.s3m'), song(low, c2spd=1, tracker=0x3100))
    # Highest note, highest C2Spd.
    put(os.path.join(s3m, 'c2spd-max-b9.s3m'),
        song(rows(lambda r: note(0, 0x9B) if r == 0 else b''), c2spd=0xFFFFFFFF))
    # A pattern that packs to more than the 65535 bytes its record's length
    # word holds: 64 rows of 171 events (1027 bytes each).
    big = rows(lambda r: note(0, 0x40, 1, 32, 1, r) * 171)
    assert len(big) + 2 > 0xFFFF
    put(os.path.join(s3m, 'pattern-over-64k.s3m'), song(big))

    # VGP: 8 bytes choosing the destination (size, row stride, left, top), then
    # the picture. Row offsets with top and stride 65535 overflowed in int.
    def picture(max_x, max_y, stream, palette=False):
        head = b'\x03VGP' + struct.pack('<HHBBIH', max_x, max_y, 0, 1 if palette else 0, 0, 1)
        return head + (bytes(range(256)) * 3 if palette else b'') + stream
    wrap = struct.pack('<I', 100)[:3] + struct.pack('<HBH', 0xFFFF, 0, 0xFFFF)
    put(os.path.join(vgp, 'row-offset-wrap.bin'), wrap + picture(9, 257, bytes(range(1, 31))))
    screen = struct.pack('<I', 64000)[:3] + struct.pack('<HBH', 319, 0, 0)
    put(os.path.join(vgp, 'runs.bin'),
        screen + picture(319, 199, b''.join(bytes([0, v, 0]) for v in range(1, 250)), True))

    # Sessions: a run as --save-session writes one (Esc at frame 12), one
    # cut short with the setup's keys and a second sound, and the edges of
    # the numbers each line holds.
    session = os.path.join(out, 'session')
    head = (b'quorvane98-session 1\nheap 655360\nclock 12:00:00.00\navailable 1\n'
            b'outputs 1\noutput Virtual sink\nmenu end-of-input\nsound 44100 2 16 -1\n')
    def times(frames):
        return b''.join(b'time %d 12:00:00.%02d\n' % (f, f) for f in frames)
    put(os.path.join(session, 'run.txt'),
        head + b'time 0 12:00:00.00\n' + times(range(13)) + b'key 12 1\nkey 12 129\n' +
        times(range(13, 88)) + b'end 88\n')
    put(os.path.join(session, 'cut.txt'),
        b'quorvane98-session 1\nheap 1\nclock 23:59:59.99\navailable 0\noutputs 3\n'
        b'output A\noutput B b\noutput \xc3\xa9\nmenu enter\nmenu up\nmenu down\n'
        b'menu esc\nsound 8000 1 8 2\nsound 48000 2 16 0\nkey 0 57\nkey 0 185\n'
        b'time 5 00:00:00.00\ncut 40\n')
    put(os.path.join(session, 'edges.txt'),
        b'quorvane98-session 1\nheap 4294967295\nclock 00:00:00.00\navailable 1\n'
        b'outputs 0\nkey 1008000 255\ntime 1008000 23:59:59.99\nend 1008000\n')


if __name__ == '__main__':
    main()
