#!/usr/bin/python3
"""Download throughput and memory of halvik-test-app's two download commands.

1. A large file over loopback through `download_file`, against `curl -o` on the same file:
   throughput of both and the growth of the app's resident memory (peak during the transfer
   minus the level before it).
2. A blob built in the page and saved through `download_file_by_binary`: time from the call to
   the promise settling (the file is complete and closed by then), and memory growth.

Run through bench/downloads.sh, which builds the app and provides a desktop when needed.
"""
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

PAGE = """<!doctype html><meta charset=utf-8><title>bench</title><script>
async function report(body) { await fetch('/report', {method: 'POST', body: JSON.stringify(body)}); }
window.addEventListener('load', async () => {
  const mode = new URLSearchParams(location.search).get('mode');
  await report({ready: true});
  await new Promise((resolve) => setTimeout(resolve, 1500));  // let the sampler see the idle level
  const start = performance.now();
  try {
    if (mode === 'url') {
      await __HALVIK__.invoke('download_file', {params: {url: location.origin + '/big.bin', filename: 'big.bin'}});
    } else {
      const bytes = new Uint8Array(%(blob_bytes)d);
      for (let i = 0; i < bytes.length; i += 4096) bytes[i] = i & 255;
      const call = performance.now();
      await __HALVIK__.invoke('download_file_by_binary', {params: {filename: 'blob.bin', binary: bytes}});
      await report({done: true, ms: performance.now() - call});
      return;
    }
    await report({done: true, ms: performance.now() - start});
  } catch (e) { await report({done: true, error: String(e)}); }
});
</script>"""


class Server:
    def __init__(self, root, page):
        self.reports = []
        self.cond = threading.Condition()
        outer = self

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *a, **k):
                super().__init__(*a, directory=root, **k)

            def do_GET(self):
                if self.path.startswith('/page'):
                    body = page.encode()
                    self.send_response(200)
                    self.send_header('Content-Type', 'text/html')
                    self.send_header('Content-Length', str(len(body)))
                    self.end_headers()
                    self.wfile.write(body)
                    return
                super().do_GET()

            def do_POST(self):
                body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
                self.send_response(204)
                self.end_headers()
                with outer.cond:
                    outer.reports.append(json.loads(body))
                    outer.cond.notify_all()

            def log_message(self, *a):
                pass

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        self.port = self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def wait(self, key, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while True:
                for r in self.reports:
                    if key in r:
                        self.reports.remove(r)
                        return r
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError(key)
                self.cond.wait(left)


def rss_kib(pid):
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmRSS:'):
                    return int(line.split()[1])
    except OSError:
        return None
    return None


class Sampler:
    """Peak resident memory of one process, sampled every 20 ms."""

    def __init__(self, pid):
        self.pid, self.peak, self.running = pid, 0, True
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    def run(self):
        while self.running:
            value = rss_kib(self.pid)
            if value:
                self.peak = max(self.peak, value)
            time.sleep(0.02)

    def stop(self):
        self.running = False
        self.thread.join()
        return self.peak


def documents(work, url):
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    app = json.load(open(os.path.join(root, 'app/app.json')))
    app['windows'][0]['url'] = url
    shell = json.load(open(os.path.join(root, 'app/shell.json')))
    shell['shell']['security']['remote_bridge_grants'][0]['domain'] = '127.0.0.1'
    paths = os.path.join(work, 'app.json'), os.path.join(work, 'shell.json')
    json.dump(app, open(paths[0], 'w'))
    json.dump(shell, open(paths[1], 'w'))
    return paths


def run_app(app_binary, server, mode, timeout):
    work = tempfile.mkdtemp(prefix='halvik-bench-')
    home = os.path.join(work, 'home')
    for d in ('.config', 'Downloads'):
        os.makedirs(os.path.join(home, d))
    with open(os.path.join(home, '.config', 'user-dirs.dirs'), 'w') as f:
        f.write('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    app_json, shell_json = documents(work, f'http://127.0.0.1:{server.port}/page?mode={mode}')
    env = {k: v for k, v in os.environ.items() if k in ('PATH', 'DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XAUTHORITY')}
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, '.config'), LANG='C.UTF-8')
    proc = subprocess.Popen([app_binary, app_json, shell_json], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        server.wait('ready', timeout)
        time.sleep(0.5)
        idle = rss_kib(proc.pid)
        sampler = Sampler(proc.pid)
        result = server.wait('done', timeout)
        peak = sampler.stop()
        saved = os.listdir(os.path.join(home, 'Downloads'))
        sizes = [os.path.getsize(os.path.join(home, 'Downloads', n)) for n in saved]
        return result, idle, peak, sizes
    finally:
        os.killpg(proc.pid, 9)
        proc.wait()
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--app', required=True)
    parser.add_argument('--runs', type=int, default=3)
    parser.add_argument('--file-mib', type=int, default=1024)
    parser.add_argument('--blob-mib', type=int, default=64)
    parser.add_argument('--timeout', type=float, default=300)
    args = parser.parse_args()

    served = tempfile.mkdtemp(prefix='halvik-bench-served-')
    big = os.path.join(served, 'big.bin')
    with open(big, 'wb') as f:
        chunk = bytes(range(256)) * 4096
        for _ in range(args.file_mib):
            f.write(chunk)
    size = os.path.getsize(big)
    server = Server(served, PAGE % {'blob_bytes': args.blob_mib * 1024 * 1024})
    url = f'http://127.0.0.1:{server.port}/big.bin'
    try:
        curl_rates, app_rates, app_growth = [], [], []
        for _ in range(args.runs):
            out = os.path.join(served, 'curl.out')
            start = time.monotonic()
            subprocess.run(['curl', '-s', '-o', out, url], check=True)
            curl_rates.append(size / (time.monotonic() - start) / 2**20)
            os.remove(out)
            result, idle, peak, sizes = run_app(args.app, server, 'url', args.timeout)
            if 'error' in result or sizes != [size]:
                sys.exit(f'download_file failed: {result} {sizes}')
            app_rates.append(size / (result['ms'] / 1000) / 2**20)
            app_growth.append((peak - idle) / 1024)
        blob_ms, blob_growth = [], []
        for _ in range(args.runs):
            result, idle, peak, sizes = run_app(args.app, server, 'blob', args.timeout)
            if 'error' in result or sizes != [args.blob_mib * 2**20]:
                sys.exit(f'download_file_by_binary failed: {result} {sizes}')
            blob_ms.append(result['ms'])
            blob_growth.append((peak - idle) / 1024)
    finally:
        shutil.rmtree(served, ignore_errors=True)

    med = statistics.median
    print(f'{args.file_mib} MiB over loopback ({args.runs} runs, medians; min-max):')
    print(f'  curl -o          {med(curl_rates):8.1f} MiB/s  ({min(curl_rates):.1f}-{max(curl_rates):.1f})')
    print(f'  download_file    {med(app_rates):8.1f} MiB/s  ({min(app_rates):.1f}-{max(app_rates):.1f})'
          f'  ratio {med(app_rates) / med(curl_rates):.2f}x (target >= 0.80x)')
    print(f'  app RSS growth   {med(app_growth):8.1f} MiB     (target < 64 MiB)')
    print(f'{args.blob_mib} MiB blob through download_file_by_binary:')
    print(f'  call to saved    {med(blob_ms):8.0f} ms      ({min(blob_ms):.0f}-{max(blob_ms):.0f}; target < 3000 ms)')
    print(f'  app RSS growth   {med(blob_growth):8.1f} MiB')


if __name__ == '__main__':
    main()
