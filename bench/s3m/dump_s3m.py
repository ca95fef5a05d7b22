#!/usr/bin/python3
"""The rows of an S3M song played around a given time, to see what plays there.

usage: dump_s3m.py SONG.s3m SECONDS [--span S]
Walks the order list from the start (speed A and tempo T commands followed;
jumps, breaks, loops and delays are not) and prints each row within S seconds
(default 0.5) of SECONDS: time, order position, pattern, row and its events
(channel, note, instrument, volume, command and parameter, in hex).
"""
import struct, sys

def main():
    args = sys.argv[1:]; span = 0.5
    if '--span' in args:
        i = args.index('--span'); span = float(args[i + 1]); del args[i:i + 2]
    f = open(args[0], 'rb').read(); target = float(args[1])
    orders_n, ins_n, pat_n = struct.unpack_from('<HHH', f, 32)
    orders = f[96:96 + orders_n]
    pointers = [struct.unpack_from('<H', f, 96 + orders_n + 2 * ins_n + 2 * k)[0] * 16
                for k in range(pat_n)]
    speed, tempo, t = f[49] or 6, f[50] if f[50] > 32 else 125, 0.0
    for pos, pat in enumerate(orders):
        if pat == 255: break
        if pat >= pat_n or pointers[pat] == 0: continue
        at = pointers[pat] + 2
        for row in range(64):
            events = []
            while at < len(f):
                what = f[at]; at += 1
                if what == 0: break
                e = 'c%d:' % (what & 31)
                if what & 32: e += ' n%02x i%d' % (f[at], f[at + 1]); at += 2
                if what & 64: e += ' v%d' % f[at]; at += 1
                if what & 128:
                    cmd = f[at]; e += ' %s%02x' % (chr(64 + cmd) if cmd else '.', f[at + 1])
                    if cmd == 1 and f[at + 1]: speed = f[at + 1]
                    if cmd == 20 and f[at + 1] > 32: tempo = f[at + 1]
                    at += 2
                events.append(e)
            if abs(t - target) <= span:
                print('%7.2f ord %d pat %d row %2d  %s' % (t, pos, pat, row, '  '.join(events)))
            t += speed * 2.5 / tempo
            if t > target + span: return

main()
