#!/usr/bin/python3
"""Composes the program's tune and writes it as a ScreamTracker 3 file.

    tunegen.py [OUT.s3m]        (default: assets/tune.s3m next to this tool)

The piece, 29 order positions of 64 rows at speed 2 and tempo 125 (25 rows a
second, 74.24 seconds before it starts over), in A minor as the tracker shows
it: a drum'n'bass two-step at 187.5 beats a minute (a beat is 8 rows, a bar
32, a pattern two bars), over Am-F-C-G.

    2 2 3 8          intro: pad chords, offbeat hats, a pulse motif; a snare roll
    4 4 5 9          drums and bass come in, organ stabs; a fill
    6 6 7 7 6 6 7 7  the theme: lead melody and its echo over the full groove
    0 0 1 10         breakdown: no kick, 16th pulse arpeggios, long lead notes;
                     a build-up with a rising snare roll
    11 11 12 12 11 11 12 13   the theme an octave up with arpeggios
    14               turnaround: Dm-E, everything fades into the intro's Am

Every pattern is brought to its exact packed length with silent events on
channels 9 to 13, which the song does not play (their channel settings are
switched off). After writing, the file is laid out as the program's module image and
checked against the image's shape.
"""

import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import s3m  # noqa: E402
from instruments import make_instruments  # noqa: E402
from s3m_image import check_shape, image_from_s3m  # noqa: E402
from s3m import NOTE_CUT, Event, note_byte  # noqa: E402

ORDERS = [2, 2, 3, 8, 4, 4, 5, 9, 6, 6, 7, 7, 6, 6, 7, 7, 0, 0, 1, 10, 11, 11, 12, 12, 11, 11,
          12, 13, 14]
LENGTHS = [309, 315, 188, 188, 225, 225, 356, 362, 199, 209, 322, 426, 264, 248, 1410]

# Instrument numbers as the patterns write them (1-based).
PAD, HAT, PULSE, BASS, DRUM, ORGAN, LEAD = 1, 3, 5, 6, 7, 8, 9
# Tracker note = sounding note + shift: the lead's and the organ's C-5 sound
# an octave above the grid's C-5.
SHIFT = {LEAD: -12, ORGAN: -12}
# Channels.
DR, HH, BS, PADS, LD, ARP, ORG = 0, 1, 2, (3, 4, 5), 6, 7, 8
PAD_CHANNELS = (9, 10, 11, 12, 13)

KICK_NOTE, SNARE_NOTE, SNARE_OFFSET = 45, 60, 5  # A-3; C-5 with O05
KICK_RUN = 8  # rows a kick may ring before the snare half of its sample
CMD_O, CMD_H, CMD_S = 15, 8, 19

CHORDS = {
    "Am": [69, 72, 76], "F": [69, 72, 77], "C": [67, 72, 76], "G": [67, 71, 74],
    "Dm": [69, 74, 77], "E": [68, 71, 76],
}
ROOTS = {"Am": 45, "F": 41, "C": 48, "G": 43, "Dm": 50, "E": 40}


