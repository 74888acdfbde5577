# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The alarm through a desktop's sound server, as a session with PulseAudio
or PipeWire has it: the real program, libcanberra choosing its own driver,
and a private server whose null sink is recorded. Usage:
test_sound_servers.py PATH-TO-BUDILNIK [TEST]

Checked: one stream reaches the server, with the media role "alarm"; the
chime's samples are all heard, once; the program prints nothing.

Run one test per process: each gets a desktop of its own."""

import array
import os
import re
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import wave

from cases import CHIME
from desktop import OK, Desktop, Program, _Processes, holds, program_under_test, wait_for

BINARY = None
SINK = "alarmsink"
# A gap this long between sounds makes them two plays.
GAP_SECONDS = 0.1


class SoundServer:
    """A sound server in a folder of its own: its HOME and XDG folders, its
    socket, and pactl to ask it things. Stops what it started, even when its
    own start-up fails."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="budilnik-server-")
        os.chmod(self.folder, 0o700)
        self._processes = _Processes()
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("PULSE_", "PIPEWIRE_", "XDG_"))}
        self.env.update(HOME=self.folder, XDG_RUNTIME_DIR=self.folder,
                        XDG_CONFIG_HOME=os.path.join(self.folder, ".config"),
                        XDG_CACHE_HOME=os.path.join(self.folder, ".cache"),
                        XDG_DATA_HOME=os.path.join(self.folder, ".local", "share"),
                        XDG_STATE_HOME=os.path.join(self.folder, ".local", "state"))
        try:
            self._start()
            self.env["PULSE_SERVER"] = "unix:" + self.socket
            wait_for(lambda: self._ended() or self.pactl("info", check=False).returncode == 0,
                     timeout=20, what=f"{self.name} to answer")
            if self._ended():
                raise RuntimeError(f"{self.name} ended: {self.logs()}")
            self._prepare()
            wait_for(lambda: SINK in self.pactl("list", "sinks", "short").stdout
                     and self.pactl("get-default-sink").stdout.strip() == SINK,
                     what="the null sink as the default")
        except BaseException:
            self.stop()
            raise

    def start(self, name, argv):
        log = open(os.path.join(self.folder, f"{name}.log"), "w")
        with log:
            return self._processes.start(argv, env=self.env, stdout=log, stderr=subprocess.STDOUT)

    def _ended(self):
        return any(p.poll() is not None for p in self._processes.processes)

    def logs(self):
        text = []
        for name in sorted(os.listdir(self.folder)):
            if name.endswith(".log"):
                with open(os.path.join(self.folder, name), errors="replace") as log:
                    text.append(f"{name}: {log.read().strip()[-2000:]}")
        return "; ".join(text)

    def pactl(self, *args, check=True):
        return subprocess.run(["pactl", *args], env=self.env, capture_output=True, text=True,
                              check=check, timeout=30)

    def sink_rate(self):
        """The null sink's sample rate, as the server mixes at."""
        # One line a sink: index, name, driver, format, channels, rate, state.
        out = self.pactl("list", "sinks", "short").stdout
        found = re.search(rf"^\d+\s+{SINK}\s.*\s\d+ch\s+(\d+)Hz", out, re.M)
        if not found:
            raise AssertionError(f"no sink {SINK}: {out}")
        return int(found.group(1))

    def stop(self):
        self._processes.stop()
        subprocess.run(["rm", "-rf", self.folder], check=False)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class PulseAudio(SoundServer):
    name = "PulseAudio"

    def _start(self):
        self.socket = os.path.join(self.folder, "native")
        # norewinds: a new stream on a running null sink otherwise rewrites
        # the last latency's worth of mixed silence, which the monitor has
        # already passed on; the chime's first 20 ms would not be recorded.
        self.start("pulseaudio", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "-L", f"module-native-protocol-unix auth-anonymous=1 socket={self.socket}",
            "-L", f"module-null-sink sink_name={SINK} norewinds=1"])

    def _prepare(self):
        pass


