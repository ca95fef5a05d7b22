"""The tune's ten instruments, synthesized.

Every looped sample holds a whole number of waveform cycles in its loop, so
the loop wraps without a step: the synthesized signal is periodic with the
loop length. Pitches follow one grid: tracker note C-5 of each melodic
instrument sounds a C of the grid (177.2 Hz, the pulse's exact pitch, or an
octave of it), so the tracker's note names line up across instruments.

Samples come out as 8-bit unsigned values, 128 the centre line.
"""

import numpy as np

GRID_C5 = 17720.0 / 100.0  # Hz; the pulse lead's 100-sample cycle at its base rate


def to_u8(x):
    """Float samples in -1..1 to unsigned bytes, rounding to nearest."""
    v = np.clip(np.round(np.asarray(x) * 127.0) + 128, 1, 255)
    return v.astype(np.uint8)


def periodic(n, partials):
    """Sum of sines over n samples, each partial (cycles_in_n, amplitude, phase)."""
    t = np.arange(n) / n
    out = np.zeros(n)
    for k, a, ph in partials:
        out += a * np.sin(2 * np.pi * k * t + ph)
    return out


def saw_partials(k, amp, harmonics_below, rolloff=1.0, phase=0.0):
    """Partials of a band-limited sawtooth with `k` cycles in the loop."""
    parts = []
    h = 1
    while h * k < harmonics_below:
        parts.append((h * k, amp / h**rolloff, phase * h))
        h += 1
    return parts


def looped(length, loop_start, partials, attack=None):
    """A sample whose loop [loop_start, length) repeats seamlessly: the
    periodic part is laid out so that sample loop_start equals the wrap."""
    n = length - loop_start
    wave = periodic(n, partials)
    idx = (np.arange(length) - loop_start) % n
    out = wave[idx]
    if attack is not None:
        out = out + attack(np.arange(length))
    return out


def normalise(x, peak):
    return x * (peak / np.max(np.abs(x)))


def pad_sample(rng):
    """Instrument 0: a slow string pad, detuned saws, 7801 bytes, loop 68..7801.
    Starts with decoded values 0x88, 0x90, 0x94, 0x88 and grows from there."""
    length, loop_start = 7801, 68
    n = length - loop_start  # 7733
    nyq = n / 2 * 0.9
    parts = []
    # Two pairs of saws a few cents either side of the grid's C and its octave.
    for k, a in ((119, 1.0), (120, 1.0), (239, 0.45), (240, 0.45)):
        parts += saw_partials(k, a, nyq, rolloff=1.6, phase=rng.uniform(0, 2 * np.pi))
    x = looped(length, loop_start, parts)
    x = normalise(x, 0.4)
    ramp = np.ones(length)
    ramp[:loop_start] = np.linspace(0.0, 1.0, loop_start) ** 0.5
    x = x * ramp
    u = to_u8(x)
    first = np.array([0x88, 0x90, 0x94, 0x88], dtype=np.int32)
    # Blend from the fixed opening into the ramped pad over a few samples.
    body = u.astype(np.int32)
    blend = 12
    for i in range(4, 4 + blend):
        w = (i - 3) / (blend + 1)
        body[i] = int(round((1 - w) * first[3] + w * body[i]))
    body[:4] = first
    return np.clip(body, 0, 255).astype(np.uint8)


def hat_sample(rng, length, decay):
    """Instruments 2 and 3: high-passed noise, saturated so that it carries
    in the mix, with a quick decay (meant to be played around C-6)."""
    noise = rng.uniform(-1, 1, length + 2)
    hp = noise[2:] - 0.95 * noise[1:-1] + 0.2 * noise[:-2]  # crude high-pass
    hp = np.tanh(1.8 * hp / np.sqrt(np.mean(hp**2)))
    env = np.exp(-np.arange(length) / decay)
    env[:3] *= np.linspace(0.4, 1, 3)
    env[-24:] *= np.linspace(1, 0, 24)
    return to_u8(normalise(hp * env, 0.97))


def pulse_sample():
    """Instrument 4: a 25% pulse, one band-limited cycle in 100 samples,
    starting where it crosses the centre line upwards."""
    n = 100

    def wave(t):
        out = np.zeros_like(t)
        for h in range(1, 40):
            a = (2 / (np.pi * h)) * np.sin(np.pi * h * 0.25) * np.sinc(h / 40)
            out += a * np.cos(2 * np.pi * h * t)
        return out

    fine = np.arange(-0.5, 0.0, 1e-4)
    w = wave(fine)
    up = fine[np.argmin(np.abs(w[fine < -0.05]))]
    x = wave(up + np.arange(n) / n)
    return to_u8(normalise(x, 0.55))


def bass_sample():
    """Instrument 5: the bass, 808 bytes, loop 8..808 with 17 cycles (C-5 at
    the grid's C, a few cents sharp): a sine under a rounded saw."""
    length, loop_start = 808, 8
    n = length - loop_start
    parts = [(17, 1.0, 0.0)]
    parts += saw_partials(17, 0.6, n / 2 * 0.9, rolloff=1.3)
    x = normalise(looped(length, loop_start, parts), 0.75)
    x[:loop_start] *= np.linspace(0, 1, loop_start)
    return to_u8(x)


