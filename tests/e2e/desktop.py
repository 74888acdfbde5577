"""A private X desktop for driving the real program: Xvfb, openbox, the
accessibility bus, and the program under libfaketime.

Run the tests inside `dbus-run-session`, so the accessibility bus is theirs.
"""

import os
import shutil
import signal
import subprocess
import tempfile
import time

FAKETIME_LIB = "/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1"

# Points in the main window's client area: the up arrows of the hour and the
# minute, the message field and OK.
HOUR_UP = (264, 48)
MINUTE_UP = (280, 48)
MESSAGE_FIELD = (100, 270)
OK = (155, 308)


def wait_for(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


class Desktop:
    """Xvfb with openbox and an AT-SPI registry; stop() ends them all."""

    def __init__(self):
        self.processes = []
        read_fd, write_fd = os.pipe()
        self._start(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x800x24",
                     "-nolisten", "tcp"], pass_fds=(write_fd,))
        os.close(write_fd)
        with os.fdopen(read_fd) as pipe:
            self.display = ":" + pipe.readline().strip()
        self.env = dict(os.environ, DISPLAY=self.display)
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"])
        # openbox claims the screen early in its start-up, and a window
        # mapped before the start-up ends may never be managed: wait for its
        # --startup command, which runs once it is done.
        self.folder = tempfile.TemporaryDirectory(prefix="budilnik-desktop-")
        ready = os.path.join(self.folder.name, "ready")
        self._start(["openbox", "--sm-disable", "--startup", f"touch {ready}"])
        wait_for(lambda: os.path.exists(ready), what="the window manager")

    def _start(self, argv, **kwargs):
        # A group of its own, so stop() ends what it started too (the
        # accessibility bus launcher starts a bus and a registry).
        process = subprocess.Popen(argv, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                   env=getattr(self, "env", None), start_new_session=True,
                                   **kwargs)
        self.processes.append(process)
        return process

    def run(self, *argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check)

    def stop(self):
        for process in reversed(self.processes):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        self.folder.cleanup()

    # Windows

    def windows(self, pid, name):
        found = self.run("xdotool", "search", "--all", "--onlyvisible", "--pid", str(pid),
                         "--name", f"^{name}$", check=False)
        return [int(w) for w in found.stdout.split()]

    def window(self, pid, name, timeout=10.0):
        return wait_for(lambda: self.windows(pid, name), timeout, what=f"window {name}")[0]

    def close(self, title):
        """Closes a window as its title-bar button does, once the window
        manager has taken it on."""
        wait_for(lambda: self.run("wmctrl", "-c", title, check=False).returncode == 0,
                 what=f"the window manager to close {title}")

    def client_geometry(self, wid):
        """The client area's absolute place and size, as the X server has it."""
        info = self.run("xwininfo", "-id", str(wid)).stdout
        fields = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            fields[key] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def outer_geometry(self, wid):
        """Place and size of the window with the window manager's frame."""
        out = self.run("xprop", "-id", str(wid), "_NET_FRAME_EXTENTS").stdout
        left, right, top, bottom = (int(v) for v in out.split("=")[1].split(","))
        x, y, w, h = self.client_geometry(wid)
        return (x - left, y - top, w + left + right, h + top + bottom)

    def mean_brightness(self, x, y, w, h):
        """Mean brightness (0 to 1) of a screen rectangle."""
        out = self.run("import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage",
                       "-colorspace", "gray", "-format", "%[fx:mean]", "info:").stdout
        return float(out)

    def key(self, wid, *keys):
        self.run("xdotool", "key", "--window", str(wid), *keys)

    def type(self, wid, text):
        self.run("xdotool", "type", "--window", str(wid), "--delay", "120", text)

    def click(self, wid, x, y, repeat=1):
        # From outside first: a window mapped under a still pointer may
        # not yet know the pointer is there.
        self.run("xdotool", "mousemove", "0", "0")
        self.run("xdotool", "mousemove", "--sync", "--window", str(wid), str(x), str(y),
                 "click", "--repeat", str(repeat), "--delay", "40", "1")

    def type_message(self, wid, text):
        """Replaces the main window's message with text."""
        self.click(wid, *MESSAGE_FIELD)
        self.key(wid, "ctrl+a")
        self.type(wid, text)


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
    return {"CANBERRA_DRIVER": "alsa", "ALSA_CONFIG_PATH": f"/usr/share/alsa/alsa.conf:{path}"}


