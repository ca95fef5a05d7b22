#!/usr/bin/python3
"""Where a render first departs from the reference, channel by channel.

usage: diverge.py REF.wav OTHER.wav [--window MS] [--show N]
Matches OTHER's overall loudness to REF's, then walks both in windows
(default 50 ms) and lists the first N (default 8) windows where the level of
the left or right channel differs by more than 3 dB (loud windows only:
above -45 dB on either side), e.g. "3.00s L -120/-6" (reference/other dB).
"""
import sys, wave, numpy as np

def load(path):
    w = wave.open(path, 'rb')
    if w.getsampwidth() != 2 or w.getnchannels() != 2:
        raise SystemExit('%s: need a 16-bit stereo WAV' % path)
    a = np.frombuffer(w.readframes(w.getnframes()), '<i2').astype(np.float64) / 32768
    return a.reshape(-1, 2), w.getframerate()

def main():
    args = sys.argv[1:]; window_ms = 50.0; show = 8
    for opt in ('--window', '--show'):
        if opt in args:
            i = args.index(opt); v = float(args[i + 1]); del args[i:i + 2]
            if opt == '--window': window_ms = v
            else: show = int(v)
    ref, rate = load(args[0]); oth, rate2 = load(args[1])
    if rate != rate2: raise SystemExit('rates differ')
    m = min(len(ref), len(oth))
    g = np.sqrt((ref[:m] ** 2).mean() / max((oth[:m] ** 2).mean(), 1e-12))
    oth = oth * g
    win = max(1, int(rate * window_ms / 1000)); n = max(len(ref), len(oth)) // win
    def level(a, i, c):
        seg = a[i * win:(i + 1) * win, c]
        return 20 * np.log10(np.sqrt((seg ** 2).mean()) + 1e-6) if len(seg) else -120.0
    found = []
    for i in range(n):
        for c in (0, 1):
            lr, lo = level(ref, i, c), level(oth, i, c)
            if max(lr, lo) > -45 and abs(lr - lo) > 3:
                found.append('%.2fs %s %.0f/%.0f' % (i * win / rate, 'LR'[c], lr, lo)); break
    print('length %.2f/%.2f s gain %.3f; %d of %d windows differ%s' % (
        len(ref) / rate, len(oth) / rate, g, len(found), n,
        (': ' + ', '.join(found[:show])) if found else ''))

main()
