#!/usr/bin/python3
"""Opens the intro's page in a real Chromium and reports what a visitor would meet, as JSON.

Usage: page-in-browser.py PAGE [--width PX] [--height PX] [--click N] [--screenshot PNG]

Chromium runs headless on a profile of its own (removed afterwards) with the DevTools protocol on
a port it picks itself, and is driven over that protocol with the `websocket` module
(python3-websocket). The page is opened from its file, so nothing goes over a network. Printed on
standard output, one JSON object:
  errors         console errors, uncaught exceptions and log entries of level error, as texts
  dialogs        messages of the dialogs the page tried to open (alert, confirm...)
  title, heading the document's title and the h1's text
  tracks         each track's title and performer as the page shows them (text content)
  audio          each audio element: id, src, duration (null when unknown), error code or null
  scrollWidth    the page's full width, to compare with the viewport's (--width)
  click          with --click N: the intro's currentTime and paused state right after a real
                 mouse click (pressed and released at the middle of the box) on track N's link
With --screenshot, the whole page at --width is saved as a PNG.
Chromium's whole process group is killed on every way out; exit status 0 once the page was
examined, 2 when the browser could not be driven.
"""

import argparse
import base64
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import websocket


class Browser:
    """One headless Chromium and one page in it, driven over the DevTools protocol."""

    def __init__(self, width, height):
        self.profile = tempfile.mkdtemp(prefix="vozodaz-chromium-")
        self.process = None
        self.socket = None
        self.next_id = 0
        self.session = None
        self.errors = []
        self.dialogs = []
        self.loaded = False
        self.size = (width, height)

    def start(self):
        width, height = self.size
        # Its temporary files and whatever it keeps at home go with the profile too.
        temp = os.path.join(self.profile, "tmp")
        os.mkdir(temp)
        self.process = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--remote-debugging-port=0",
             "--user-data-dir=" + self.profile, "--autoplay-policy=no-user-gesture-required",
             "--no-first-run", "--no-default-browser-check", "--disable-gpu",
             "--disable-background-networking", "--disable-component-update",
             "--disable-sync", "--mute-audio", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True,
            env=dict(os.environ, TMPDIR=temp, HOME=self.profile, XDG_CONFIG_HOME=self.profile,
                     XDG_CACHE_HOME=self.profile))
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while True:
            try:
                with open(port_file, encoding="ascii") as f:
                    port, path = f.read().split()[:2]
                break
            except (OSError, ValueError):
                if self.process.poll() is not None or time.monotonic() > deadline:
                    raise RuntimeError("chromium did not open its DevTools port")
                time.sleep(0.05)
        self.socket = websocket.create_connection(
            "ws://127.0.0.1:%s%s" % (port, path), timeout=30, suppress_origin=True)
        target = self.call("Target.createTarget", {"url": "about:blank"}, browser=True)
        self.session = self.call("Target.attachToTarget",
                                 {"targetId": target["targetId"], "flatten": True},
                                 browser=True)["sessionId"]
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")
        self.resize(width, height)

    def close(self):
        if self.socket:
            self.socket.close()
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)

    def call(self, method, params=None, browser=False):
        """Sends a command and returns its result, handling the events that come meanwhile."""
        number = self.send(method, params, browser)
        while True:
            answer = json.loads(self.socket.recv())
            if answer.get("id") == number:
                if "error" in answer:
                    raise RuntimeError("%s: %s" % (method, answer["error"]))
                return answer.get("result", {})
            if "method" in answer:
                self.event(answer["method"], answer.get("params", {}))

    def send(self, method, params=None, browser=False):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if not browser:
            message["sessionId"] = self.session
        self.socket.send(json.dumps(message))
        return self.next_id

    def event(self, method, params):
        if method == "Runtime.consoleAPICalled" and params.get("type") in ("error", "assert"):
            self.errors.append("console: " + " ".join(
                str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.errors.append("exception: " + details.get("exception", {}).get(
                "description", details.get("text", "")))
        elif method == "Log.entryAdded" and params.get("entry", {}).get("level") == "error":
            self.errors.append("log: " + params["entry"].get("text", ""))
        elif method == "Page.javascriptDialogOpening":
            self.dialogs.append(params.get("message", ""))
            # Dismissed at once (its answer is not waited for), or the page would hang on it.
            self.send("Page.handleJavaScriptDialog", {"accept": False})
        elif method == "Page.loadEventFired":
            self.loaded = True

    def pump(self, seconds):
        """Handles events for a while (dialogs are dismissed)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.evaluate("0")
            time.sleep(0.05)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True})
        if "exceptionDetails" in result:
            raise RuntimeError("evaluating %r: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def resize(self, width, height):
        self.call("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": 1, "mobile": False})

    def open(self, url):
        self.loaded = False
        self.call("Page.navigate", {"url": url})
        deadline = time.monotonic() + 30
        while not self.loaded:
            if time.monotonic() > deadline:
                raise RuntimeError("the page did not load")
            self.pump(0.05)

    def click(self, x, y):
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent",
                      {"type": kind, "x": x, "y": y, "button": "left" if kind != "mouseMoved"
                       else "none", "clickCount": 1})


AUDIO_STATE = """Array.from(document.querySelectorAll('audio')).map(a => ({
  id: a.id, src: a.currentSrc, ready: a.readyState,
  duration: isFinite(a.duration) ? a.duration : null, error: a.error ? a.error.code : null}))"""

TRACKS = """Array.from(document.querySelectorAll('ol li')).map(li => ({
  title: li.querySelector('.name').firstChild.textContent,
  performer: li.querySelector('.by') ? li.querySelector('.by').textContent : null}))"""


def examine(browser, args):
    browser.open("file://" + os.path.abspath(args.page))
    # Every player has its metadata (or gave up) before anything is measured.
    deadline = time.monotonic() + 20
    while any(a["ready"] < 1 and a["error"] is None for a in browser.evaluate(AUDIO_STATE)):
        if time.monotonic() > deadline:
            break
        browser.pump(0.1)
    report = {
        "title": browser.evaluate("document.title"),
        "heading": browser.evaluate("document.querySelector('h1').textContent"),
        "tracks": browser.evaluate(TRACKS),
        "audio": browser.evaluate(AUDIO_STATE),
        "scrollWidth": browser.evaluate("document.documentElement.scrollWidth"),
    }
    if args.screenshot:
        height = browser.call("Page.getLayoutMetrics")["cssContentSize"]["height"]
        browser.resize(args.width, int(height + 0.999))
        shot = browser.call("Page.captureScreenshot", {"format": "png"})
        with open(args.screenshot, "wb") as f:
            f.write(base64.b64decode(shot["data"]))
        browser.resize(args.width, args.height)
    if args.click:
        box = browser.evaluate(
            """(() => { const link = document.querySelectorAll('ol li a')[%d];
            link.scrollIntoView({block: 'center'}); const r = link.getBoundingClientRect();
            return {x: r.left + r.width / 2, y: r.top + r.height / 2}; })()""" % (args.click - 1))
        browser.click(box["x"], box["y"])
        state = "(() => { const a = document.getElementById('intro');" \
                " return {currentTime: a.currentTime, paused: a.paused}; })()"
        report["click"] = browser.evaluate(state)
    # Late errors and dialogs (a script that runs on a timer) get a moment to show.
    browser.pump(0.5)
    report["errors"] = browser.errors
    report["dialogs"] = browser.dialogs
    return report


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("page")
    parser.add_argument("--width", type=int, default=1000)
    parser.add_argument("--height", type=int, default=800)
    parser.add_argument("--click", type=int, default=0)
    parser.add_argument("--screenshot")
    args = parser.parse_args()

    # A test runner's TERM (a timeout), a hang-up, Ctrl-C or an alarm of our own (the whole
    # visit is given two minutes) still end in close(), which kills the browser.
    def stop(signum, frame):
        raise RuntimeError("stopped by signal %d" % signum)
    for number in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT, signal.SIGALRM):
        signal.signal(number, stop)
    signal.alarm(120)
    browser = Browser(args.width, args.height)
    try:
        browser.start()
        report = examine(browser, args)
    except (RuntimeError, OSError, websocket.WebSocketException) as error:
        print("page-in-browser: %s" % error, file=sys.stderr)
        return 2
    finally:
        browser.close()
    json.dump(report, sys.stdout)
    print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
