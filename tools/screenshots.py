#!/usr/bin/env python3
"""Takes a screenshot of each wizard page and of the agreement, for the README.

Run through tools/screenshots, which builds the program and the UI driver and sets up
Wine and an Xvfb display of its own. Two runs of the real program are driven the way a
user drives them, through the UI driver (tests/wizard/driver):

  1. the sample product (sample/data/): Welcome, the agreement, Target, CheckPatch and
     the Patch page's finished installation, into a throwaway folder;
  2. a patch of an installed host against the fake stream service
     (tests/wizard/fixtures/stream_service.py): Account, Stream, and CheckPatch while the
     service holds its answer and after it.

Each window is cut out of a screenshot of the whole display (imagemagick's import) at
the rectangle the driver reports. A page that does not come within its time is left out
with a note, so the script also documents a wizard whose pages are still being built.
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
WAIT_SECONDS = 30

# The sample's patch-config.txt with its product keys for a patch of an installed host
# over the fake service, its locale texts kept.
ONLINE_KEYS = """product-name "Sample Game"\r
application-bundle-id "com.example.dorvane-sample-screenshots"\r
installation-id "dorvane-sample"\r
installation-folder-name "Sample Game"\r
patch-anchor-file "SampleGame.exe"\r
stream-service-address "{address}"\r
"""

STREAM_CHECK = 'good 1\r\nstream "live Live"\r\nstream "beta Public beta"\r\ndefault-stream "live"\r\n'
STREAM_FILE = ('good 1\r\npatch-control-file "{address}/files/control.txt"\r\n'
               'patch-data-file "{address}/files/data.bin"\r\n'
               'description "Sample Game 1.1: three new levels and faster loading."\r\n')


def windows_path(path):
    """Wine's Z: drive maps the Linux root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Wizard:
    """One started copy of the program, and the driver that works its windows."""

    def __init__(self, build, app, log, arguments=()):
        self.driver = os.path.join(build, "tests", "wizard", "dorvane_ui_driver.exe")
        self.log = log
        env = dict(os.environ, DORVANE_TEST_LOG=windows_path(log))
        before = set(self.pids())
        self.process = subprocess.Popen(["wine", os.path.join(app, "dorvane.exe"), *arguments],
                                        env=env, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.pid = None
        deadline = time.monotonic() + WAIT_SECONDS
        while self.pid is None and time.monotonic() < deadline:
            started = [p for p in self.pids() if p not in before]
            self.pid = started[0] if started else None
            time.sleep(0.2)

    def run_driver(self, *arguments):
        done = subprocess.run(["wine", self.driver, *arguments], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL)
        return done.stdout

    def pids(self):
        return [int(line) for line in self.run_driver("pids", "dorvane.exe").split()]

    def windows(self):
        """The windows of every copy of the program: the wizard starts itself again for the
        rights to change the folder, and the prefix of this script runs nothing else."""
        rows = []
        for pid in self.pids():
            rows += self.parse_windows(self.run_driver("list", str(pid)))
        return rows

    @staticmethod
    def parse_windows(listing):
        rows = []
        for line in listing.splitlines():
            match = re.match(r"(top|child) (0x[0-9a-f]+) class=(.*?) text=(.*) visible=(\d) "
                             r"enabled=(\d) rect=(-?\d+),(-?\d+),(-?\d+),(-?\d+)", line)
            if match:
                rows.append({"top": match.group(1) == "top", "hwnd": match.group(2),
                             "class": match.group(3), "text": match.group(4),
                             "visible": match.group(5) == "1", "enabled": match.group(6) == "1",
                             "rect": tuple(int(match.group(i)) for i in range(7, 11))})
        return rows

    def log_lines(self):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read().splitlines()
        except OSError:
            return []

    def wait(self, condition, what):
        deadline = time.monotonic() + WAIT_SECONDS
        while time.monotonic() < deadline:
            found = condition()
            if found:
                return found
            time.sleep(0.2)
        print("screenshots> gave up waiting for " + what, file=sys.stderr)
        return None

    def wait_for_page(self, index):
        return self.wait(lambda: ("page %d" % index) in self.log_lines(), "page %d" % index)

    def button(self, text, enabled=True):
        for window in self.windows():
            if (window["class"].lower() == "button" and window["visible"] and
                    window["text"].replace("&", "") == text and
                    (window["enabled"] or not enabled)):
                return window
        return None

    def click(self, text):
        button = self.wait(lambda: self.button(text), 'the button "%s"' % text)
        if button:
            self.run_driver("click", button["hwnd"])
        return button is not None

    def top_windows(self):
        return [w for w in self.windows() if w["top"] and w["visible"]]

    def close(self):
        """Closes every window the run left open (Ctrl+W) and waits for the copies to end."""
        for window in self.top_windows():
            self.run_driver("key", window["hwnd"], "0x57", "ctrl")
        self.wait(lambda: not self.pids(), "the wizard to close")
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def shoot(display, rect, path, settle=0.8):
    """The rectangle of the display, after the window has had time to paint."""
    time.sleep(settle)
    left, top, right, bottom = rect
    with tempfile.NamedTemporaryFile(suffix=".png") as whole:
        subprocess.run(["import", "-display", display, "-window", "root", whole.name],
                       check=True)
        subprocess.run(["convert", whole.name, "-crop",
                        "%dx%d+%d+%d" % (right - left, bottom - top, left, top), "+repage",
                        path], check=True)
    print("screenshots> " + os.path.relpath(path, ROOT))


def shoot_window(wizard, display, path, title_part=None):
    windows = wizard.top_windows()
    if title_part is not None:
        windows = [w for w in windows if title_part in w["text"]] or windows
    if windows:
        shoot(display, windows[0]["rect"], path)


def page_step(wizard, display, index, shot, ready_button=None, next_button=None):
    """Waits for the page (and its ready_button, when given), shoots the window, then clicks
    next_button when given. False when the page did not come."""
    if not wizard.wait_for_page(index):
        return False
    if ready_button:
        wizard.wait(lambda: wizard.button(ready_button), 'the button "%s"' % ready_button)
    shoot_window(wizard, display, shot)
    if next_button:
        wizard.click(next_button)
    return True


def make_app(build, work, name, config=None):
    app = os.path.join(work, name)
    os.makedirs(app)
    shutil.copy(os.path.join(build, "src", "wizard", "dorvane.exe"), app)
    # The libraries the build ships beside the program (none for the static build).
    libraries = os.path.join(build, "src", "wizard", "dorvane-libraries.txt")
    if os.path.exists(libraries):
        shutil.copy(libraries, app)
        with open(libraries) as f:
            for library in filter(os.path.isfile, f.read().splitlines()):
                shutil.copy(library, app)
    shutil.copytree(os.path.join(ROOT, "sample", "data"), os.path.join(app, "data"))
    if config is not None:
        with open(os.path.join(app, "data", "patch-config.txt"), "wb") as f:
            f.write(config)
    return app


def installation_run(build, work, out, display):
    """Installs the sample product into the default folder of the run's own prefix."""
    app = make_app(build, work, "install")
    wizard = Wizard(build, app, os.path.join(work, "install-log.txt"))
    try:
        if page_step(wizard, display, 0, os.path.join(out, "0-welcome.png"), None, "Next"):
            if wizard.wait(lambda: wizard.button("Agree"), "the agreement"):
                # The agreement's own window: the one that is not the wizard's.
                tops = [w for w in wizard.top_windows() if w["text"] != "Sample Game Setup"]
                if tops:
                    shoot(display, tops[0]["rect"], os.path.join(out, "0-agreement.png"))
                wizard.click("Agree")
        # The default folder: new in the prefix of this run, so nothing asks about it.
        page_step(wizard, display, 1, os.path.join(out, "1-target.png"), None, "Next")
        page_step(wizard, display, 4, os.path.join(out, "4-checkpatch-install.png"), "Install",
                  "Install")
        if page_step(wizard, display, 5, os.path.join(out, "5-patch-done.png"), "Exit"):
            for window in wizard.windows():
                if window["class"].lower() == "button" and window["text"].startswith("Start "):
                    wizard.run_driver("click", window["hwnd"])  # Untick launching the game.
    finally:
        wizard.close()


def online_run(build, work, out, display):
    service_dir = os.path.join(work, "service")
    os.makedirs(service_dir)
    env = dict(os.environ, PYTHONPATH=os.path.join(ROOT, "tests", "net", "fixtures"))
    service = subprocess.Popen([sys.executable,
                                os.path.join(ROOT, "tests", "wizard", "fixtures",
                                             "stream_service.py"),
                                "--dir", service_dir, "--idle", "120"], env=env)
    try:
        port_file = os.path.join(service_dir, "port")
        deadline = time.monotonic() + WAIT_SECONDS
        while not os.path.exists(port_file) and time.monotonic() < deadline:
            time.sleep(0.1)
        with open(port_file) as f:
            address = "https://localhost:" + f.read().strip()
        with open(os.path.join(ROOT, "sample", "data", "patch-config.txt"), "rb") as f:
            sample = f.read().decode("utf-8")
        locales = sample[sample.index("locales"):]
        config = (ONLINE_KEYS.format(address=address) + "\r\n" + locales).encode("utf-8")
        app = make_app(build, work, "online", config)
        shutil.copy(os.path.join(service_dir, "trusted-ca.crt"),
                    os.path.join(app, "data", "openssl.crt"))
        with open(os.path.join(service_dir, "script.json"), "w") as f:
            json.dump({"streamcheck": {"status": 200, "body": STREAM_CHECK},
                       "streamfile": {"status": 200,
                                      "body": STREAM_FILE.format(address=address)},
                       # Held until the checking page is shot, so its busy state shows.
                       "trouble": {"streamfile": {"hold": "checked"}}}, f)
        # The installed host in the run's own prefix, so the page shows a plain path.
        host = os.path.join(os.environ["WINEPREFIX"], "drive_c", "Games", "Sample Game")
        os.makedirs(host)
        with open(os.path.join(host, "SampleGame.exe"), "wb") as f:
            f.write(b"installed build 1.0\n")
        wizard = Wizard(build, app, os.path.join(work, "online-log.txt"),
                        ["--target", "C:\\Games\\Sample Game"])
        try:
            page_step(wizard, display, 1, os.path.join(out, "1-target-patch.png"), None, "Next")
            if wizard.wait_for_page(2):
                fields = [w for w in wizard.windows()
                          if w["class"] == "RichEdit20W" and w["visible"]]
                if len(fields) >= 2:
                    wizard.run_driver("type", fields[0]["hwnd"], "player")
                    wizard.run_driver("type", fields[1]["hwnd"], "secret")
                shoot_window(wizard, display, os.path.join(out, "2-account.png"))
                wizard.click("Sign In")
            page_step(wizard, display, 3, os.path.join(out, "3-stream.png"), None, "Next")
            if wizard.wait_for_page(4):
                shoot_window(wizard, display, os.path.join(out, "4-checkpatch-checking.png"))
            with open(os.path.join(service_dir, "release-checked"), "w"):
                pass
            page_step(wizard, display, 4, os.path.join(out, "4-checkpatch-update.png"), "Update")
        finally:
            wizard.close()
    finally:
        service.terminate()
        service.wait()


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--build", required=True, help="the build folder")
    parser.add_argument("--out", default=os.path.join(ROOT, "docs", "screenshots"))
    args = parser.parse_args(argv)
    display = os.environ["DISPLAY"]
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="dorvane-shots-") as work:
        installation_run(args.build, work, args.out, display)
        online_run(args.build, work, args.out, display)


if __name__ == "__main__":
    main(sys.argv[1:])