def wav_data_size(path):
    import wave
    with wave.open(path) as wav:
        return wav.getnframes() * wav.getnchannels() * wav.getsampwidth()


class Program:
    """The real budilnik on a desktop, in a fresh home and working folder,
    with its clock set by libfaketime."""

    def __init__(self, desktop, binary, faketime=None, args=(), env=None, accessible=True):
        self.desktop = desktop
        self.home = tempfile.mkdtemp(prefix="budilnik-home-")
        self.cwd = tempfile.mkdtemp(prefix="budilnik-cwd-")
        self.runtime = tempfile.mkdtemp(prefix="budilnik-run-")
        os.chmod(self.runtime, 0o700)
        environment = dict(desktop.env, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                           LANG="ru_RU.UTF-8", LC_ALL="ru_RU.UTF-8", LANGUAGE="ru")
        if accessible:
            environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        environment.pop("QT_QPA_PLATFORM", None)
        # libfaketime is preloaded ahead of a sanitizer runtime.
        environment["ASAN_OPTIONS"] = ":".join(
            filter(None, [environment.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        if faketime:
            # Only the wall clock moves: shifted back by hours, a faked
            # monotonic clock would go below zero on a freshly booted machine,
            # and Qt's timers run on it.
            environment.update(LD_PRELOAD=FAKETIME_LIB, FAKETIME=faketime,
                               FAKETIME_DONT_FAKE_MONOTONIC="1")
        environment.update(env or {})
        self.started = time.monotonic()
        self.process = subprocess.Popen([os.path.abspath(binary), *args], cwd=self.cwd, env=environment,
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        text=True)
        self.pid = self.process.pid

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def output(self):
        return self.process.stdout.read() if self.process.poll() is not None else ""

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            if self.wait(5) is None:
                self.process.kill()
                self.process.wait()
        for folder in (self.home, self.cwd, self.runtime):
            shutil.rmtree(folder, ignore_errors=True)

    def loaded(self, library):
        """Whether the program has mapped a library whose name contains this."""
        with open(f"/proc/{self.pid}/maps") as maps:
            return library in maps.read()

    def files_left(self):
        """Everything the program wrote to its home or working folder."""
        left = []
        for top in (self.home, self.cwd):
            for root, dirs, files in os.walk(top):
                left += [os.path.join(root, name) for name in dirs + files]
        return left


class Accessible:
    """The program as a screen reader sees it, through AT-SPI."""

    def __init__(self, pid, timeout=15.0):
        import pyatspi
        self.pyatspi = pyatspi
        self.pid = pid
        self.app = wait_for(self._find_app, timeout, interval=0.2, what="the program on AT-SPI")

    def _find_app(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.pid and app.childCount:
                    return app
            except Exception:
                continue
        return None

    def nodes(self, root=None):
        """Every accessible below root (the application by default), afresh."""
        if root is None:
            self.app.clear_cache()
            root = self.app
        found = []
        for i in range(root.childCount):
            child = root.getChildAtIndex(i)
            if child is None:
                continue
            found.append(child)
            found += self.nodes(child)
        return found

    def find(self, role, name=None, root=None):
        return [n for n in self.nodes(root) if n.getRoleName() == role
                and (name is None or n.name == name)]

    def extents(self, node):
        e = node.queryComponent().getExtents(self.pyatspi.DESKTOP_COORDS)
        return (e.x, e.y, e.width, e.height)

    def has_state(self, node, state):
        return node.getState().contains(getattr(self.pyatspi, "STATE_" + state.upper()))
