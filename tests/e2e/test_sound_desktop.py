# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The alarm on ALSA as a desktop has it, where ALSA's "default" device
leads into the sound server, and through an output that is muted. Usage:
test_sound_desktop.py PATH-TO-BUDILNIK [TEST]

- The machine's own ALSA configuration, /etc/alsa/conf.d with it, as Debian
  installs it with PulseAudio: its hook routes "default" to a private
  PulseAudio, which is stopped (SIGSTOP) while idle. The card is ALSA's
  "sysdefault", here a file plugin that records each play. The chime is
  heard through it, whole, within the start bound and a second, and nothing
  is said; after SIGCONT the next alarm is the server's again.
- pipewire-alsa's "default", which leads to PipeWire whether it runs or not,
  with no PipeWire running: the chime is heard through the card.
- A private server's sink muted, then at volume 0: one line a request names
  it, and nothing is unmuted or turned up; heard, no line.

Run one test per process: each gets a desktop of its own."""

import os
import re
import signal
import sys
import time
import unittest

from cases import CHIME
from desktop import BEFORE_MIDNIGHT, SoundCapture, holds, program_under_test, wait_for, wav_samples
from test_sound_faults import NEXT_BEFORE_MIDNIGHT, START_BOUND, AlarmCycles
import test_sound_faults
from test_sound_servers import SINK, PipeWire, PulseAudio, StreamWatch, only_through

# ALSA as installed, not the suite's sealed copy without its hooks.
MACHINE_ALSA = os.environ.get("BUDILNIK_SYSTEM_ALSA_CONF", "/usr/share/alsa/alsa.conf")
PULSE_HOOK = "/etc/alsa/conf.d/99-pulse.conf"
THIRD_BEFORE_MIDNIGHT = "@2026-12-19 23:59:58"

# pipewire-alsa's PCM (50-pipewire.conf) and the default it sets
# (99-pipewire-default.conf), as Debian installs them; written here, so that
# the machine's own sound is not rerouted for the test.
PIPEWIRE_ALSA = """
defaults.pipewire.server "pipewire-0"
defaults.pipewire.node "-1"
pcm.pipewire {
    @args [ SERVER NODE ]
    @args.SERVER { type string default { @func refer name defaults.pipewire.server } }
    @args.NODE { type string default { @func refer name defaults.pipewire.node } }
    type pipewire
    server $SERVER
    playback_node $NODE
    capture_node $NODE
    hint { show on description "PipeWire Sound Server" }
}
ctl.pipewire {
    @args [ SERVER ]
    @args.SERVER { type string default { @func refer name defaults.pipewire.server } }
    type pipewire
    server $SERVER
}
pcm.!default { @func refer name pcm.pipewire }
ctl.!default { @func refer name ctl.pipewire }
"""


class DesktopAlsa(AlarmCycles):
    def card(self):
        """The card, as the machine's ALSA configuration names it."""
        capture = SoundCapture(device="sysdefault", base=MACHINE_ALSA)
        self.addCleanup(capture.stop)
        return capture

    def assert_heard_through_the_card(self, program, wid, capture, bound):
        self.desktop.window(program.pid, "Form2", timeout=20)
        shown = time.monotonic()
        wait_for(capture.heard, timeout=bound + 10, interval=0.02, what="the chime through the card")
        delay = time.monotonic() - shown
        print(f"alert to the chime through the card: {delay:.2f} s", file=sys.stderr)
        self.assertLess(delay, bound)
        plays = capture.settled()
        self.assertEqual(len(plays), 1, "plays through the card")
        self.assertTrue(plays[0] == wav_samples(CHIME), "the chime, whole")
        self.assert_alert_stays_and_ok_works(program, wid)
        self.assertEqual(program.lines(), [])

    def stopped_server(self, driver):
        if not os.path.exists(PULSE_HOOK):
            self.fail(f"no {PULSE_HOOK}: libasound2-plugins, which pulseaudio brings, routes "
                      "ALSA's default to PulseAudio with it")
        capture = self.card()
        with PulseAudio() as server:
            program, wid, pulseaudio = self.start_on(server, capture, driver)

            os.kill(pulseaudio.pid, signal.SIGSTOP)
            self.arm(program, wid, BEFORE_MIDNIGHT)
            self.assert_heard_through_the_card(program, wid, capture, START_BOUND + 1)

            # The server is back: the next alarm is its again.
            os.kill(pulseaudio.pid, signal.SIGCONT)
            self.assert_next_alarm_is_the_servers(program, wid, server, as_alarm=not driver)
            self.assertEqual(capture.count(), 1, "the second alarm through the card")
            self.assertEqual(program.lines(), [])

    def test_stopped_server(self):
        # libcanberra's own choice, its PulseAudio driver: it hangs in the
        # server, and the ALSA attempt goes to the card.
        self.stopped_server(None)

    def test_stopped_server_through_alsa_only(self):
        # A desktop without libcanberra-pulse: libcanberra's choice is ALSA,
        # whose default hangs in the server too; the card is still tried.
        self.stopped_server("alsa")

    def test_pipewire_default_without_pipewire(self):
        capture = self.card()
        routing = os.path.join(self.scratch, "pipewire-alsa.conf")
        with open(routing, "w") as out:
            out.write(PIPEWIRE_ALSA)
        self.desktop.env.pop("CANBERRA_DRIVER", None)
        program, wid = self.start({"ALSA_CONFIG_PATH": f"{capture.env['ALSA_CONFIG_PATH']}:{routing}"})
        self.arm(program, wid, BEFORE_MIDNIGHT)
        self.assert_heard_through_the_card(program, wid, capture, START_BOUND + 1)


