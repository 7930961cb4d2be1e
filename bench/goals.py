#!/usr/bin/python3
"""Halvik against a bare WebKitGTK window (the floor) on every goal, in one run.

Phases, each alternating the two programs run by run so drift on the machine falls on both:
  start-up    a small page: time from spawn to its load report, and the process tree's PSS;
  whiteboard  the real whiteboard (build/whiteboard): tree PSS after load, then after USE
              seconds of drawing and exporting driven with xdotool, and the frame rate the page
              saw while shapes were being drawn;
  blob        a 64 MiB Uint8Array: halvik saves it through download_file_by_binary, the floor's
              page POSTs it to a loopback server; time from call to settle, and the UI process's
              growth during it and after it;
  steady      (halvik only) 100 saves of 1 MiB in a row: tree PSS after the first and the last;
  rendering   halvik rendering in software and on the GPU (HALVIK_RENDERING), beside the floor
              (WebKit's defaults): frames per second of a WebGL scene, of scrolling a long page
              and of a CSS animation, 5 s each, and the share of frames over 34 ms.
Then a table of the goals, each met or not.

Standard library only, run with Debian's /usr/bin/python3; bench/goals.sh builds what it needs
and provides a desktop. Reuses the process-tree and memory readings of startup_memory.py.
"""

from __future__ import annotations

import argparse
import http.server
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import startup_memory as sm  # noqa: E402

MIB = 1024 * 1024

# The start-up page, also noting when its first own script ran: what came before it in the page
# (after the response started) is the user scripts a program adds, the application's page scripts.
START_PAGE = sm.PAGE.replace(
    "<head>", "<head>\n<script>var benchFirstScript = performance.now();</script>", 1
).replace("load_ms: performance.now(),",
          "load_ms: performance.now(), first_script_ms: benchFirstScript,", 1)
assert "benchFirstScript," in START_PAGE

# The page of the blob and steady phases. `mode`: post (the floor's: fetch POST to /sink) or
# save (halvik's: download_file_by_binary). It waits at /wait?step=… until the benchmark has
# taken the reading it needs before going on.
BLOB_PAGE = """<!doctype html><meta charset=utf-8><title>blob</title><script>
const q = new URLSearchParams(location.search);
const run = q.get('run'), mode = q.get('mode'), bytes = Number(q.get('bytes')),
      count = Number(q.get('count'));
const report = (what, fields) => fetch('/report?run=' + run,
    {method: 'POST', body: JSON.stringify(Object.assign({what}, fields || {}))});
const step = (name) => fetch('/wait?run=' + run + '&step=' + name);
async function once(i) {
  const data = new Uint8Array(bytes);
  for (let j = 0; j < data.length; j += 4096) data[j] = (i + j) & 255;
  const start = performance.now();
  if (mode === 'post') {
    const response = await fetch('/sink?run=' + run, {method: 'POST', body: data});
    if (response.status !== 204) throw new Error('sink answered ' + response.status);
  } else {
    await __HALVIK__.invoke('download_file_by_binary',
                            {params: {filename: 'blob-' + i + '.bin', binary: data}});
  }
  return performance.now() - start;
}
addEventListener('load', async () => {
  try {
    await report('ready');
    await step('go');
    const first = await once(0);
    await report('first', {ms: first});
    if (count > 1) {
      await step('more');
      for (let i = 1; i < count; ++i) await once(i);
    }
    await report('done', {ms: first});
  } catch (e) {
    const error = String(e && e.message || e);
    await report('first', {error});
    await report('done', {error});
  }
});
</script>"""

# Added to the whiteboard's head: tells when the editor is up, where its PNG button is, and how
# the frames went while a pointer button was held (shapes being drawn).
WHITEBOARD_PROBE = """<script>
(function () {
  var run = new URLSearchParams(location.search).get('run');
  function report(what, fields) {
    navigator.sendBeacon('/report?run=' + run, JSON.stringify(Object.assign({what: what}, fields || {})));
  }
  var down = false, frames = 0, drawingMs = 0, last = 0, slow = 0;
  function frame(now) {
    if (down) {
      if (last) { var gap = now - last; drawingMs += gap; frames += 1; if (gap > 34) slow += 1; }
      last = now;
    } else { last = 0; }
    requestAnimationFrame(frame);
  }
  requestAnimationFrame(frame);
  addEventListener('pointerdown', function () { down = true; }, true);
  addEventListener('pointerup', function () {
    down = false;
    report('frames', {frames: frames, ms: drawingMs, slow: slow});
  }, true);
  var ready = setInterval(function () {
    if (!window.excalidrawAPI || !document.querySelector('canvas')) return;
    clearInterval(ready);
    requestAnimationFrame(function () { report('ready', {ms: performance.now()}); });
  }, 50);
  setInterval(function () {
    var button = document.querySelector('.ImageExportModal__settings__buttons__button');
    var rect = button && button.getBoundingClientRect();
    var moving = document.getAnimations().some(function (a) { return a.playState === 'running'; });
    if (rect && rect.width && !moving)
      report('png', {x: rect.left + rect.width / 2, y: rect.top + rect.height / 2});
  }, 100);
})();
</script>"""


