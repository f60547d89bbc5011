#!/usr/bin/env python3
"""tools/make-real-corpus on a small archive of tones standing in for the
real takes: each speaker says each digit as a tone of its own frequency, so
the output shows whose speech lies where and how loud it is.

- The split holds: a set of one split never carries a voice of the other,
  not as the speaker and not as the second talker underneath.
- The backgrounds lie at the levels they are named for, within 0.5 dB:
  clips against their speech, sessions against the mean of theirs, the
  background-alone sessions against the nominal speech level.
"""

import csv
import io
import math
import os
import subprocess
import sys
import tarfile
import tempfile
import unittest
import wave

import numpy as np

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TOOL = os.path.join(SOURCE, "tools", "make-real-corpus")
SPEAKERS = ["jackson", "george", "lucas"]
TUNING, HELDOUT = ["jackson", "george"], ["lucas"]
TAKES = 2
TAKE_SECONDS = 0.6
RATE = 16000
WORDS = ["zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"]


def tone_hz(speaker, digit):
    # 400-3300 Hz, 100 Hz apart: inside the 8 kHz takes' band, and no two
    # speakers' digits on one frequency.
    return 400.0 + 300.0 * digit + 100.0 * SPEAKERS.index(speaker)


def write_archive(path):
    rng = np.random.default_rng(5)
    with tarfile.open(path, "w:xz") as tar:
        for speaker in SPEAKERS:
            for digit in range(10):
                for take in range(TAKES):
                    n = round(TAKE_SECONDS * 8000)
                    samples = rng.uniform(0.1, 0.6) * 32767 * np.sin(2 * math.pi * tone_hz(speaker, digit)
                                                                      * np.arange(n) / 8000)
                    data = io.BytesIO()
                    with wave.open(data, "wb") as w:
                        w.setnchannels(1)
                        w.setsampwidth(2)
                        w.setframerate(8000)
                        w.writeframes(samples.astype("<i2").tobytes())
                    info = tarfile.TarInfo(f"recordings/{digit}_{speaker}_{take}.wav")
                    info.size = len(data.getvalue())
                    data.seek(0)
                    tar.addfile(info, data)


def read_wav(path):
    with wave.open(path, "rb") as w:
        assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
        return np.frombuffer(w.readframes(w.getnframes()), dtype="<i2").astype(np.float64)


def tone_fit(x, hz):
    """The least-squares fit of a sine of hz to x."""
    n = np.arange(len(x))
    basis = np.stack([np.sin(2 * math.pi * hz * n / RATE), np.cos(2 * math.pi * hz * n / RATE)], axis=1)
    coef, *_ = np.linalg.lstsq(basis, x, rcond=None)
    return basis @ coef


def speech_tone(x, hz, lo, hi):
    """The take's tone in x, found as the TAKE_SECONDS window starting
    between lo and hi that holds the most of hz, and fitted there; zero
    elsewhere."""
    length = round(TAKE_SECONDS * RATE)
    hi = min(hi, len(x) - length)
    sums = np.concatenate([[0], np.cumsum(x * np.exp(-2j * math.pi * hz * np.arange(len(x)) / RATE))])
    start = lo + int(np.argmax(np.abs(sums[lo + length:hi + length + 1] - sums[lo:hi + 1])))
    tone = np.zeros_like(x)
    tone[start:start + length] = tone_fit(x[start:start + length], hz)
    return tone


def peak_ratio(x, hz):
    """Power at hz against the median power 5-40 Hz either side of it: far
    above 1 when a tone of hz is in x."""
    spectrum = np.abs(np.fft.rfft(x * np.hanning(len(x)))) ** 2
    freqs = np.fft.rfftfreq(len(x), 1.0 / RATE)
    at = np.abs(freqs - hz) <= 1.5
    around = (np.abs(freqs - hz) >= 5) & (np.abs(freqs - hz) <= 40)
    return spectrum[at].max() / np.median(spectrum[around])


def db(power_ratio):
    return 10 * math.log10(power_ratio)