def description(server):
    """The sink's name as a volume control shows it."""
    blocks = server.pactl("list", "sinks").stdout.split("\n\n")
    for block in blocks:
        if re.search(rf"^\s+Name: {SINK}$", block, re.M):
            return re.search(r"^\s+Description: (.*)$", block, re.M).group(1)
    raise AssertionError(f"no sink {SINK}")


class MutedOutput(AlarmCycles):
    SERVER = PulseAudio

    def test_muted_then_zero_then_heard(self):
        with self.SERVER() as server:
            self.desktop.env.pop("CANBERRA_DRIVER", None)
            program, wid = self.start(only_through(server, self.scratch))
            output = description(server)
            said = []

            def alarm(before, expected):
                self.arm(program, wid, before)
                self.desktop.window(program.pid, "Form2", timeout=20)
                if expected:
                    said.append(f'budilnik: the chime played, but the sound output "{output}" {expected}')
                    wait_for(lambda: len(program.lines()) == len(said), timeout=20,
                             what="the line", describe=lambda: program.stderr())
                self.assert_alert_stays_and_ok_works(program, wid)
                self.assertEqual(program.lines(), said)

            server.pactl("set-sink-mute", SINK, "1")
            alarm(BEFORE_MIDNIGHT, "is muted")
            # The person's setting, left as it was.
            self.assertEqual(server.pactl("get-sink-mute", SINK).stdout.split(), ["Mute:", "yes"])

            server.pactl("set-sink-mute", SINK, "0")
            server.pactl("set-sink-volume", SINK, "0")
            alarm(NEXT_BEFORE_MIDNIGHT, "is at volume 0")
            self.assertRegex(server.pactl("get-sink-volume", SINK).stdout, r"\b0%")
            self.assertEqual(server.pactl("get-sink-mute", SINK).stdout.split(), ["Mute:", "no"])

            # Heard: the stream plays out, and nothing is said.
            server.pactl("set-sink-volume", SINK, "100%")
            watch = StreamWatch(server)
            try:
                self.arm(program, wid, THIRD_BEFORE_MIDNIGHT)
                self.desktop.window(program.pid, "Form2", timeout=20)
                wait_for(lambda: watch.removed(), timeout=15, what="the stream to end")
            finally:
                watch.stop()
            self.assert_alert_stays_and_ok_works(program, wid)
            holds(lambda: program.lines() == said, 2.0, what="no line",
                  describe=lambda: program.stderr())


class MutedOutputPipeWire(MutedOutput):
    SERVER = PipeWire


if __name__ == "__main__":
    test_sound_faults.BINARY = program_under_test()
    unittest.main(verbosity=2)