# The rendering page: three scenes one after the other, each counted with requestAnimationFrame
# for SCENE_MS, then reported. Run by both programs alike; no bridge is used.
RENDER_PAGE = """<!doctype html><meta charset=utf-8><title>rendering</title>
<style>
  body { margin: 0; font: 15px sans-serif; }
  #gl { width: 100vw; height: 100vh; display: block; }
  .row { margin: 8px; padding: 12px; border-radius: 8px; box-shadow: 0 2px 8px #0004;
         background: linear-gradient(90deg, #eef, #fee); }
  .spin { position: absolute; width: 60px; height: 60px; border-radius: 12px; opacity: .8;
          box-shadow: 0 4px 12px #0006; animation: spin 2s linear infinite; }
  @keyframes spin { from { transform: rotate(0) scale(1); } 50% { transform: rotate(180deg) scale(1.3); }
                    to { transform: rotate(360deg) scale(1); } }
</style>
<canvas id=gl></canvas><div id=stage></div>
<script>
const run = new URLSearchParams(location.search).get('run');
const SCENE_MS = 5000;
const report = (what, fields) => fetch('/report?run=' + run,
    {method: 'POST', body: JSON.stringify(Object.assign({what}, fields || {}))});
function count(step) {
  return new Promise(resolve => {
    let first = 0, last = 0, frames = 0, slow = 0;
    function frame(now) {
      if (!first) first = now;
      else { frames += 1; if (now - last > 34) slow += 1; }
      last = now;
      step(now - first);
      if (now - first < SCENE_MS) requestAnimationFrame(frame);
      else resolve({fps: frames * 1000 / (last - first), slow: slow / Math.max(frames, 1)});
    }
    requestAnimationFrame(frame);
  });
}
function webgl() {
  const canvas = document.getElementById('gl');
  canvas.width = innerWidth; canvas.height = innerHeight;
  const gl = canvas.getContext('webgl');
  if (!gl) return Promise.resolve({fps: 0, slow: 1, error: 'no WebGL'});
  const shader = (type, text) => { const s = gl.createShader(type); gl.shaderSource(s, text);
                                   gl.compileShader(s); return s; };
  const program = gl.createProgram();
  gl.attachShader(program, shader(gl.VERTEX_SHADER,
    'attribute vec3 p; uniform float t; varying vec3 c;' +
    'void main() { float a = t * (0.5 + p.z); mat2 r = mat2(cos(a), -sin(a), sin(a), cos(a));' +
    ' gl_Position = vec4(r * p.xy, 0.0, 1.0); c = vec3(p.z, 1.0 - p.z, fract(p.x * 7.0)); }'));
  gl.attachShader(program, shader(gl.FRAGMENT_SHADER,
    'precision mediump float; varying vec3 c; void main() { gl_FragColor = vec4(c, 0.6); }'));
  gl.linkProgram(program); gl.useProgram(program);
  const triangles = 4000, data = new Float32Array(triangles * 9);
  for (let i = 0; i < triangles; ++i) {
    const x = Math.random() * 2 - 1, y = Math.random() * 2 - 1, z = Math.random();
    for (let v = 0; v < 3; ++v) {
      data.set([x + Math.cos(v * 2.1) * 0.03, y + Math.sin(v * 2.1) * 0.03, z], i * 9 + v * 3);
    }
  }
  gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
  gl.bufferData(gl.ARRAY_BUFFER, data, gl.STATIC_DRAW);
  const p = gl.getAttribLocation(program, 'p');
  gl.enableVertexAttribArray(p); gl.vertexAttribPointer(p, 3, gl.FLOAT, false, 0, 0);
  const t = gl.getUniformLocation(program, 't');
  gl.enable(gl.BLEND); gl.blendFunc(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA);
  return count(ms => {
    gl.clearColor(0.1, 0.1, 0.15, 1); gl.clear(gl.COLOR_BUFFER_BIT);
    gl.uniform1f(t, ms / 1000); gl.drawArrays(gl.TRIANGLES, 0, triangles * 3);
  }).then(r => { canvas.remove(); return r; });
}
function scrolling() {
  const stage = document.getElementById('stage');
  const rows = [];
  for (let i = 0; i < 3000; ++i)
    rows.push('<div class=row><b>Message ' + i + '</b> Lorem ipsum dolor sit amet, ' +
              'consectetur adipiscing elit, sed do eiusmod tempor incididunt ut labore.</div>');
  stage.innerHTML = rows.join('');
  let y = 0;
  return count(() => { y += 40; scrollTo(0, y); }).then(r => { stage.innerHTML = ''; return r; });
}
function animation() {
  const stage = document.getElementById('stage');
  scrollTo(0, 0);
  for (let i = 0; i < 300; ++i) {
    const d = document.createElement('div');
    d.className = 'spin';
    d.style.left = (i * 37) % (innerWidth - 60) + 'px';
    d.style.top = (Math.floor(i * 37 / (innerWidth - 60)) * 50) % (innerHeight - 60) + 'px';
    d.style.background = 'hsl(' + (i * 13) % 360 + ' 70% 55%)';
    d.style.animationDelay = -(i % 20) / 10 + 's';
    stage.appendChild(d);
  }
  return count(() => {});
}
addEventListener('load', async () => {
  try {
    const results = {webgl: await webgl(), scroll: await scrolling(), css: await animation()};
    await report('rendered', results);
  } catch (e) {
    await report('rendered', {error: String(e && e.message || e)});
  }
});
</script>"""