class PipeWire(SoundServer):
    name = "PipeWire"
    # The graph's rate and frames a cycle; None: PipeWire's own, as on a
    # desktop.
    RATE = None
    QUANTUM = None

    def _start(self):
        self.socket = os.path.join(self.folder, "pulse", "native")
        self.configure_pipewire()
        pipewire = self.start("pipewire", ["pipewire"])
        wait_for(lambda: pipewire.poll() is not None
                 or os.path.exists(os.path.join(self.folder, "pipewire-0")),
                 what="pipewire's socket")
        self.configure_wireplumber()
        self.start("wireplumber", ["wireplumber"])
        self.start("pipewire-pulse", ["pipewire-pulse"])

    def configure_pipewire(self):
        if self.RATE is None:
            return
        path = os.path.join(self.env["XDG_CONFIG_HOME"], "pipewire", "pipewire.conf.d",
                            "clock.conf")
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as out:
            out.write(f"context.properties = {{\n"
                      f"  default.clock.rate = {self.RATE}\n"
                      f"  default.clock.allowed-rates = [ {self.RATE} ]\n"
                      f"  default.clock.quantum = {self.QUANTUM}\n"
                      f"  default.clock.min-quantum = {self.QUANTUM}\n"
                      f"  default.clock.max-quantum = {self.QUANTUM}\n"
                      f"}}\n")

    def configure_wireplumber(self):
        """Without seat monitoring: it asks logind, which a chroot or a
        container lacks, and wireplumber 0.4 then exits ("failed to start
        systemd logind monitor"). The tests use no Bluetooth, which it is for."""
        config = os.path.join(self.env["XDG_CONFIG_HOME"], "wireplumber")
        files = {
            # wireplumber 0.4 (Debian 12)
            "bluetooth.lua.d/60-no-logind.lua": 'bluez_monitor.properties["with-logind"] = false\n',
            # wireplumber 0.5 (Debian 13)
            "wireplumber.conf.d/no-logind.conf":
                "wireplumber.profiles = {\n  main = {\n    support.logind = disabled\n"
                "    monitor.bluez.seat-monitoring = disabled\n  }\n}\n",
        }
        for name, text in files.items():
            path = os.path.join(config, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as out:
                out.write(text)

    def _prepare(self):
        rate = [f"rate={self.RATE}"] if self.RATE else []
        self.pactl("load-module", "module-null-sink", f"sink_name={SINK}", *rate)
        wait_for(lambda: SINK in self.pactl("list", "sinks", "short").stdout,
                 what="the null sink")
        # The sink may be listed before wireplumber takes it as the default:
        # asked too soon, pactl fails.
        wait_for(lambda: self.pactl("set-default-sink", SINK, check=False).returncode == 0,
                 what="the null sink taken as the default")


def chime_rate():
    with wave.open(CHIME) as wav:
        return wav.getframerate()


class SteadyPipeWire(PipeWire):
    """PipeWire at the chime's own rate with one long quantum. A node that
    misses a cycle's deadline is heard as a quantum of silence, or its
    quantum is lost: under full CPU load the quantum a client asks for (512
    frames, 11 ms) is missed now and then, and 8192 at 44.1 kHz (186 ms) is
    not. At the chime's rate nothing is resampled, so what is heard can be
    compared sample for sample."""
    RATE = chime_rate()
    QUANTUM = 8192


class StreamWatch:
    """The streams that reach the server: `pactl subscribe` tells each new
    one, and a poll of `pactl list sink-inputs` reads their properties while
    they play."""

    def __init__(self, server):
        self.server = server
        self.log = os.path.join(server.folder, "subscribe.out")
        with open(self.log, "w") as out:
            # Line-buffered: each event is in the file as it comes.
            server._processes.start(["stdbuf", "-oL", "pactl", "subscribe"], env=server.env,
                                    stdout=out)
        self.properties = {}
        self._stop = threading.Event()
        self._thread = threading.Thread(target=self._poll, daemon=True)
        self._thread.start()
        # subscribe listens once it tells of a change: each pactl run is a
        # new client.
        def listening():
            server.pactl("info")
            return "on client #" in self._events()
        try:
            wait_for(listening, what="pactl subscribe to listen")
        except BaseException:
            self.stop()
            raise

    def _events(self):
        with open(self.log) as out:
            return out.read()

    def _poll(self):
        while not self._stop.is_set():
            out = self.server.pactl("list", "sink-inputs", check=False).stdout
            for block in out.split("\n\n"):
                found = re.search(r"^Sink Input #(\d+)", block, re.M)
                if found:
                    props = dict(re.findall(r'^\s+([\w.]+) = "(.*)"$', block, re.M))
                    self.properties.setdefault(int(found.group(1)), {}).update(props)
            time.sleep(0.02)

    def new(self):
        """The indexes of the streams that were made, in order."""
        return [int(i) for i in re.findall(r"Event 'new' on sink-input #(\d+)", self._events())]

    def removed(self):
        return [int(i) for i in re.findall(r"Event 'remove' on sink-input #(\d+)",
                                           self._events())]

    def stop(self):
        self._stop.set()
        self._thread.join()


class Recording:
    """The null sink's monitor, as 16-bit stereo at the sink's own rate."""

    def __init__(self, server):
        self.rate = server.sink_rate()
        self.path = os.path.join(server.folder, "monitor.raw")
        self.process = server._processes.start(
            ["parecord", "-d", f"{SINK}.monitor", "--raw", "--format=s16le",
             f"--rate={self.rate}", "--channels=2", "--latency-msec=20", self.path],
            env=server.env)
        wait_for(lambda: os.path.exists(self.path) and os.path.getsize(self.path) > 0,
                 what="the recording to start")

    def frames(self):
        with open(self.path, "rb") as raw:
            data = raw.read()
        samples = array.array("h", data[:len(data) // 4 * 4])
        return samples[0::2], samples[1::2]

    def drained(self, seconds=2.0):
        """Once sound was heard and the last of it is followed by this much
        recorded silence: all of it has come through."""
        left, right = self.frames()
        last = next((i for i in range(len(left) - 1, -1, -1) if left[i] or right[i]), None)
        return last is not None and len(left) - last > seconds * self.rate

    def stop(self):
        self.process.terminate()
        self.process.wait(10)


def chime(rate):
    """Our chime's samples at the given rate (linear interpolation), with
    their silent ends left off."""
    with wave.open(CHIME) as wav:
        source_rate = wav.getframerate()
        samples = array.array("h", wav.readframes(wav.getnframes()))
    if rate != source_rate:
        step = source_rate / rate
        out = []
        for n in range(int(len(samples) / step)):
            x = n * step
            i = int(x)
            j = min(i + 1, len(samples) - 1)
            out.append(samples[i] + (samples[j] - samples[i]) * (x - i))
        samples = out
    return trimmed(samples)


def trimmed(samples, floor=0):
    loud = [i for i, v in enumerate(samples) if abs(v) > floor]
    return list(samples[loud[0]:loud[-1] + 1]) if loud else []


def bursts(samples, rate):
    """How many separate sounds there are: runs of sound apart by a gap."""
    count, quiet = 0, None
    for v in samples:
        if v:
            if quiet is None or quiet >= GAP_SECONDS * rate:
                count += 1
            quiet = 0
        elif quiet is not None:
            quiet += 1
    return count


def similarity(heard, expected):
    """Normalized correlation of two sample lists, aligned at their start."""
    n = min(len(heard), len(expected))
    dot = sum(heard[i] * expected[i] for i in range(n))
    norm = (sum(v * v for v in heard[:n]) * sum(v * v for v in expected[:n])) ** 0.5
    return dot / norm if norm else 0.0


def only_through(server, folder):
    """The environment of a program that can be heard through the server
    only: ALSA points at a card that does not exist. Its files go in
    folder."""
    alsa = os.path.join(folder, "asound.conf")
    with open(alsa, "w") as out:
        out.write("pcm.!default { type hw card 63 }\nctl.!default { type hw card 63 }\n")
    client = os.path.join(folder, "client.conf")
    with open(client, "w") as out:
        out.write("autospawn = no\n")
    return {"PULSE_SERVER": server.env["PULSE_SERVER"], "PULSE_CLIENTCONFIG": client,
            "ALSA_CONFIG_PATH": alsa}


class ThroughASoundServer:
    SERVER = None

    def test_alarm_reaches_the_server_once_and_whole(self):
        with Desktop() as desktop, self.SERVER() as server:
            watch = StreamWatch(server)
            try:
                self.alarm(desktop, server, watch)
            finally:
                watch.stop()

    def alarm(self, desktop, server, watch):
        recording = Recording(server)
        folder = tempfile.mkdtemp(prefix="budilnik-sound-")
        self.addCleanup(subprocess.run, ["rm", "-rf", folder], check=False)
        # libcanberra chooses its driver itself, as on a desktop.
        desktop.env.pop("CANBERRA_DRIVER", None)
        env = only_through(server, folder)
        with Program(desktop, BINARY, faketime="@2026-12-18 00:00:05", env=env,
                     accessible=False) as program:
            wid = desktop.window(program.pid, "Form1")
            # OK with nothing pressed arms 0:00, which fires at the next tick.
            desktop.click(wid, *OK)
            alert = desktop.window(program.pid, "Form2", timeout=20)
            wait_for(lambda: watch.new(), timeout=15, what="a stream on the server")
            wait_for(lambda: watch.removed(), timeout=15, what="the stream to end")
            wait_for(recording.drained, timeout=20, interval=0.2, what="the recording to drain")
            recording.stop()

            streams = watch.new()
            self.assertEqual(len(streams), 1, f"streams: {streams}")
            props = watch.properties.get(streams[0], {})
            self.assertEqual(props.get("media.role"), "alarm", props)
            self.assertEqual(props.get("application.name"), "budilnik", props)
            self.assert_chime_heard_once(*recording.frames(), recording.rate)

            # Acknowledged, the alarm stays quiet: no further stream.
            desktop.key(alert, "Return")
            wait_for(lambda: desktop.shown(program.pid) == ["Form1"], what="the clock back")
            holds(lambda: len(watch.new()) == 1, 7.0, what="one stream only",
                  describe=lambda: f"streams: {watch.new()}")
            desktop.close("Form1")
            self.assertEqual(program.wait(10), 0, program.output())
            self.assertEqual(program.lines(), [], program.stderr())

    def assert_chime_heard_once(self, left, right, rate):
        expected = chime(rate)
        self.assertEqual(bursts(left, rate), 1, "separate sounds heard")
        heard = trimmed(left)
        # Mono, played alike on both channels.
        self.assertLessEqual(max(abs(a - b) for a, b in zip(left, right)), 1)
        figures = (f"{self.SERVER.name} at {rate} Hz: heard {len(heard)} frames, "
                   f"expected {len(expected)}")
        print(figures, file=sys.stderr)
        if rate == chime_rate():
            # Mixed at the file's own rate: every sample as it is there.
            self.assertTrue(heard == expected, f"{figures}, not sample for sample")
            return
        # Resampled by the server: the same length to a millisecond, and the
        # same sound.
        self.assertLessEqual(abs(len(heard) - len(expected)), rate // 1000, figures)
        match = similarity(heard, expected)
        print(f"{self.SERVER.name}: correlation {match:.5f}", file=sys.stderr)
        self.assertGreater(match, 0.995, figures)


class PulseAudioAlarm(ThroughASoundServer, unittest.TestCase):
    SERVER = PulseAudio


class PipeWireAlarm(ThroughASoundServer, unittest.TestCase):
    SERVER = SteadyPipeWire


if __name__ == "__main__":
    BINARY = program_under_test()
    unittest.main(verbosity=2)