class Pattern:
    def __init__(self, chords):
        self.rows = [dict() for _ in range(64)]
        self.chords = chords  # one per bar

    def put(self, row, ch, note=None, inst=0, vol=None, cmd=None, info=0):
        """Sets the given fields of the event at (row, ch), keeping the others."""
        e = self.rows[row].setdefault(ch, Event())
        if note is not None:
            e.note = note if note == NOTE_CUT else note_byte(note + SHIFT.get(inst, 0))
            e.inst = inst
        if vol is not None:
            e.vol = vol
        if cmd is not None:
            e.cmd, e.info = cmd, info

    def chord(self, row):
        return self.chords[row // 32]


def kick(p, row, vol=None):
    p.put(row, DR, KICK_NOTE, DRUM, vol)


def snare(p, row, vol=None):
    p.put(row, DR, SNARE_NOTE, DRUM, vol, CMD_O, SNARE_OFFSET)


def two_step(p, bars=(0, 1), ghosts=False):
    for b in bars:
        o = 32 * b
        kick(p, o)
        snare(p, o + 8)
        kick(p, o + 20)
        snare(p, o + 24)
        if ghosts and b == 1:
            snare(p, o + 30, 24)


def hats(p, style, rows=range(64), vol=None):
    for r in rows:
        if style == "off" and r % 8 == 4:
            p.put(r, HH, 72, HAT, vol)
        elif style == "8th" and r % 4 == 0:
            p.put(r, HH, 72, HAT, None if r % 8 == 4 else 22)
        elif style == "16th" and r % 2 == 0:
            p.put(r, HH, 72 if r % 4 == 0 else 74, HAT, None if r % 8 == 4 else 22)


def pad(p, vol=None):
    for b, name in enumerate(p.chords):
        for ch, n in zip(PADS, CHORDS[name]):
            p.put(32 * b, ch, n, PAD, vol)


def bass(p, style):
    for b, name in enumerate(p.chords):
        r, o = ROOTS[name], 32 * b
        if style == "long":
            p.put(o, BS, r, BASS)
            p.put(o + 16, BS, r, BASS)
        elif style == "pickup":
            p.put(o, BS, r, BASS)
            p.put(o + 16, BS, r, BASS)
            p.put(o + 28, BS, r + 12, BASS)
        elif style == "roll":
            for row, d in ((0, 0), (6, 0), (10, 12), (16, 0), (22, 7), (26, 12)):
                p.put(o + row, BS, r + d, BASS)


def arps(p, step, rows=range(64), vol=None, up=12):
    seq = (0, 1, 2, 3, 2, 1)
    for i, r in enumerate(x for x in rows if x % step == 0):
        tones = CHORDS[p.chord(r)]
        k = seq[i % len(seq)]
        n = tones[k] + up if k < 3 else tones[0] + up + 12
        p.put(r, ARP, n, PULSE, vol)


def stabs(p, rows):
    for r in rows:
        p.put(r, ORG, CHORDS[p.chord(r)][2] - 12, ORGAN)
        p.put(r + 3, ORG, vol=14)


def lead(p, phrase):
    """(row, note) pairs; None cuts the note; a third item adds vibrato."""
    for item in phrase:
        row, n = item[0], item[1]
        if n is None:
            p.put(row, LD, NOTE_CUT)
        elif len(item) > 2:
            p.put(row, LD, n, LEAD, None, CMD_H, item[2])
        else:
            p.put(row, LD, n, LEAD)


def echo(p, phrase, delay=6, vol=22):
    """The lead again, quieter and a dotted eighth later, on the arpeggio
    channel (panned left)."""
    for item in phrase:
        row, n = item[0] + delay, item[1]
        if row > 63:
            continue
        if n is None:
            p.put(row, ARP, NOTE_CUT)
        else:
            p.put(row, ARP, n, LEAD, vol)


def cut_kicks(p):
    """A kick rings into the snare half of the drum sample unless the channel
    has another event within KICK_RUN rows: give it a volume 0 there."""
    rows = p.rows
    for r in range(64):
        e = rows[r].get(DR)
        if e is None or e.note != note_byte(KICK_NOTE):
            continue
        if not any(DR in rows[q] for q in range(r + 1, min(64, r + KICK_RUN + 1))):
            q = r + KICK_RUN
            if q > 63:
                raise ValueError(f"kick at row {r} rings past the pattern")
            rows[q][DR] = Event(vol=0)


# --- the patterns -----------------------------------------------------------

MAIN_A = [(0, 76), (6, 74), (8, 72), (12, 74), (16, 76, 0x42), (22, 79), (24, 76), (28, 74),
          (32, 72), (38, 69), (40, 72), (44, 74), (48, 77, 0x42), (54, 76), (56, 72), (60, 69)]
MAIN_B = [(0, 76), (6, 79), (8, 84), (12, 83), (16, 79, 0x42), (22, 76), (24, 79), (28, 76),
          (32, 74), (38, 71), (40, 74), (44, 79, 0x42), (52, 71), (56, 67), (62, None)]
HIGH_A = [(0, 81), (4, 79), (8, 76), (12, 79), (16, 81), (20, 84), (24, 83), (28, 79),
          (32, 81), (36, 77), (40, 72), (44, 77), (48, 81, 0x43), (56, 79), (60, 77)]
HIGH_B = [(0, 79, 0x42), (12, 76), (16, 72), (24, 74), (32, 74, 0x42), (44, 71), (48, 67),
          (56, 71)]
HIGH_C = [(0, 76), (8, 79), (16, 84, 0x42), (24, 83), (32, 86, 0x43), (40, 83), (48, 79),
          (56, 74)]


def spread(p):
    """Spreads the channels a little around the header's panning: pad
    voices and hats to the sides, arpeggios left, organ right."""
    for ch, x in ((HH, 10), (PADS[0], 5), (PADS[2], 10), (ARP, 4), (ORG, 11)):
        p.put(0, ch, cmd=CMD_S, info=0x80 | x)


def intro(chords, first=False):
    p = Pattern(chords)
    if first:
        spread(p)
    pad(p)
    hats(p, "off")
    arps(p, 4)
    return p


def intro_roll():
    p = Pattern(["F", "G"])
    pad(p)
    hats(p, "off", range(32))
    arps(p, 4, range(32))
    for i, r in enumerate([32, 36, 40, 44, 48, 50, 52, 54, 56, 58, 60, 62]):
        snare(p, r, 20 + 4 * i)
    return p


def groove(chords):
    p = Pattern(chords)
    two_step(p)
    hats(p, "8th")
    bass(p, "pickup")
    pad(p)
    stabs(p, [4, 36])
    return p


def fill():
    p = Pattern(["F", "G"])
    two_step(p, bars=(0,))
    kick(p, 32)
    snare(p, 40)
    for i, r in enumerate(range(48, 64, 2)):
        snare(p, r, 30 + 4 * i)
    hats(p, "8th", range(40))
    bass(p, "long")
    pad(p)
    return p


def theme(chords, phrase):
    p = Pattern(chords)
    two_step(p, ghosts=True)
    hats(p, "8th")
    bass(p, "roll")
    pad(p)
    lead(p, phrase)
    echo(p, phrase)
    stabs(p, [12, 44])
    return p


def breakdown(chords, phrase):
    p = Pattern(chords)
    pad(p)
    arps(p, 2)
    hats(p, "off", vol=24)
    bass(p, "long")
    lead(p, phrase)
    return p


def build_up():
    p = Pattern(["F", "G"])
    pad(p)
    arps(p, 2)
    bass(p, "long")
    rows = [0, 8, 16, 24, 32, 36, 40, 44, 48, 50, 52, 54, 56, 58, 60, 62]
    for i, r in enumerate(rows):
        snare(p, r, 16 + 3 * i)
    lead(p, [(32, 76, 0x32), (48, 79, 0x44)])
    return p


def climax(chords, phrase, arp_step):
    p = Pattern(chords)
    two_step(p, ghosts=arp_step == 2)
    hats(p, "8th")
    bass(p, "roll" if arp_step == 2 else "long")
    pad(p)
    lead(p, phrase)
    arps(p, arp_step)
    if arp_step == 2:
        stabs(p, [12, 44])
    return p


def climax_end():
    p = Pattern(["C", "G"])
    two_step(p, bars=(0,))
    kick(p, 32)
    snare(p, 40)
    kick(p, 44)
    for i, r in enumerate(range(48, 64, 2)):
        snare(p, r, 28 + 4 * i)
    hats(p, "8th", range(48))
    bass(p, "long")
    pad(p)
    lead(p, HIGH_C)
    return p


def turnaround():
    """Dm then E, the groove thinning and fading bar by bar into the intro."""
    p = Pattern(["Dm", "E"])
    two_step(p, bars=(0,))
    kick(p, 32)
    snare(p, 40)
    hats(p, "16th", range(48))
    bass(p, "roll")
    pad(p)
    lead(p, [(0, 77), (4, 76), (8, 74), (12, 72), (16, 74), (20, 76), (24, 77), (28, 79),
             (32, 80, 0x44)])
    # Arpeggios on every row, fading over the second bar.
    for r in range(64):
        tones = CHORDS[p.chord(r)]
        n = tones[(r // 2) % 3] + 12 + (12 if r % 8 >= 6 else 0)
        vol = 34 if r < 32 else max(0, 34 - (r - 31))
        p.put(r, ARP, n, PULSE, vol)
    # Lead, bass and pad fade with the arpeggios; the pad's E sinks to its end.
    for r in range(34, 64):
        v = max(0, 63 - 2 * (r - 33))
        p.rows[r].setdefault(BS, Event()).vol = v
        p.rows[r].setdefault(LD, Event()).vol = max(0, 31 - (r - 33))
    for r in range(36, 64, 2):
        for ch in PADS:
            p.rows[r].setdefault(ch, Event()).vol = max(10, 44 - (r - 34))
    for r in range(48, 64, 4):
        p.put(r, HH, 72, HAT, 30 - (r - 48))
    # Nothing but the pad carries over into the intro.
    for ch in (BS, LD, ARP, ORG):
        p.put(63, ch, NOTE_CUT)
    return p


LOOPED = (PAD, PULSE, BASS, ORGAN, LEAD)


def cut_carry_over(pats):
    """Looped instruments sound on until something stops them. Where, in the
    order, a channel is still sounding as a pattern starts that has nothing
    for it, that pattern cuts the channel on its first row."""
    channels = (BS,) + PADS + (LD, ARP, ORG)
    while True:
        sounding = {ch: False for ch in channels}
        added = False
        for index in ORDERS + ORDERS:
            rows = pats[index].rows
            for ch in channels:
                writes = any(ch in row and row[ch].note is not None for row in rows)
                if sounding[ch] and not writes:
                    rows[0][ch] = Event(note=NOTE_CUT)
                    added = True
            for row in rows:
                for ch in channels:
                    e = row.get(ch)
                    if e is None:
                        continue
                    if e.note == NOTE_CUT or e.vol == 0:
                        sounding[ch] = False
                    elif e.note is not None:
                        sounding[ch] = e.inst in LOOPED
        if not added:
            return


def compose():
    pats = {
        0: breakdown(["F", "C"], [(0, 72, 0x32), (16, 69), (32, 67, 0x32), (48, 72)]),
        1: breakdown(["Dm", "E"], [(0, 74, 0x32), (16, 77), (32, 76, 0x32), (48, 71, 0x44)]),
        2: intro(["Am", "F"], first=True),
        3: intro(["C", "G"]),
        4: groove(["Am", "F"]),
        5: groove(["C", "G"]),
        6: theme(["Am", "F"], MAIN_A),
        7: theme(["C", "G"], MAIN_B),
        8: intro_roll(),
        9: fill(),
        10: build_up(),
        11: climax(["Am", "F"], HIGH_A, 2),
        12: climax(["C", "G"], HIGH_B, 4),
        13: climax_end(),
        14: turnaround(),
    }
    cut_carry_over(pats)
    out = []
    for i in range(15):
        p = pats[i]
        cut_kicks(p)
        out.append(p.rows)
    return out


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "assets",
                                                              "tune.s3m")
    instruments = make_instruments()
    volumes = {i + 1: ins["volume"] for i, ins in enumerate(instruments)}
    patterns = compose()
    for i, rows in enumerate(patterns):
        musical = s3m.packed_length(rows)
        s3m.pad_to(rows, LENGTHS[i], PAD_CHANNELS, volumes.get)
        print(f"pattern {i:2}: {musical:4} bytes of music, {LENGTHS[i]:4} in all",
              file=sys.stderr)
    # Channels 0-8 play; 9-14 are switched off (bit 7) but keep a type, so
    # their pan table entries count; 15-31 are unused.
    settings = list(range(9)) + [0x80 | c for c in range(9, 15)] + [255] * 17
    pan = [0x27] * 15 + [0x28] * 17
    data = s3m.write_s3m(" " * 20, ORDERS, instruments, patterns, settings, pan, 2, 125)
    check_shape(image_from_s3m(data))
    with open(path, "wb") as f:
        f.write(data)
    print(f"{path}: {len(data)} bytes", file=sys.stderr)


if __name__ == "__main__":
    np.seterr(all="raise")
    main()