class Server:
    """The loopback server of every phase: pages, reports, the POST sink and the page's waits."""

    def __init__(self, whiteboard_dir: str | None) -> None:
        self._cond = threading.Condition()
        self._events: dict[str, dict] = {}
        self._released: set[tuple[str, str]] = set()
        self.whiteboard_dir = whiteboard_dir
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args) -> None:
                pass

            def _reply(self, status: int, body: bytes = b"", kind: str = "text/plain") -> None:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self) -> None:
                now = time.monotonic()
                url = urllib.parse.urlsplit(self.path)
                query = urllib.parse.parse_qs(url.query)
                run = query.get("run", [""])[0]
                if url.path == "/":
                    owner.note(run, "page_request", now)
                    self._reply(200, START_PAGE.encode(), "text/html; charset=utf-8")
                elif url.path == "/blob":
                    self._reply(200, BLOB_PAGE.encode(), "text/html; charset=utf-8")
                elif url.path == "/render":
                    self._reply(200, RENDER_PAGE.encode(), "text/html; charset=utf-8")
                elif url.path == "/wait":
                    owner.wait_release(run, query.get("step", [""])[0])
                    self._reply(204)
                elif url.path.startswith("/wb/"):
                    self._whiteboard(url.path[len("/wb/"):])
                else:
                    self._reply(404)

            def _whiteboard(self, name: str) -> None:
                root = owner.whiteboard_dir
                name = name or "index.html"
                path = os.path.realpath(os.path.join(root or "", name))
                if not root or not path.startswith(os.path.realpath(root) + os.sep) or \
                        not os.path.isfile(path):
                    return self._reply(404)
                with open(path, "rb") as f:
                    body = f.read()
                if name == "index.html":
                    body = body.replace(b"</head>", WHITEBOARD_PROBE.encode() + b"</head>", 1)
                kinds = {".html": "text/html; charset=utf-8", ".js": "text/javascript",
                         ".css": "text/css", ".woff2": "font/woff2", ".json": "application/json"}
                self._reply(200, body, kinds.get(os.path.splitext(name)[1],
                                                 "application/octet-stream"))

            def do_POST(self) -> None:
                now = time.monotonic()
                url = urllib.parse.urlsplit(self.path)
                run = urllib.parse.parse_qs(url.query).get("run", [""])[0]
                length = int(self.headers.get("Content-Length") or 0)
                if url.path == "/sink":  # read and dropped, as a server taking an upload would
                    left = length
                    while left > 0:
                        chunk = self.rfile.read(min(left, MIB))
                        if not chunk:
                            break
                        left -= len(chunk)
                    owner.note(run, "sunk", now)
                    return self._reply(204)
                body = self.rfile.read(length) if length > 0 else b""
                try:
                    report = json.loads(body or b"{}")
                except ValueError:
                    report = {}
                if url.path == "/loaded":  # the start-up page's beacon
                    owner.note(run, "loaded", now, report)
                elif url.path == "/report":
                    owner.note(run, report.get("what", "?"), now, report)
                else:
                    return self._reply(404)
                self._reply(204)

        class Quiet(http.server.ThreadingHTTPServer):
            daemon_threads = True

            def handle_error(self, request, client_address) -> None:
                pass  # a program killed at the end of its run drops its connections

        self._server = Quiet(("127.0.0.1", 0), Handler)
        self.port = self._server.server_address[1]
        threading.Thread(target=self._server.serve_forever, daemon=True).start()

    def note(self, run: str, what: str, when: float, report: dict | None = None) -> None:
        with self._cond:
            entry = self._events.setdefault(run, {})
            if what == "frames" or what == "png":  # the latest counts
                entry[what] = when
                entry[what + "_report"] = report
            else:
                entry.setdefault(what, when)
                if report is not None:
                    entry.setdefault(what + "_report", report)
                    entry.setdefault("report", report)
            self._cond.notify_all()

    def events(self, run: str) -> dict:
        with self._cond:
            return dict(self._events.get(run, {}))

    def wait(self, run: str, what: str, deadline: float, alive) -> dict | None:
        with self._cond:
            while what not in self._events.get(run, {}):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not alive():
                    return None
                self._cond.wait(min(remaining, 0.05))
            return dict(self._events[run])

    def release(self, run: str, step: str) -> None:
        with self._cond:
            self._released.add((run, step))
            self._cond.notify_all()

    def wait_release(self, run: str, step: str) -> None:
        deadline = time.monotonic() + 600
        with self._cond:
            while (run, step) not in self._released and time.monotonic() < deadline:
                self._cond.wait(0.5)

    # What startup_memory.run_once expects of its server.
    def url(self, run: str) -> str:
        return f"http://127.0.0.1:{self.port}/?run={run}"

    def wait_loaded(self, run: str, deadline: float, alive) -> dict | None:
        return self.wait(run, "loaded", deadline, alive)

    def close(self) -> None:
        self._server.shutdown()
        self._server.server_close()