class RealCorpus(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory(prefix="real-corpus-test-")
        cls.archive = os.path.join(cls.tmp.name, "takes.tar.xz")
        write_archive(cls.archive)
        cls.out = {}
        for split in ("tuning", "heldout"):
            for kind in ("clips", "sessions"):
                out = os.path.join(cls.tmp.name, f"{split}-{kind}")
                args = [sys.executable, TOOL, "--split", split, "--out", out, "--archive", cls.archive,
                        "--size", "small", "--seed", "3", "--jobs", "4"]
                subprocess.run(args + (["--sessions"] if kind == "sessions" else []), check=True,
                               capture_output=True)
                cls.out[split, kind] = out

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def rows(self, split, kind, name):
        with open(os.path.join(self.out[split, kind], name), encoding="utf-8") as f:
            return [row for row in csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE) if row[0][:1] != "#"]

    def test_lists_name_their_split_for_the_benchmarks(self):
        # voice-bench and voice-room-bench refuse a list that says it is a
        # tuning set; each list says which it is in its first line.
        for split in ("tuning", "heldout"):
            for kind, name in (("clips", "manifest.tsv"), ("sessions", "sessions.tsv")):
                with open(os.path.join(self.out[split, kind], name), encoding="utf-8") as f:
                    self.assertTrue(f.readline().startswith(f"# split={split} "), f"{split} {name}")

    def test_no_set_holds_a_voice_of_the_other_split(self):
        for split, own, other in (("tuning", TUNING, HELDOUT), ("heldout", HELDOUT, TUNING)):
            clips = self.rows(split, "clips", "manifest.tsv")
            speakers = {row[2].split("/")[0] for row in clips}
            self.assertEqual(speakers, {f"real-{s}" for s in own}, split)
            self.assertEqual({row[3].split("_")[1] for row in clips}, set(own), split)
            info = self.rows(split, "sessions", "sessions-info.tsv")
            self.assertEqual({row[2] for row in info} - {"none"}, {f"real-{s}" for s in own}, split)
            talkers = {row[8] for row in info} - {"-"}
            self.assertTrue(talkers, split)
            self.assertFalse(talkers & set(other), split)
            # What sounds in the clips: the second talker is heard (the
            # check can see a voice) and no voice of the other split is.
            for row in clips:
                x = read_wav(os.path.join(self.out[split, "clips"], row[0]))
                ratios = {s: max(peak_ratio(x, tone_hz(s, d)) for d in range(10)) for s in SPEAKERS}
                foreground = row[3].split("_")[1]
                self.assertGreater(ratios[foreground], 1000, row[0])
                # A tone in the clip stands over 1,500 times above its
                # neighbourhood; noise and speech stay under about 30.
                for s in other:
                    self.assertLess(ratios[s], 200, f"{row[0]}: {s} is heard ({ratios[s]:.0f})")
                if row[0].split("/")[0].endswith("_talker10") and split == "tuning":
                    talker = next(s for s in TUNING if s != foreground)
                    self.assertGreater(ratios[talker], 200, f"{row[0]}: the second talker is not heard")

    def test_clip_backgrounds_lie_at_their_levels(self):
        expected = {"quiet": 30.0, "pink10": 10.0, "brown10": 10.0, "talker10": 10.0}
        for split in ("tuning", "heldout"):
            for row in self.rows(split, "clips", "manifest.tsv"):
                x = read_wav(os.path.join(self.out[split, "clips"], row[0]))
                digit, speaker, _ = row[3].split("_")
                tone = speech_tone(x, tone_hz(speaker, int(digit)), 0, len(x))
                speech_power = np.sum(tone ** 2) / round(TAKE_SECONDS * RATE)
                noise_power = np.mean((x - tone) ** 2)
                condition = row[2].split("/")[1]
                self.assertAlmostEqual(db(speech_power / noise_power), expected[condition], delta=0.5,
                                       msg=row[0])

    def test_session_backgrounds_lie_at_their_levels(self):
        for split in ("tuning", "heldout"):
            spans = {}
            for wav, start, end, expected in self.rows(split, "sessions", "sessions.tsv"):
                spans.setdefault(wav, []).append((start, end, expected))
            for row in self.rows(split, "sessions", "sessions-info.tsv"):
                wav, background = row[0], row[1]
                x = read_wav(os.path.join(self.out[split, "sessions"], wav))
                residual = x.copy()
                speech_energy, speech_samples = 0.0, 0
                if row[2] != "none":
                    speaker = row[2][len("real-"):]
                    for start, end, word in spans[wav]:
                        # The spans are written to the millisecond.
                        a, b = round(float(start) * RATE), round(float(end) * RATE)
                        self.assertAlmostEqual(b - a, round(TAKE_SECONDS * RATE), delta=16)
                        tone = speech_tone(x, tone_hz(speaker, WORDS.index(word)), max(0, a - 16), a + 16)
                        residual -= tone
                        speech_energy += float(np.sum(tone ** 2))
                        speech_samples += round(TAKE_SECONDS * RATE)
                    speech_power = speech_energy / speech_samples
                else:
                    self.assertEqual(spans[wav], [("-", "-", "")])
                    speech_power = (32768.0 * 10 ** (-24 / 20)) ** 2
                # The floor 30 dB under lies under every background.
                snr = 30.0 if background == "quiet" else float(background[-2:])
                under = 10 ** (-snr / 10) + (10 ** (-3) if background != "quiet" else 0.0)
                self.assertAlmostEqual(db(speech_power / np.mean(residual ** 2)), -db(under), delta=0.5,
                                       msg=f"{split} {wav}")


if __name__ == "__main__":
    unittest.main()
