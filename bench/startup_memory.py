#!/usr/bin/python3
"""Start-up time and memory of halvik-test-app against a bare WebKitGTK window (the floor).

Each run starts one program with a fresh HOME and XDG directories, pointed at a page served by
a loopback HTTP server inside this script. The page reports its own `load` event back to the
server; start-up time is the time from just before the spawn to the arrival of that report.
Once the page has settled, the PSS of the program's whole process tree (the UI process and
WebKit's web, network and helper processes) is summed from /proc/PID/smaps_rollup. Then the
process group is killed and the next run starts. Runs of the two programs alternate, so drift
on the machine falls on both alike.

Standard library only, run with Debian's /usr/bin/python3. bench/run.sh is the usual way in.
"""

from __future__ import annotations

import argparse
import http.server
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
from dataclasses import dataclass, field
from typing import NamedTuple

TARGET_RATIO = 1.10
ROLES = ("ui", "web", "network", "other")

PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Halvik start-up benchmark</title>
<style>
  body { font: 16px/1.5 sans-serif; margin: 2em auto; max-width: 40em; color: #222; }
  .grid { display: grid; grid-template-columns: repeat(4, 1fr); gap: 8px; }
  .grid div { background: #e8eef7; border-radius: 6px; padding: 12px; }
</style>
</head>
<body>
<h1>Start-up benchmark</h1>
<p>This page tells the benchmark when its <code>load</code> event fires, then stays idle.</p>
<div class="grid">
  <div>one</div><div>two</div><div>three</div><div>four</div>
  <div>five</div><div>six</div><div>seven</div><div>eight</div>
</div>
<script>
addEventListener("load", () => {
  const nav = performance.getEntriesByType("navigation")[0] || {};
  const report = JSON.stringify({
    load_ms: performance.now(),
    response_start_ms: nav.responseStart || 0,
    dom_content_loaded_ms: nav.domContentLoadedEventEnd || 0,
    // Shows that the application's own page scripts ran in the measured page.
    app_globals: ["vornConfig", "vornToast", "blobToUrlCaches"].filter((name) => name in window),
  });
  const target = "/loaded" + location.search;
  if (!(navigator.sendBeacon && navigator.sendBeacon(target, report))) {
    fetch(target, { method: "POST", body: report, keepalive: true });
  }
});
</script>
</body>
</html>
"""


class BeaconServer:
    """Serves the page and notes, per run id, when the page was requested and when it loaded."""

    def __init__(self) -> None:
        self._cond = threading.Condition()
        self._events: dict[str, dict] = {}
        owner = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args) -> None:  # the benchmark prints its own summary
                pass

            def _run_id(self) -> str:
                query = urllib.parse.urlsplit(self.path).query
                return urllib.parse.parse_qs(query).get("run", [""])[0]

            def _reply(self, status: int, body: bytes, kind: str) -> None:
                self.send_response(status)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def _read_body(self) -> bytes:
                length = int(self.headers.get("Content-Length") or 0)
                return self.rfile.read(length) if length > 0 else b""

            def do_GET(self) -> None:
                now = time.monotonic()
                path = urllib.parse.urlsplit(self.path).path
                if path == "/":
                    owner._note(self._run_id(), "page_request", now)
                    self._reply(200, PAGE.encode(), "text/html; charset=utf-8")
                elif path == "/loaded":
                    owner._note(self._run_id(), "loaded", now)
                    self._reply(204, b"", "text/plain")
                else:
                    self._reply(404, b"", "text/plain")

            def do_POST(self) -> None:
                now = time.monotonic()
                body = self._read_body()
                if urllib.parse.urlsplit(self.path).path != "/loaded":
                    self._reply(404, b"", "text/plain")
                    return
                try:
                    report = json.loads(body or b"{}")
                except ValueError:
                    report = {}
                owner._note(self._run_id(), "loaded", now, report)
                self._reply(204, b"", "text/plain")

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self._server.daemon_threads = True
        self.port = self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def _note(self, run_id: str, what: str, when: float, report: dict | None = None) -> None:
        with self._cond:
            entry = self._events.setdefault(run_id, {})
            entry.setdefault(what, when)  # the first arrival counts
            if report is not None:
                entry.setdefault("report", report)
            self._cond.notify_all()

    def wait_loaded(self, run_id: str, deadline: float, alive) -> dict | None:
        """Waits for the load report of `run_id`; None if the deadline passes or alive() fails."""
        with self._cond:
            while "loaded" not in self._events.get(run_id, {}):
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not alive():
                    return None
                self._cond.wait(min(remaining, 0.05))
            return dict(self._events[run_id])

    def url(self, run_id: str) -> str:
        return f"http://127.0.0.1:{self.port}/?run={run_id}"

    def close(self) -> None:
        self._server.shutdown()
        self._server.server_close()


# ---------------------------------------------------------------------------------------------
# Process tree and memory


CLOCK_TICKS = os.sysconf("SC_CLK_TCK")


class Stat(NamedTuple):
    comm: str
    state: str
    ppid: int
    pgrp: int
    cpu_ticks: int  # user + system


def read_stat(pid: int) -> Stat | None:
    """The fields of /proc/PID/stat this script uses, or None if the process is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            raw = f.read().decode(errors="replace")
    except OSError:
        return None
    # comm may contain spaces and parentheses: it ends at the last ')'.
    comm = raw[raw.index("(") + 1 : raw.rindex(")")]
    fields = raw[raw.rindex(")") + 2 :].split()
    return Stat(comm, fields[0], int(fields[1]), int(fields[2]), int(fields[11]) + int(fields[12]))


def still_running(pid: int, comm: str) -> bool:
    """Whether pid is still the process seen earlier (same comm) and not a zombie."""
    st = read_stat(pid)
    return st is not None and st.comm == comm and st.state != "Z"


def process_tree(root: int) -> dict[int, str]:
    """pid -> comm for the root, all its descendants and every member of its process group."""
    stats = {}
    for name in os.listdir("/proc"):
        if name.isdigit():
            st = read_stat(int(name))
            if st is not None:
                stats[int(name)] = st
    children: dict[int, list[int]] = {}
    for pid, st in stats.items():
        children.setdefault(st.ppid, []).append(pid)
    found = {}
    queue = [root] + [pid for pid, st in stats.items() if st.pgrp == root]
    while queue:
        pid = queue.pop()
        if pid in found or pid not in stats:
            continue
        found[pid] = stats[pid].comm
        queue.extend(children.get(pid, []))
    return found


def cpu_ms(root: int) -> float:
    """CPU time the live process tree has used so far, user and system, in milliseconds."""
    ticks = 0
    for pid in process_tree(root):
        st = read_stat(pid)
        if st is not None:
            ticks += st.cpu_ticks
    return ticks * 1000 / CLOCK_TICKS


def memory_kib(pid: int) -> tuple[int, int] | None:
    """(PSS, private dirty) of a process in KiB, or None if it is gone.

    PSS splits each shared page among the processes mapping it: the fair cost on a quiet
    machine. Private dirty memory is what this process alone has written (heaps, JIT code,
    caches); unlike PSS it does not move when unrelated processes map the same libraries."""
    values = {}
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("Pss", "Private_Dirty"):
                    values[key] = int(rest.split()[0])
    except OSError:
        return None
    if "Pss" not in values:
        return None
    return values["Pss"], values.get("Private_Dirty", 0)


def role_of(pid: int, comm: str, root: int) -> str:
    if pid == root:
        return "ui"
    if comm.startswith("WebKitWebProces"):  # comm is cut to 15 characters
        return "web"
    if comm.startswith("WebKitNetworkPr"):
        return "network"
    return "other"


@dataclass
class TreeMemory:
    pss_kib: int
    dirty_kib: int
    pss_by_role: dict[str, int]
    processes: dict[int, str]  # pid -> comm of every process counted
    foreign_webkit: int  # WebKit processes outside the tree, sharing library pages with it


def measure_tree(root: int) -> TreeMemory:
    tree = process_tree(root)
    result = TreeMemory(0, 0, dict.fromkeys(ROLES, 0), {}, 0)
    for pid, comm in tree.items():
        kib = memory_kib(pid)
        if kib is None:
            continue
        result.pss_kib += kib[0]
        result.dirty_kib += kib[1]
        result.pss_by_role[role_of(pid, comm, root)] += kib[0]
        result.processes[pid] = comm
    for name in os.listdir("/proc"):
        if name.isdigit() and int(name) not in tree:
            st = read_stat(int(name))
            if st is not None and st.comm.startswith("WebKit") and st.state != "Z":
                result.foreign_webkit += 1
    return result


def kill_tree(proc: subprocess.Popen, extra: dict[int, str]) -> None:
    """Ends the program's process group, then any descendant that left the group."""
    tree = process_tree(proc.pid)
    tree.update(extra)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(proc.pid, sig)
        except ProcessLookupError:
            pass
        try:
            proc.wait(timeout=3)
            break
        except subprocess.TimeoutExpired:
            continue
    for pid, comm in tree.items():
        if still_running(pid, comm):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
    # Wait for the group to drain so the next run does not share pages with leftovers.
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline and any(still_running(p, c) for p, c in tree.items()):
        time.sleep(0.05)


# ---------------------------------------------------------------------------------------------
# Programs and runs


@dataclass
class Program:
    name: str
    binary: str
    app_json: dict | None = None  # set for halvik-test-app
    shell_json: dict | None = None
    assets: str | None = None
    environment: dict[str, str] | None = None  # set for this program's runs only

    @property
    def slug(self) -> str:
        return "".join(c if c.isalnum() else "-" for c in self.name).strip("-")

    def argv(self, url: str, run_dir: str) -> list[str]:
        if self.app_json is None:
            return [self.binary, url]
        app = json.loads(json.dumps(self.app_json))
        app["windows"][0]["url"] = url
        app_path = os.path.join(run_dir, "app.json")
        shell_path = os.path.join(run_dir, "shell.json")
        with open(app_path, "w") as f:
            json.dump(app, f, indent=4)
        with open(shell_path, "w") as f:
            json.dump(self.shell_json, f, indent=4)
        argv = [self.binary, app_path, shell_path]
        if self.assets:
            argv.append(self.assets)
        return argv


@dataclass
class Sample:
    startup_ms: float
    cpu_to_load_ms: float
    page_request_ms: float | None
    pss_kib: int
    dirty_kib: int
    pss_by_role: dict[str, int]
    processes: list[str]
    foreign_webkit: int
    page_report: dict = field(default_factory=dict)


class RunFailed(Exception):
    pass


def fresh_environment(home: str) -> dict[str, str]:
    env = dict(os.environ)
    dirs = {
        "HOME": home,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_DATA_HOME": os.path.join(home, ".local", "share"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_STATE_HOME": os.path.join(home, ".local", "state"),
        "XDG_RUNTIME_DIR": os.path.join(home, "runtime"),
    }
    for path in dirs.values():
        os.makedirs(path, mode=0o700, exist_ok=True)
    env.update(dirs)
    return env


def log_tail(path: str, lines: int = 25) -> str:
    try:
        with open(path, errors="replace") as f:
            return "".join(f.readlines()[-lines:])
    except OSError:
        return ""


def run_once(program: Program, server: BeaconServer, run_id: str, args) -> Sample:
    run_dir = tempfile.mkdtemp(prefix=f"halvik-bench-{program.slug}-")
    home = os.path.join(run_dir, "home")
    log_path = os.path.join(run_dir, "output.log")
    try:
        env = fresh_environment(home)
        env.update(program.environment or {})
        argv = program.argv(server.url(run_id), run_dir)
        with open(log_path, "wb") as log:
            start = time.monotonic()
            proc = subprocess.Popen(
                argv, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                start_new_session=True, cwd=run_dir,
            )
        counted: dict[int, str] = {}
        try:
            events = server.wait_loaded(
                run_id, start + args.timeout, lambda: proc.poll() is None
            )
            if events is None:
                why = (
                    f"exited with status {proc.returncode}"
                    if proc.poll() is not None
                    else f"page did not report load within {args.timeout:g} s"
                )
                raise RunFailed(f"{program.name}: {why}\n{log_tail(log_path)}")
            # CPU time is far less disturbed by other load on the machine than wall time.
            cpu_to_load = cpu_ms(proc.pid)
            time.sleep(args.settle)
            if proc.poll() is not None:
                raise RunFailed(
                    f"{program.name}: exited with status {proc.returncode} after load\n"
                    f"{log_tail(log_path)}"
                )
            memory = measure_tree(proc.pid)
            counted = memory.processes
        finally:
            kill_tree(proc, counted)
        page_request = events.get("page_request")
        return Sample(
            startup_ms=(events["loaded"] - start) * 1000,
            cpu_to_load_ms=cpu_to_load,
            page_request_ms=(page_request - start) * 1000 if page_request else None,
            pss_kib=memory.pss_kib,
            dirty_kib=memory.dirty_kib,
            pss_by_role=memory.pss_by_role,
            processes=sorted(counted.values()),
            foreign_webkit=memory.foreign_webkit,
            page_report=events.get("report", {}),
        )
    finally:
        if args.keep_dirs:
            print(f"  kept {run_dir}", file=sys.stderr)
        else:
            shutil.rmtree(run_dir, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Report


def spread(values: list[float]) -> tuple[float, float, float]:
    return statistics.median(values), min(values), max(values)


def load_average() -> str:
    """The 1-minute load average: other work on the machine stretches start-up times."""
    try:
        with open("/proc/loadavg") as f:
            return f.read().split()[0]
    except OSError:
        return "?"


def print_report(
    programs: list[Program], samples: dict[str, list[Sample]], args, load_before: str
) -> bool:
    floor, app = programs
    w = max(len(p.name) for p in programs) + 2
    median = statistics.median

    print()
    print(f"{args.runs} runs each; PSS read {args.settle:g} s after the page reported load;"
          f" {os.cpu_count()} CPUs, load average {load_before} before, {load_average()} after")
    print()
    print(f"{'':{w}}{'start-up to load (ms)':>30}   {'PSS of process tree (MiB)':>30}")
    print(f"{'':{w}}{'median':>10}{'min':>10}{'max':>10}   {'median':>10}{'min':>10}{'max':>10}")
    medians = {}
    for program in programs:
        s = samples[program.name]
        t = spread([x.startup_ms for x in s])
        m = spread([x.pss_kib / 1024 for x in s])
        medians[program.name] = (t[0], m[0])
        print(f"{program.name:{w}}{t[0]:10.1f}{t[1]:10.1f}{t[2]:10.1f}"
              f"   {m[0]:10.1f}{m[1]:10.1f}{m[2]:10.1f}")
    t_ratio = medians[app.name][0] / medians[floor.name][0]
    m_ratio = medians[app.name][1] / medians[floor.name][1]
    print(f"{'ratio to the floor':{w}}{t_ratio:9.3f}x{'':20}   {m_ratio:9.3f}x")
    met = t_ratio <= TARGET_RATIO and m_ratio <= TARGET_RATIO
    print()
    print(f"target, within {TARGET_RATIO:.2f}x of the floor on both: "
          + ("met" if met else "NOT met"))

    print()
    print("where it goes (medians)")
    print(f"{'':{w}}{'spawn->GET /':>13}{'GET->load':>11}{'in page':>10}{'CPU':>8}"
          f"   {'ui':>8}{'web':>8}{'network':>8}{'other':>8}{'dirty':>9}")
    print(f"{'':{w}}{'ms':>13}{'ms':>11}{'ms':>10}{'ms':>8}"
          f"   {'MiB':>8}{'MiB':>8}{'MiB':>8}{'MiB':>8}{'MiB':>9}")
    for program in programs:
        s = samples[program.name]
        requests = [x.page_request_ms for x in s if x.page_request_ms is not None]
        to_request = median(requests) if requests else float("nan")
        after_request = median([x.startup_ms for x in s]) - to_request
        in_page = median([float(x.page_report.get("load_ms", "nan")) for x in s])
        cpu = median([x.cpu_to_load_ms for x in s])
        roles = [median([x.pss_by_role[r] / 1024 for x in s]) for r in ROLES]
        roles.append(median([x.dirty_kib / 1024 for x in s]))
        print(f"{program.name:{w}}{to_request:13.1f}{after_request:11.1f}{in_page:10.1f}"
              f"{cpu:8.0f}   " + "".join(f"{v:8.1f}" for v in roles[:-1]) + f"{roles[-1]:9.1f}")
    print()
    for program in programs:
        last = samples[program.name][-1]
        print(f"processes counted, {program.name}: {', '.join(last.processes)}")
        globals_seen = last.page_report.get("app_globals") or ["none"]
        print(f"application page globals seen, {program.name}: {', '.join(globals_seen)}")
    shared = sum(x.foreign_webkit > 0 for p in programs for x in samples[p.name])
    if shared:
        print()
        print(f"warning: other WebKit processes were running at {shared} of "
              f"{2 * args.runs} memory readings. They map the same libraries, which lowers the "
              "PSS figures by an amount that depends on them; the dirty column is not "
              "affected. Run on a quiet machine for PSS figures to compare.")
    return met


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--floor", required=True, help="bench-bare-webview binary")
    parser.add_argument("--app", help="halvik-test-app binary")
    parser.add_argument("--app-json", help="application document to adapt (app/app.json)")
    parser.add_argument("--shell-json", help="shell settings document to adapt (app/shell.json)")
    parser.add_argument("--assets", help="packaged assets directory for halvik-test-app")
    parser.add_argument("--floor-vs-floor", action="store_true",
                        help="measure the floor against itself (shows the noise of the setup)")
    parser.add_argument("-n", "--runs", type=int, default=10, help="measured runs per program")
    parser.add_argument("--warmup", type=int, default=1,
                        help="unrecorded runs per program first, to warm the file cache")
    parser.add_argument("--settle", type=float, default=2.0,
                        help="seconds between the load report and the memory reading")
    parser.add_argument("--timeout", type=float, default=60.0,
                        help="seconds a run may take to report load")
    parser.add_argument("--json", help="also write every sample to this file")
    parser.add_argument("--check", action="store_true",
                        help="exit with status 1 when the 1.10x target is not met")
    parser.add_argument("--keep-dirs", action="store_true",
                        help="keep each run's HOME and program output")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")
    if not os.environ.get("DISPLAY") and not os.environ.get("WAYLAND_DISPLAY"):
        parser.error("no display: run through bench/run.sh, which starts one")

    # Each run starts in its own directory: make the paths independent of it.
    for name in ("floor", "app", "assets"):
        if getattr(args, name):
            setattr(args, name, os.path.abspath(getattr(args, name)))
    floor = Program("bench-bare-webview (floor)", args.floor)
    if args.floor_vs_floor:
        app = Program("bench-bare-webview (again)", args.floor)
    else:
        if not (args.app and args.app_json and args.shell_json):
            parser.error("--app, --app-json and --shell-json are needed (or --floor-vs-floor)")
        with open(args.app_json) as f:
            app_json = json.load(f)
        with open(args.shell_json) as f:
            shell_json = json.load(f)
        # The bench page lives on the loopback address: give it the bridge grant the real
        # remote domain would have, so the measured app does what it does in use.
        shell_json["shell"]["security"]["remote_bridge_grants"][0]["domain"] = "127.0.0.1"
        app = Program("halvik-test-app", args.app, app_json, shell_json, args.assets)
    programs = [floor, app]

    load_before = load_average()
    server = BeaconServer()
    samples: dict[str, list[Sample]] = {p.name: [] for p in programs}
    serial = 0
    try:
        for w in range(args.warmup):
            for program in programs:
                serial += 1
                run_once(program, server, f"w{serial}", args)
                print(f"warm-up {w + 1}/{args.warmup}: {program.name}", file=sys.stderr)
        for i in range(args.runs):
            # Alternate which program goes first, so neither always follows the other.
            for program in programs if i % 2 == 0 else reversed(programs):
                serial += 1
                sample = run_once(program, server, f"r{serial}", args)
                samples[program.name].append(sample)
                print(
                    f"run {i + 1}/{args.runs}: {program.name:28} "
                    f"{sample.startup_ms:8.1f} ms (CPU {sample.cpu_to_load_ms:5.0f} ms)"
                    f" {sample.pss_kib / 1024:8.1f} MiB",
                    file=sys.stderr,
                )
    except RunFailed as failure:
        print(f"benchmark stopped: {failure}", file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        return 130
    finally:
        server.close()

    met = print_report(programs, samples, args, load_before)
    if args.json:
        with open(args.json, "w") as f:
            json.dump(
                {
                    "runs": args.runs,
                    "settle_s": args.settle,
                    "samples": {
                        name: [s.__dict__ for s in values] for name, values in samples.items()
                    },
                },
                f,
                indent=2,
            )
    return 1 if args.check and not met else 0


if __name__ == "__main__":
    sys.exit(main())
