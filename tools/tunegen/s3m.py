"""Writing ScreamTracker 3 files: packed patterns and the file layout.

A pattern is 64 rows, each a dict channel -> Event. Packed, an event is a
`what` byte (channel | 32 note and instrument | 64 volume | 128 command and
info) and its fields; every row ends with a 0 byte. A pattern's length word
counts itself and the packed rows.
"""

import struct
from dataclasses import dataclass
from typing import Optional

NOTE_CUT = 254
ROWS = 64


@dataclass
class Event:
    note: Optional[int] = None  # S3M note byte (octave << 4 | semitone), or NOTE_CUT
    inst: int = 0               # 1-based, 0 none (only with a note)
    vol: Optional[int] = None
    cmd: Optional[int] = None   # 1 = A ... 26 = Z, 0 = none
    info: int = 0


def note_byte(midi):
    """Tracker note from a number with 60 = C-5."""
    return ((midi // 12) << 4) | (midi % 12)


def packed_event(ch, e):
    what = ch
    body = bytearray()
    if e.note is not None:
        what |= 32
        body += bytes((e.note, e.inst))
    if e.vol is not None:
        what |= 64
        body.append(e.vol)
    if e.cmd is not None:
        what |= 128
        body += bytes((e.cmd, e.info))
    return bytes((what,)) + bytes(body)


def pack_rows(rows):
    out = bytearray()
    for row in rows:
        for ch in sorted(row):
            out += packed_event(ch, row[ch])
        out.append(0)
    return bytes(out)


def packed_length(rows):
    """The pattern's length word: 2 + the packed rows."""
    return 2 + len(pack_rows(rows))


def pad_to(rows, target, pad_channels, default_volume):
    """Brings the packed length to exactly `target` with events that make no
    sound: volume 0 and empty commands on `pad_channels` (channels the song
    does not play), spread over the rows; one odd byte goes into an explicit
    default volume on a note that has none."""
    extra = target - packed_length(rows)
    if extra < 0:
        raise ValueError(f"pattern is {-extra} bytes over its length {target}")
    if extra == 1:
        for row in rows:
            for ch in sorted(row):
                e = row[ch]
                if e.note is not None and e.note != NOTE_CUT and e.vol is None and e.inst:
                    e.vol = default_volume(e.inst)
                    return rows
        raise ValueError("no note to carry the odd byte")
    slots = [(r, ch) for ch in pad_channels for r in range(0, ROWS, 2)]
    slots += [(r, ch) for ch in pad_channels for r in range(1, ROWS, 2)]
    slots.sort(key=lambda s: (s[0] % 4, s[0], s[1]))
    i = 0
    while extra > 0:
        r, ch = slots[i]
        i += 1
        if extra >= 6 or extra == 4:
            rows[r][ch] = Event(vol=0, cmd=0, info=0)
            extra -= 4
        elif extra == 5 or extra == 3:
            rows[r][ch] = Event(cmd=0, info=0)
            extra -= 3
        else:  # 2
            rows[r][ch] = Event(vol=0)
            extra -= 2
    assert packed_length(rows) == target
    return rows


def align16(buf):
    buf += b"\0" * (-len(buf) % 16)


def write_s3m(title, orders, instruments, patterns, channel_settings, pan_table,
              speed, tempo, global_volume=64, master_volume=0xB0):
    """The S3M file: header, orders, parapointers, pan table, instruments,
    patterns, samples (8-bit unsigned), each block on a 16-byte boundary."""
    n_ord, n_ins, n_pat = len(orders), len(instruments), len(patterns)
    head = bytearray()
    head += title.encode("ascii").ljust(28, b"\0")[:28]
    head += bytes((0x1A, 16, 0, 0))
    head += struct.pack("<HHHHHH", n_ord, n_ins, n_pat, 0, 0x1320, 2)
    head += b"SCRM"
    head += bytes((global_volume, speed, tempo, master_volume, 0, 252))
    head += b"\0" * 8 + b"\0\0"
    head += bytes(channel_settings)
    assert len(head) == 96
    head += bytes(orders)
    ptr_at = len(head)
    head += b"\0" * (2 * (n_ins + n_pat))
    head += bytes(pan_table)
    align16(head)

    body = bytearray(head)
    inst_at = []
    for _ in instruments:
        inst_at.append(len(body))
        body += b"\0" * 80
    pat_at = []
    for rows in patterns:
        align16(body)
        pat_at.append(len(body))
        packed = pack_rows(rows)
        body += struct.pack("<H", 2 + len(packed)) + packed
    for i, ins in enumerate(instruments):
        seg = 0
        if ins["length"]:
            align16(body)
            seg = len(body) >> 4
            body += bytes(ins["data"])
        rec = bytearray()
        rec += bytes((1,)) + b"\0" * 12
        rec += bytes(((seg >> 16) & 0xFF,)) + struct.pack("<H", seg & 0xFFFF)
        rec += struct.pack("<III", ins["length"], ins["loop_start"], ins["loop_end"])
        rec += bytes((ins["volume"], 0, 0, ins["looping"]))
        rec += struct.pack("<I", ins["base_rate"]) + b"\0" * 12
        rec += ins["name"].encode("ascii").ljust(28, b"\0")[:28]
        rec += b"SCRS"
        assert len(rec) == 80
        body[inst_at[i]:inst_at[i] + 80] = rec
    for i, at in enumerate(inst_at):
        struct.pack_into("<H", body, ptr_at + 2 * i, at >> 4)
    for i, at in enumerate(pat_at):
        struct.pack_into("<H", body, ptr_at + 2 * (n_ins + i), at >> 4)
    align16(body)
    return bytes(body)