def drum_sample(rng):
    """Instrument 6: two drums in one sample. Bytes 0..1279 are a kick meant to
    be played at A-3 (3689 Hz); bytes 1280..2137 a snare at C-5 (8772 Hz),
    reached with sample offset O05. Both end on the centre line."""
    kick_len, snare_len = 1280, 858
    rate = 8772 * 2 ** (-15 / 12)
    t = np.arange(kick_len) / rate
    f = 48 + 110 * np.exp(-t / 0.035)
    phase = 2 * np.pi * np.cumsum(f) / rate
    env = np.exp(-t / 0.16)
    env *= np.minimum(1, (kick_len - np.arange(kick_len)) / 200.0)
    kick = np.sin(phase) * env
    kick += 0.25 * np.exp(-t / 0.004) * rng.uniform(-1, 1, kick_len)  # beater click
    kick = np.tanh(1.6 * kick) / np.tanh(1.6)
    kick = normalise(kick, 0.97)

    rate = 8772.0
    t = np.arange(snare_len) / rate
    noise = rng.uniform(-1, 1, snare_len)
    noise = noise - 0.6 * np.concatenate(([0], noise[:-1]))
    body = np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.03)
    snare = 0.85 * noise * np.exp(-t / 0.045) + 0.6 * body
    snare *= np.minimum(1, (snare_len - np.arange(snare_len)) / 120.0)
    snare = normalise(snare, 0.95)
    return to_u8(np.concatenate((kick, snare)))


def organ_sample():
    """Instrument 7: an organ with a struck attack, 2452 bytes, loop 1149..2452.
    Two drawbar sets 58 and 59 cycles in the 1303-sample loop, a few cents
    either side of the grid's C one octave up, beat like a rotating speaker."""
    length, loop_start = 2452, 1149
    n = length - loop_start
    nyq = n / 2 * 0.9
    parts = []
    for k in (58, 59):
        for h, a in ((1, 1.0), (2, 0.5), (3, 0.32), (4, 0.18), (6, 0.1)):
            if k * h < nyq:
                parts.append((k * h, a, 0.3 * h))

    def attack(i):
        # A bright, quickly fading overtone set laid over the start.
        env = np.exp(-i / 260.0) * (i < loop_start)
        t = i / n
        return env * (0.5 * np.sin(2 * np.pi * 58 * 5 * t) + 0.3 * np.sin(2 * np.pi * 58 * 8 * t))

    x = looped(length, loop_start, parts, attack)
    x = normalise(x, 0.8)
    x[:24] *= np.linspace(0, 1, 24)
    return to_u8(x)


def lead_sample():
    """Instrument 8: the lead, 2423 bytes, loop 52..2423. Two saw-square
    blends with 100 and 101 cycles in the 2371-sample loop, a few cents either
    side of the grid's C one octave up: a lead with its own chorus."""
    length, loop_start = 2423, 52
    n = length - loop_start
    nyq = n / 2 * 0.92
    parts = []
    for k, ph in ((100, 0.0), (101, 1.3)):
        parts += saw_partials(k, 1.0, nyq, rolloff=1.0, phase=ph)
        parts += [(k * h, 0.5 / h, ph * h) for h in range(1, 24, 2) if k * h < nyq]
    x = normalise(looped(length, loop_start, parts), 0.8)
    x[:loop_start] *= np.linspace(0, 1, loop_start)
    return to_u8(x)


def make_instruments():
    """The ten instruments: dicts with name, data (uint8 array or None),
    length, loop_start, loop_end, looping, volume, base_rate."""
    rng = np.random.default_rng(19980)

    def inst(name, data, loop, volume, rate, length=None):
        n = len(data) if data is not None else (length or 0)
        ls, le = loop if loop else (0, 0)
        return dict(name=name, data=data, length=n, loop_start=ls, loop_end=le,
                    looping=1 if loop else 0, volume=volume, base_rate=rate)

    return [
        inst("quorvane98 invitation tune", pad_sample(rng), (68, 7801), 44, 11465),
        inst("synthesized by tunegen", None, None, 0, 7032),
        inst("closed hat", hat_sample(rng, 288, 220.0), None, 34, 8363),
        inst("spare shaker", hat_sample(rng, 276, 80.0), None, 34, 8363),
        inst("pulse arp", pulse_sample(), (0, 100), 34, 17720),
        inst("bass", bass_sample(), (8, 808), 31, 8363),
        inst("kick A-3, snare O05 C-5", drum_sample(rng), None, 63, 8772),
        inst("organ", organ_sample(), (1149, 2452), 52, 7893),
        inst("lead", lead_sample(), (52, 2423), 63, 8363),
        inst("loops every 74 seconds", None, None, 0, 7450),
    ]
