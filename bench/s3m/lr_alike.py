#!/usr/bin/python3
"""How alike the left and right channels of a stereo WAV are.

usage: lr_alike.py FILE.wav [--seconds N]
Prints: diff_db D alike yes|no  where D is the level of left minus right
against the level of left plus right (dB over the whole file); alike when
D < -20 dB, or when the file is silent.
"""
import sys, wave, numpy as np

def main():
    args = sys.argv[1:]; seconds = 0
    if '--seconds' in args:
        i = args.index('--seconds'); seconds = float(args[i + 1]); del args[i:i + 2]
    w = wave.open(args[0], 'rb')
    if w.getsampwidth() != 2 or w.getnchannels() != 2:
        raise SystemExit('need a 16-bit stereo WAV')
    n = w.getnframes()
    if seconds: n = min(n, int(seconds * w.getframerate()))
    a = np.frombuffer(w.readframes(n), '<i2').astype(np.float64).reshape(-1, 2) / 32768
    l, r = a[:, 0], a[:, 1]
    s = np.sqrt(((l + r) ** 2).mean()) if len(a) else 0.0
    d = np.sqrt(((l - r) ** 2).mean()) if len(a) else 0.0
    if s < 1e-5 and d < 1e-5:
        print('diff_db -inf alike yes'); return
    db = 20 * np.log10(max(d, 1e-12) / max(s, 1e-12))
    print('diff_db %.1f alike %s' % (db, 'yes' if db < -20 else 'no'))

main()