def rss_kib(pid: int) -> int | None:
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


class PeakSampler:
    """The highest resident size of one process, read every 10 ms."""

    def __init__(self, pid: int) -> None:
        self.pid, self.peak, self._running = pid, 0, True
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()

    def _run(self) -> None:
        while self._running:
            value = rss_kib(self.pid)
            if value:
                self.peak = max(self.peak, value)
            time.sleep(0.01)

    def stop(self) -> int:
        self._running = False
        self._thread.join()
        return self.peak


class Launched:
    """One program running on a fresh HOME with its own Downloads directory."""

    def __init__(self, program: sm.Program, url: str, args) -> None:
        self.program = program
        self.dir = tempfile.mkdtemp(prefix=f"halvik-goals-{program.slug}-")
        home = os.path.join(self.dir, "home")
        env = sm.fresh_environment(home)
        env.update(program.environment or {})
        self.downloads = os.path.join(home, "Downloads")
        os.makedirs(self.downloads)
        with open(os.path.join(env["XDG_CONFIG_HOME"], "user-dirs.dirs"), "w") as f:
            f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
        self.log = os.path.join(self.dir, "output.log")
        self.keep = args.keep_dirs
        with open(self.log, "wb") as log:
            self.proc = subprocess.Popen(
                program.argv(url, self.dir), env=env, stdin=subprocess.DEVNULL, stdout=log,
                stderr=log, start_new_session=True, cwd=self.dir)
        self.counted: dict[int, str] = {}

    def alive(self) -> bool:
        return self.proc.poll() is None

    def measure(self) -> sm.TreeMemory:
        memory = sm.measure_tree(self.proc.pid)
        self.counted.update(memory.processes)
        return memory

    def failed(self, why: str) -> sm.RunFailed:
        state = "" if self.alive() else f" (exited with status {self.proc.returncode})"
        return sm.RunFailed(f"{self.program.name}: {why}{state}\n{sm.log_tail(self.log)}")

    def close(self) -> None:
        sm.kill_tree(self.proc, self.counted)
        if self.keep:
            print(f"  kept {self.dir}", file=sys.stderr)
        else:
            shutil.rmtree(self.dir, ignore_errors=True)


def xdotool(*argv: str) -> str:
    return subprocess.run(["xdotool", *argv], check=True, capture_output=True,
                          text=True).stdout.strip()


def window_of(pid: int, deadline: float) -> tuple[str, int, int]:
    """The program's visible top-level window and the screen position of its content."""
    while time.monotonic() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                               capture_output=True, text=True).stdout.split()
        for window in found:
            geometry = dict(line.split("=", 1) for line in
                            xdotool("getwindowgeometry", "--shell", window).splitlines())
            if int(geometry["WIDTH"]) >= 600:
                return window, int(geometry["X"]), int(geometry["Y"])
        time.sleep(0.1)
    raise sm.RunFailed(f"no window of process {pid}")


