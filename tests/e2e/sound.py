# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The sound the program plays, heard through ALSA, and our chime's samples."""

import hashlib
import os
import shutil
import tempfile
import time
import wave

from waiting import DEADLINE

def alsa_base():
    """The ALSA configuration a test's own file goes after: the one the
    suite's sealing gives (ALSA's own, with nothing of the machine's), or
    ALSA's own as installed."""
    return os.environ.get("ALSA_CONFIG_PATH") or "/usr/share/alsa/alsa.conf"


def alsa_config(folder, capture=None):
    """An ALSA configuration that writes what is played to capture, or, with
    none, points at a sound card that does not exist. Returns the program's
    environment for it."""
    path = os.path.join(folder, "asound.conf")
    with open(path, "w") as config:
        if capture:
            config.write(f'pcm.!default {{ type file slave.pcm "null" format "raw" file "{capture}" }}\n')
        else:
            config.write("pcm.!default { type hw card 63 }\nctl.!default { type hw card 63 }\n")
    return {"CANBERRA_DRIVER": "alsa", "ALSA_CONFIG_PATH": f"{alsa_base()}:{path}"}


class SoundCapture:
    """Hears the program through ALSA's file plugin, one file per play.

    The plugin rewrites a plain file for each stream, so plays would
    overwrite each other. Given "|command" it pipes each stream to a new
    run of the command instead, which writes play-0.raw, play-1.raw, ..."""

    def __init__(self, device="default", base=None):
        """device: the ALSA device that writes the plays ("sysdefault": the
        card, as alsa.conf names it); base: the configuration it goes
        after, else alsa_base()."""
        self.folder = tempfile.mkdtemp(prefix="budilnik-sound-")
        script = os.path.join(self.folder, "record")
        with open(script, "w") as out:
            # mkdir is atomic: two streams never share a number.
            out.write(f"""#!/bin/sh
unset LD_PRELOAD
n=0
while ! mkdir "{self.folder}/play-$n.d" 2>/dev/null; do n=$((n + 1)); done
exec cat > "{self.folder}/play-$n.raw"
""")
        os.chmod(script, 0o755)
        config = os.path.join(self.folder, "asound.conf")
        with open(config, "w") as out:
            out.write(f'pcm.!{device} {{ type file slave.pcm "null" format "raw" file "|{script}" }}\n')
        self.config = config
        self.env = {"CANBERRA_DRIVER": "alsa",
                    "ALSA_CONFIG_PATH": f"{base or alsa_base()}:{config}"}

    def _paths(self):
        names = [n for n in os.listdir(self.folder) if n.startswith("play-") and n.endswith(".raw")]
        return [os.path.join(self.folder, n)
                for n in sorted(names, key=lambda n: int(n[len("play-"):-len(".raw")]))]

    def count(self):
        """How many streams were played so far."""
        return len(self._paths())

    def heard(self):
        """Whether any sample has been played yet."""
        return any(os.path.getsize(p) for p in self._paths())

    def plays(self):
        """The samples of each play, in order."""
        found = []
        for path in self._paths():
            with open(path, "rb") as play:
                found.append(play.read())
        return found

    def settled(self, quiet=1.0, timeout=DEADLINE):
        """The plays once no bytes have come for `quiet` seconds."""
        def sizes():
            return [os.path.getsize(p) for p in self._paths()]
        last, since = sizes(), time.monotonic()
        deadline = time.monotonic() + timeout
        while time.monotonic() - since < quiet:
            if time.monotonic() > deadline:
                raise AssertionError("the sound never stopped")
            time.sleep(0.05)
            now = sizes()
            if now != last:
                last, since = now, time.monotonic()
        return self.plays()

    def stop(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


def wav_samples(path):
    with wave.open(path) as wav:
        return wav.readframes(wav.getnframes())


def digest(samples):
    """Length and hash of a play's bytes: plays compared this way fail with a
    short message, not a diff of a megabyte."""
    return len(samples), hashlib.sha256(samples).hexdigest()[:16]


def wav_data_size(path):
    return len(wav_samples(path))

