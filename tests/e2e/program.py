# SPDX-FileCopyrightText: 2026 The budilnik authors
# SPDX-License-Identifier: GPL-3.0-or-later
"""The program under test: where it is, installed copies of it, and the
real program run on a desktop under libfaketime."""

import glob
import locale
import os
import shutil
import signal
import subprocess
import sys
import sysconfig
import tempfile
import time


def multiarch():
    """The machine's multiarch triplet, x86_64-linux-gnu say: Debian's python
    knows it, dpkg-architecture tells it where another python runs these."""
    triplet = sysconfig.get_config_var("MULTIARCH")
    if not triplet:
        triplet = subprocess.run(["dpkg-architecture", "-qDEB_HOST_MULTIARCH"], check=True,
                                 capture_output=True, text=True).stdout.strip()
    return triplet


FAKETIME_LIB = f"/usr/lib/{multiarch()}/faketime/libfaketime.so.1"
APP_ID = "io.github.budilnik.budilnik"
# How the line begins that the program prints at arming where it can set no
# wake-up for the alarm.
WAKE_LINE = "budilnik: the computer cannot be woken for the alarm"
# The locale the program runs in, as a Russian user's session has it.
LOCALE = "ru_RU.UTF-8"
# Clock settings for an alarm of 0:00 (OK with nothing pressed): armed at
# noon, hours before it however slowly the machine gets there, then the
# clock set to just before it (Program(clock_file=True), set_clock), so
# that its minute comes as the clock runs.
NOON = "@2026-12-17 12:00:00"
BEFORE_MIDNIGHT = "@2026-12-17 23:59:58"
# Armed half a minute before, for a test that readies the desktop before
# the clock is stepped to three seconds before the alarm.
HALF_A_MINUTE_BEFORE_MIDNIGHT = "@2026-12-17 23:59:30"
THREE_SECONDS_BEFORE_MIDNIGHT = "@2026-12-17 23:59:57"

# Points in the main window's client area (at scale 1): the up arrows of the
# hour and the minute, the message field and OK.
HOUR_UP = (264, 48)
MINUTE_UP = (280, 48)
MESSAGE_FIELD = (100, 270)
OK = (155, 308)
# The alert's OK, in its client area.
ALERT_OK = (140, 68)


def install_build(build, prefix, strip=False):
    """Installs a build tree into prefix with `cmake --install`, of the
    configuration under test (BUDILNIK_CONFIG) where the build has several.
    Returns prefix."""
    config = os.environ.get("BUDILNIK_CONFIG")
    subprocess.run(["cmake", "--install", build, "--prefix", prefix,
                    *(["--strip"] if strip else []), *(["--config", config] if config else [])],
                   check=True, capture_output=True)
    return prefix


def path_argument():
    """Takes the next command-line argument if it is a path, as CTest gives
    the build's program and folders; else None."""
    if len(sys.argv) > 1 and os.sep in sys.argv[1]:
        return sys.argv.pop(1)
    return None


def program_under_test():
    """The program the tests drive: the first argument, as CTest gives the
    build's, or else BUDILNIK_PROGRAM, an installed one (tests/e2e/run-installed)."""
    program = path_argument() or os.environ.get("BUDILNIK_PROGRAM")
    if not program:
        sys.exit(f"usage: {sys.argv[0]} PATH-TO-BUDILNIK [TEST]..., "
                 "or BUDILNIK_PROGRAM=PATH-TO-BUDILNIK in the environment")
    return program


def install_copy(program, prefix, build=None, strip=False):
    """The program under test installed once more in prefix, for a test that
    changes its files: the build folder installed there, or with no build,
    the installed program's own files copied (the program, the chime helper
    in libexec/budilnik, share/budilnik and its icons). Returns prefix."""
    if build:
        return install_build(build, prefix, strip)
    source = os.path.dirname(os.path.dirname(os.path.realpath(program)))
    os.makedirs(os.path.join(prefix, "bin"))
    shutil.copy2(program, os.path.join(prefix, "bin", "budilnik"))
    # The program plays through its helper, found beside it.
    shutil.copytree(os.path.join(source, "libexec", "budilnik"),
                    os.path.join(prefix, "libexec", "budilnik"))
    shutil.copytree(os.path.join(source, "share", "budilnik"),
                    os.path.join(prefix, "share", "budilnik"))
    for icon in glob.glob(os.path.join(source, "share", "icons", "hicolor", "*", "apps",
                                       APP_ID + ".*")):
        copy = os.path.join(prefix, os.path.relpath(icon, source))
        os.makedirs(os.path.dirname(copy), exist_ok=True)
        shutil.copy2(icon, copy)
    return prefix



def remove_faketime_state(pid, uid):
    """libfaketime keeps a semaphore and shared memory in /dev/shm, named
    by the pid of the process it first loaded in, and leaves them when that
    process ends."""
    for name in (f"sem.faketime_sem_{pid}", f"faketime_shm_{pid}"):
        path = os.path.join("/dev/shm", name)
        try:
            if os.lstat(path).st_uid == uid:
                os.remove(path)
        except FileNotFoundError:
            pass