def drive_whiteboard(launched: Launched, server: Server, run: str, seconds: float) -> None:
    """Draws rectangles, ellipses and arrows for `seconds`; every fourth shape saves the drawing
    (Ctrl+S) and every eighth exports it as PNG through the export dialog."""
    window, left, top = window_of(launched.proc.pid, time.monotonic() + 10)
    xdotool("windowactivate", "--sync", window)
    end = time.monotonic() + seconds
    shape = 0
    while time.monotonic() < end:
        x0, y0 = 150 + (shape * 37) % 700, 150 + (shape * 53) % 400
        xdotool("key", "rao"[shape % 3])
        xdotool("mousemove", str(left + x0), str(top + y0), "mousedown", "1")
        for step in range(1, 21):  # a person's drag: a move every 16 ms
            xdotool("mousemove", str(left + x0 + step * 8), str(top + y0 + step * 5))
            time.sleep(0.016)
        xdotool("mouseup", "1")
        xdotool("key", "Escape")
        shape += 1
        if shape % 4 == 0:
            xdotool("key", "ctrl+s")
        if shape % 8 == 0:
            before = server.events(run).get("png", 0)
            xdotool("key", "ctrl+shift+e")
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline and server.events(run).get("png", 0) <= before:
                time.sleep(0.05)
            at = server.events(run).get("png_report")
            if at and server.events(run).get("png", 0) > before:
                xdotool("mousemove", str(left + int(at["x"])), str(top + int(at["y"])),
                        "click", "1")
            time.sleep(0.3)
            xdotool("key", "Escape")


def settle_downloads(launched: Launched, timeout: float = 15) -> int:
    """Waits until the Downloads folder stops changing; the number of files in it."""
    deadline, last, steady = time.monotonic() + timeout, None, 0
    while time.monotonic() < deadline:
        entries = sorted((e.name, e.stat().st_size) for e in os.scandir(launched.downloads))
        steady = steady + 1 if entries == last else 0
        if steady >= 10:
            break
        last = entries
        time.sleep(0.1)
    return len(os.listdir(launched.downloads))


def whiteboard_run(program: sm.Program, server: Server, run: str, args) -> dict:
    launched = Launched(program, f"http://127.0.0.1:{server.port}/wb/index.html?run={run}", args)
    try:
        if server.wait(run, "ready", time.monotonic() + args.timeout, launched.alive) is None:
            raise launched.failed("the whiteboard never came up")
        time.sleep(args.settle)
        loaded = launched.measure()
        drive_whiteboard(launched, server, run, args.use_seconds)
        saved = settle_downloads(launched)
        time.sleep(args.settle)
        used = launched.measure()
        frames = server.events(run).get("frames_report") or {}
        if not launched.alive():
            raise launched.failed("died while in use")
        return {"loaded": loaded, "used": used, "saved": saved,
                "fps": frames.get("frames", 0) * 1000 / max(frames.get("ms", 0), 1),
                "slow": frames.get("slow", 0) / max(frames.get("frames", 0), 1)}
    finally:
        launched.close()


def rendering_run(program: sm.Program, server: Server, run: str, args) -> dict:
    launched = Launched(program, f"http://127.0.0.1:{server.port}/render?run={run}", args)
    try:
        events = server.wait(run, "rendered", time.monotonic() + args.timeout, launched.alive)
        if events is None:
            raise launched.failed("the rendering page never reported")
        report = events["rendered_report"]
        if "error" in report:
            raise launched.failed("the rendering page failed: " + report["error"])
        return report
    finally:
        launched.close()


def blob_run(program: sm.Program, server: Server, run: str, mode: str, size: int, count: int,
             args) -> dict:
    url = (f"http://127.0.0.1:{server.port}/blob?run={run}&mode={mode}&bytes={size}"
           f"&count={count}")
    launched = Launched(program, url, args)
    pid = launched.proc.pid
    try:
        if server.wait(run, "ready", time.monotonic() + args.timeout, launched.alive) is None:
            raise launched.failed("the blob page never came up")
        time.sleep(args.settle)
        before = rss_kib(pid) or 0
        before_pss = (sm.memory_kib(pid) or (0, 0))[0]
        sampler = PeakSampler(pid)
        server.release(run, "go")
        first = server.wait(run, "first", time.monotonic() + args.timeout, launched.alive)
        peak = sampler.stop()
        if first is None:
            raise launched.failed("the first save never finished")
        if "error" in first["first_report"]:
            raise launched.failed(first["first_report"]["error"])
        result = {"ms": first["first_report"]["ms"], "before": before, "peak": peak}
        # Whether the UI process gives the memory back: its lowest PSS over the next seconds
        # (PSS, as every other memory figure here: a page it shares, such as the image software
        # rendering hands the X server, counts by its share), and how long it took to come
        # within 5% of the payload of where it was before. The resident size is kept beside it.
        settled = time.monotonic()
        after = (sm.memory_kib(pid) or (0, 0))[0]
        after_rss = rss_kib(pid) or 0
        deadline = settled + args.return_seconds
        while time.monotonic() < deadline and after > before_pss + size / 1024 * 0.05:
            time.sleep(0.1)
            after = min(after, (sm.memory_kib(pid) or (after, 0))[0])
            after_rss = min(after_rss, rss_kib(pid) or after_rss)
        result["before_pss"], result["after"], result["after_rss"] = before_pss, after, after_rss
        result["back_s"] = (time.monotonic() - settled
                            if after <= before_pss + size / 1024 * 0.05 else None)
        if count > 1:
            settle_downloads(launched, 5)
            time.sleep(args.settle)
            first_tree = launched.measure()
            result["tree_first"] = first_tree.pss_kib
            result["roles_first"] = first_tree.pss_by_role
            server.release(run, "more")
            done = server.wait(run, "done", time.monotonic() + args.timeout, launched.alive)
            if done is None or "error" in done["done_report"]:
                raise launched.failed(f"the saves did not finish: {done and done['done_report']}")
            saved = settle_downloads(launched)
            time.sleep(args.settle)
            last_tree = launched.measure()
            result["tree_last"] = last_tree.pss_kib
            result["roles_last"] = last_tree.pss_by_role
            if saved != count:
                raise launched.failed(f"{saved} files saved of {count}")
        return result
    finally:
        launched.close()


def alternate(programs, runs, body):
    """body(program, index) for each run, alternating which program goes first."""
    results = {p.name: [] for p in programs}
    for i in range(runs):
        for program in programs if i % 2 == 0 else list(reversed(programs)):
            results[program.name].append(body(program, i))
            print(f"  {program.name}: run {i + 1}/{runs}", file=sys.stderr)
    return results


def med(values):
    return statistics.median(values) if values else float("nan")


class Goals:
    def __init__(self) -> None:
        self.rows: list[tuple[str, str, str, bool]] = []

    def add(self, name: str, figure: str, target: str, met: bool) -> None:
        self.rows.append((name, figure, target, met))

    def print(self) -> bool:
        print()
        print(f"{'goal':46}{'figure':>22}  {'target':>16}")
        for name, figure, target, met in self.rows:
            print(f"{name:46}{figure:>22}  {target:>16}  {'met' if met else 'NOT met'}")
        return all(met for *_, met in self.rows)


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--floor", required=True)
    parser.add_argument("--app", required=True)
    parser.add_argument("--app-json", required=True)
    parser.add_argument("--shell-json", required=True)
    parser.add_argument("--assets")
    parser.add_argument("--whiteboard", help="the built whiteboard (build/whiteboard)")
    parser.add_argument("-n", "--runs", type=int, default=7, help="runs per program and phase")
    parser.add_argument("--whiteboard-runs", type=int, help="runs of the whiteboard phase")
    parser.add_argument("--use-seconds", type=float, default=60, help="whiteboard use per run")
    parser.add_argument("--blob-mib", type=int, default=64)
    parser.add_argument("--saves", type=int, default=100, help="1 MiB saves of the steady phase")
    parser.add_argument("--phases", default="startup,whiteboard,blob,steady")
    parser.add_argument("--settle", type=float, default=2.0)
    parser.add_argument("--warmup", type=int, default=1)
    parser.add_argument("--return-seconds", type=float, default=30.0,
                        help="how long the UI process may take to give a save's memory back")
    parser.add_argument("--timeout", type=float, default=120.0)
    parser.add_argument("--json", help="also write every figure to this file")
    parser.add_argument("--check", action="store_true", help="exit 1 when a goal is not met")
    parser.add_argument("--keep-dirs", action="store_true")
    args = parser.parse_args()
    phases = set(args.phases.split(","))
    if "whiteboard" in phases and not (args.whiteboard and
                                       os.path.isfile(os.path.join(args.whiteboard, "index.html"))):
        parser.error("no built whiteboard: run scripts/build-whiteboard.sh, or leave the "
                     "whiteboard phase out (--phases)")

    with open(args.app_json) as f:
        app_json = json.load(f)
    with open(args.shell_json) as f:
        shell_json = json.load(f)
    shell_json["shell"]["security"]["remote_bridge_grants"][0]["domain"] = "127.0.0.1"
    floor = sm.Program("bench-bare-webview (floor)", os.path.abspath(args.floor))
    app = sm.Program("halvik-test-app", os.path.abspath(args.app), app_json, shell_json,
                     os.path.abspath(args.assets) if args.assets else None)
    programs = [floor, app]
    server = Server(args.whiteboard)
    goals = Goals()
    figures: dict = {}
    serial = [0]

    def run_id(prefix: str) -> str:
        serial[0] += 1
        return f"{prefix}{serial[0]}"

    load_before = sm.load_average()
    w = 30
    try:
        if "startup" in phases:
            print("start-up phase", file=sys.stderr)
            for _ in range(args.warmup):
                for p in programs:
                    sm.run_once(p, server, run_id("w"), args)
            s = alternate(programs, args.runs, lambda p, i: sm.run_once(p, server, run_id("s"), args))
            figures["startup"] = {k: [x.__dict__ for x in v] for k, v in s.items()}
            t = {k: med([x.startup_ms for x in v]) for k, v in s.items()}
            m = {k: med([x.pss_kib / 1024 for x in v]) for k, v in s.items()}
            ui = {k: med([x.pss_by_role["ui"] / 1024 for x in v]) for k, v in s.items()}
            cpu = {k: med([x.cpu_to_load_ms for x in v]) for k, v in s.items()}
            scripts = {k: med([x.page_report.get("first_script_ms", 0)
                               - x.page_report.get("response_start_ms", 0) for x in v])
                       for k, v in s.items()}
            print()
            print(f"start-up page ({args.runs} runs each, medians)")
            print(f"{'':{w}}{'start-up ms':>12}{'CPU ms':>9}{'tree PSS MiB':>14}{'UI PSS MiB':>12}"
                  f"{'before 1st script ms':>22}")
            for p in programs:
                print(f"{p.name:{w}}{t[p.name]:12.1f}{cpu[p.name]:9.0f}{m[p.name]:14.1f}"
                      f"{ui[p.name]:12.1f}{scripts[p.name]:22.1f}")
            ratio = t[app.name] / t[floor.name]
            print(f"{'ratio to the floor':{w}}{ratio:11.3f}x{cpu[app.name] / cpu[floor.name]:8.3f}x"
                  f"{m[app.name] / m[floor.name]:13.3f}x{ui[app.name] - ui[floor.name]:+11.1f}")
            goals.add("start-up, small page", f"{ratio:.3f}x", "<= 1.00x", ratio <= 1.00)
            goals.add("UI process PSS above the floor's, small page",
                      f"{ui[app.name] - ui[floor.name]:+.1f} MiB", "<= 2 MiB",
                      ui[app.name] - ui[floor.name] <= 2)

        if "whiteboard" in phases:
            print("whiteboard phase", file=sys.stderr)
            runs = args.whiteboard_runs or args.runs
            s = alternate(programs, runs, lambda p, i: whiteboard_run(p, server, run_id("b"), args))
            figures["whiteboard"] = {k: [{"loaded_pss": x["loaded"].pss_kib,
                                          "used_pss": x["used"].pss_kib,
                                          "loaded_ui": x["loaded"].pss_by_role["ui"],
                                          "used_ui": x["used"].pss_by_role["ui"],
                                          "fps": x["fps"], "slow": x["slow"], "saved": x["saved"]}
                                         for x in v] for k, v in s.items()}
            f = {k: {key: med([x[key] for x in v]) for key in v[0]}
                 for k, v in figures["whiteboard"].items()}
            print()
            print(f"real whiteboard ({runs} runs each, {args.use_seconds:g} s of use, medians)")
            print(f"{'':{w}}{'tree PSS MiB':>26}{'UI PSS MiB':>22}{'drawing':>16}")
            print(f"{'':{w}}{'loaded':>13}{'used':>13}{'loaded':>11}{'used':>11}{'fps':>8}"
                  f"{'>34ms':>8}{'files':>7}")
            for p in programs:
                x = f[p.name]
                print(f"{p.name:{w}}{x['loaded_pss'] / 1024:13.1f}{x['used_pss'] / 1024:13.1f}"
                      f"{x['loaded_ui'] / 1024:11.1f}{x['used_ui'] / 1024:11.1f}{x['fps']:8.1f}"
                      f"{x['slow'] * 100:7.1f}%{x['saved']:7.0f}")
            a, b = f[app.name], f[floor.name]
            for key, label in (("loaded_pss", "after load"), ("used_pss", "after use")):
                ratio = a[key] / b[key]
                goals.add(f"tree PSS, whiteboard {label}", f"{ratio:.3f}x", "<= 0.90x",
                          ratio <= 0.90)
            for key, label in (("loaded_ui", "after load"), ("used_ui", "after use")):
                d = (a[key] - b[key]) / 1024
                goals.add(f"UI process PSS above the floor's, {label}", f"{d:+.1f} MiB",
                          "<= 2 MiB", d <= 2)
            goals.add("drawing frame rate against the floor's", f"{a['fps'] / b['fps']:.3f}x",
                      "(not slower)", a["fps"] / b["fps"] >= 0.97)

        size = args.blob_mib * MIB
        if "blob" in phases:
            print("blob phase", file=sys.stderr)
            modes = {floor.name: "post", app.name: "save"}
            s = alternate(programs, args.runs,
                          lambda p, i: blob_run(p, server, run_id("x"), modes[p.name], size, 1, args))
            figures["blob"] = s
            ms = {k: med([x["ms"] for x in v]) for k, v in s.items()}
            grow = {k: med([(x["peak"] - x["before"]) / 1024 for x in v]) for k, v in s.items()}
            left = {k: med([(x["after"] - x["before_pss"]) / 1024 for x in v])
                    for k, v in s.items()}
            left_rss = {k: med([(x["after_rss"] - x["before"]) / 1024 for x in v])
                        for k, v in s.items()}
            # Runs that never came back count as the whole window.
            back_s = {k: med([x["back_s"] if x["back_s"] is not None else args.return_seconds
                              for x in v]) for k, v in s.items()}
            print()
            print(f"{args.blob_mib} MiB Uint8Array out of the page ({args.runs} runs each, medians)")
            print(f"{'':{w}}{'call to settled ms':>20}{'UI growth MiB':>15}{'UI after MiB':>14}"
                  f"{'(resident)':>12}{'back after s':>14}")
            for p, what in ((floor, "POST to loopback"), (app, "download_file_by_binary")):
                print(f"{p.name:{w}}{ms[p.name]:20.0f}{grow[p.name]:15.1f}{left[p.name]:14.1f}"
                      f"{left_rss[p.name]:12.1f}{back_s[p.name]:14.1f}   {what}")
            ratio = ms[app.name] / ms[floor.name]
            goals.add(f"{args.blob_mib} MiB save time against the POST", f"{ratio:.3f}x",
                      "<= 1.50x", ratio <= 1.5)
            g = grow[app.name] / args.blob_mib
            goals.add("UI growth during the save, of the payload", f"{g:.2f}x", "<= 1.50x", g <= 1.5)
            back = left[app.name]
            goals.add(f"UI PSS left after the save (back after {back_s[app.name]:.1f} s)",
                      f"{back:+.1f} MiB",
                      f"<= {args.blob_mib * 0.05:.1f} MiB in {args.return_seconds:g} s",
                      back <= args.blob_mib * 0.05)

        if "steady" in phases:
            print("steady phase", file=sys.stderr)
            s = [blob_run(app, server, run_id("y"), "save", MIB, args.saves, args)
                 for _ in range(max(1, min(args.runs, 3)))]
            figures["steady"] = s
            first = med([x["tree_first"] / 1024 for x in s])
            last = med([x["tree_last"] / 1024 for x in s])
            delta = med([(x["tree_last"] - x["tree_first"]) / 1024 for x in s])
            print()
            print(f"{args.saves} saves of 1 MiB in a row, halvik ({len(s)} runs, medians)")
            print(f"  tree PSS after the first {first:.1f} MiB, after the last {last:.1f} MiB;"
                  " growth by process: " + ", ".join(
                      f"{role} {med([(x['roles_last'][role] - x['roles_first'][role]) / 1024 for x in s]):+.1f}"
                      for role in sm.ROLES))
            goals.add(f"tree PSS growth over {args.saves} saves of 1 MiB", f"{delta:+.1f} MiB",
                      "<= 10 MiB", abs(delta) <= 10)
        if "rendering" in phases:
            print("rendering phase", file=sys.stderr)
            modes = [floor] + [
                sm.Program(f"halvik-test-app, {mode}", app.binary, app.app_json, app.shell_json,
                           app.assets, {"HALVIK_RENDERING": mode})
                for mode in ("software", "gpu")]
            s = alternate(modes, args.runs, lambda p, i: rendering_run(p, server, run_id("r"), args))
            figures["rendering"] = s
            print()
            print(f"rendering ({args.runs} runs each, medians; frames per second, and the share of"
                  " frames over 34 ms)")
            scenes = (("webgl", "WebGL scene"), ("scroll", "scrolling"), ("css", "CSS animation"))
            print(f"{'':{w + 4}}" + "".join(f"{label:>20}" for _, label in scenes))
            for p in modes:
                print(f"{p.name:{w + 4}}" + "".join(
                    f"{med([x[key]['fps'] for x in s[p.name]]):12.1f}"
                    f"{med([x[key]['slow'] for x in s[p.name]]) * 100:7.1f}%"
                    for key, _ in scenes))
    except sm.RunFailed as failure:
        print(f"benchmark stopped: {failure}", file=sys.stderr)
        return 2
    finally:
        server.close()

    print()
    print(f"{os.cpu_count()} CPUs, load average {load_before} before, {sm.load_average()} after")
    met = goals.print()
    if args.json:
        with open(args.json, "w") as f:
            json.dump(figures, f, indent=2, default=lambda o: o.__dict__)
    return 1 if args.check and not met else 0


if __name__ == "__main__":
    sys.exit(main())