def assert_locale_installed():
    """Fails unless the C library can set LOCALE: where it cannot, the program
    would run in the C locale, quietly on Qt 6.4 (locales-all installs it)."""
    saved = locale.setlocale(locale.LC_ALL)
    try:
        locale.setlocale(locale.LC_ALL, LOCALE)
        codeset = locale.nl_langinfo(locale.CODESET)
    except locale.Error as error:
        raise AssertionError(f"the locale {LOCALE} is not installed: {error}") from None
    finally:
        locale.setlocale(locale.LC_ALL, saved)
    if codeset != "UTF-8":
        raise AssertionError(f"the locale {LOCALE} has the codeset {codeset}")


class Program:
    """The real budilnik on a desktop, in a fresh home and working folder,
    with its clock set by libfaketime. Its standard output and error go to
    files of their own, readable at any time.

    With clock_file, the clock starts at faketime and set_clock() moves it
    while the program runs, as a machine resuming from suspend. With user,
    (uid, gid), a test run as root runs it as that user, its folders its own
    (the folders above them must let the user through)."""

    def __init__(self, desktop, binary, faketime=None, args=(), env=None, accessible=True,
                 clock_file=False, user=None):
        self.desktop = desktop
        self.process = None
        self.user = user
        self.folder = tempfile.mkdtemp(prefix="budilnik-program-")
        try:
            self._start(binary, faketime, args, env or {}, accessible, clock_file)
        except BaseException:
            self.stop()
            raise

    def _start(self, binary, faketime, args, env, accessible, clock_file):
        self.home, self.cwd, self.runtime = (os.path.join(self.folder, n)
                                             for n in ("home", "cwd", "run"))
        for folder in (self.home, self.cwd, self.runtime):
            os.mkdir(folder, 0o700)
        if self.user:
            for folder in (self.folder, self.home, self.cwd, self.runtime):
                os.chown(folder, *self.user)
        assert_locale_installed()
        environment = dict(self.desktop.env, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                           LANG=LOCALE, LC_ALL=LOCALE, LANGUAGE="ru")
        # Its XDG folders are those of its home, so files_left() sees all
        # it writes.
        for name in ("XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                     "QT_QPA_PLATFORM"):
            environment.pop(name, None)
        if accessible:
            environment["QT_LINUX_ACCESSIBILITY_ALWAYS_ON"] = "1"
        # libfaketime is preloaded ahead of a sanitizer runtime.
        environment["ASAN_OPTIONS"] = ":".join(
            filter(None, [environment.get("ASAN_OPTIONS"), "verify_asan_link_order=0"]))
        if faketime:
            # Only the wall clock moves: shifted back by hours, a faked
            # monotonic clock would go below zero on a freshly booted machine,
            # and Qt's timers run on it. A suspended machine's monotonic clock
            # does not move either, so a step of the clock file is a resume.
            # File times stay true: faked, they make fontconfig take the
            # system's font caches for stale and write its own.
            environment.update(LD_PRELOAD=FAKETIME_LIB, FAKETIME_DONT_FAKE_MONOTONIC="1",
                               NO_FAKE_STAT="1")
            if clock_file:
                self.clock = os.path.join(self.folder, "clock")
                self.set_clock(faketime)
                environment.update(FAKETIME_TIMESTAMP_FILE=self.clock, FAKETIME_NO_CACHE="1")
            else:
                environment["FAKETIME"] = faketime
        # The machine's system bus is not the test's: logind and the like are
        # stand-ins on a private one, where a test names it.
        environment["DBUS_SYSTEM_BUS_ADDRESS"] = "disabled:"
        environment.update(env)
        # A variable given as None is taken away.
        environment = {k: v for k, v in environment.items() if v is not None}
        self.stdout_path = os.path.join(self.folder, "stdout")
        self.stderr_path = os.path.join(self.folder, "stderr")
        with open(self.stdout_path, "w") as out, open(self.stderr_path, "w") as err:
            self.started = time.monotonic()
            as_user = dict(user=self.user[0], group=self.user[1], extra_groups=[]) \
                if self.user else {}
            self.process = subprocess.Popen([os.path.abspath(binary), *args], cwd=self.cwd,
                                            env=environment, stdout=out, stderr=err, **as_user)
        self.pid = self.process.pid

    def set_clock(self, faketime):
        """Sets the program's clock, e.g. "@2026-12-18 08:30:00"."""
        temporary = self.clock + ".new"
        with open(temporary, "w") as out:
            out.write(faketime + "\n")
        os.replace(temporary, self.clock)

    def wait(self, timeout):
        try:
            return self.process.wait(timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr(self, wake_line=False):
        """Standard error so far; without the line that says the computer
        cannot be woken for the alarm (test_power.py's), unless wake_line:
        without CAP_WAKE_ALARM every arming prints it."""
        with open(self.stderr_path, encoding="utf-8", errors="replace") as err:
            text = err.read()
        if wake_line:
            return text
        return "".join(line for line in text.splitlines(keepends=True)
                       if not line.startswith(WAKE_LINE))

    def lines(self):
        """The program's own lines on standard error so far, "budilnik: ...":
        Qt writes lines of its own there, more in later versions."""
        return [line for line in self.stderr().splitlines() if line.startswith("budilnik: ")]

    def output(self):
        """Standard output, then standard error, so far."""
        with open(self.stdout_path, encoding="utf-8", errors="replace") as out:
            return out.read() + self.stderr()

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            if self.wait(5) is None:
                self.process.kill()
                self.process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)
        if self.process:
            remove_faketime_state(self.process.pid, self.user[0] if self.user else os.geteuid())

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()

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
