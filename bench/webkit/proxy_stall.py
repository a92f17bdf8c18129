#!/usr/bin/env python3
"""Page loads in WebKit mode while other local clients stall the run's memory proxy.

For each renderer given, in turns within one run: the time from the host's `load` of a page
with a sub-frame to the answer of an `eval` that reads both (so both came through the proxy),
  - with no other client,
  - with 8 connections to the proxy that send nothing,
  - with 8 connections that send the start of a request, then a byte a second.
The stalling connections are opened from this script, a process outside the run, as soon as
the renderer's proxy listens and before the load. A load that has not answered within
--limit seconds counts as the limit and is marked. Prints the median of each, side by side.

  bench/webkit/proxy_stall.py [--runs N] [--limit S] BUILD-DIR [RENDERER...]
BUILD-DIR holds tessaly-host and the extension (libtessaly_webkit_extension.so); each
RENDERER is a tessaly-webkit to measure, default BUILD-DIR's own. Each is staged in a folder
of its own beside a copy of the extension. Without DISPLAY the host starts its own Xvfb.
"""
import argparse
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

CONDITIONS = ("none", "8 idle", "8 dripping")


def descendants(pid):
    found, queue = [], [pid]
    while queue:
        parent = queue.pop()
        try:
            tasks = os.listdir(f"/proc/{parent}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{parent}/task/{task}/children") as f:
                    children = [int(c) for c in f.read().split()]
            except OSError:
                continue
            found += children
            queue += children
    return found


def command_of(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return ""


def listening_port(pid):
    try:
        held = {os.readlink(f"/proc/{pid}/fd/{fd}") for fd in os.listdir(f"/proc/{pid}/fd")}
        with open(f"/proc/{pid}/net/tcp") as f:
            rows = f.read().splitlines()[1:]
    except OSError:
        return None
    for row in rows:
        fields = row.split()
        if fields[3] == "0A" and f"socket:[{fields[9]}]" in held:
            return int(fields[1].split(":")[1], 16)
    return None


def proxy_port(host_pid, deadline):
    while time.monotonic() < deadline:
        for pid in descendants(host_pid):
            if command_of(pid) == "tessaly-webkit":
                port = listening_port(pid)
                if port:
                    return port
        time.sleep(0.02)
    return None


def stall(port, condition, stop):
    sockets = []
    if condition == "none":
        return sockets
    for _ in range(8):
        s = socket.create_connection(("127.0.0.1", port))
        if condition == "8 dripping":
            s.sendall(b"GET http://bench.example/ HTTP/1.1\r\n")
        sockets.append(s)
    if condition == "8 dripping":
        def drip():
            while not stop.wait(1.0):
                for s in sockets:
                    try:
                        s.sendall(b"X")
                    except OSError:
                        pass
        threading.Thread(target=drip, daemon=True).start()
    return sockets


def one_load(host, renderer, condition, limit):
    """Seconds from the load to the eval's answer, and whether it answered at all."""
    environment = dict(os.environ)
    process = subprocess.Popen(
        [host, "--engine", "webkit", "--child", renderer, "--script", "-",
         "--timeout", str(int(limit * 1000) + 5000)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
        env=environment, text=True, bufsize=1)
    stop = threading.Event()
    sockets = []
    try:
        port = proxy_port(process.pid, time.monotonic() + 30)
        if port is None:
            raise RuntimeError("the renderer's proxy did not listen")
        sockets = stall(port, condition, stop)
        answered = threading.Event()
        result = {}

        def read_events():
            for line in process.stdout:
                event = json.loads(line)
                if event.get("event") == "eval":
                    result["value"] = event.get("result")
                    answered.set()
                    return
        threading.Thread(target=read_events, daemon=True).start()
        commands = [
            {"do": "resource", "url": "http://bench.example/inner.html", "html": "<title>inner</title>"},
            {"do": "load", "url": "http://bench.example/", "html":
             "<title>outer</title><iframe src='inner.html'></iframe>"},
            {"do": "eval", "code": "document.title + ' ' + frames[0].document.title"},
        ]
        started = time.monotonic()
        for command in commands:
            process.stdin.write(json.dumps(command) + "\n")
        process.stdin.flush()
        done = answered.wait(limit)
        elapsed = time.monotonic() - started
        if done and result.get("value") != "outer inner":
            raise RuntimeError(f"the page did not load whole: {result.get('value')!r}")
        return (elapsed if done else limit), done
    finally:
        stop.set()
        for s in sockets:
            s.close()
        try:
            process.stdin.close()
        except OSError:
            pass
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--limit", type=float, default=40.0)
    parser.add_argument("build")
    parser.add_argument("renderers", nargs="*")
    options = parser.parse_args()
    host = os.path.join(options.build, "tessaly-host")
    extension = os.path.join(options.build, "libtessaly_webkit_extension.so")
    renderers = options.renderers or [os.path.join(options.build, "tessaly-webkit")]
    stage = tempfile.mkdtemp(prefix="proxy-stall.")
    staged = []
    try:
        for index, renderer in enumerate(renderers):
            folder = os.path.join(stage, str(index))
            os.mkdir(folder)
            shutil.copy(renderer, os.path.join(folder, "tessaly-webkit"))
            shutil.copy(extension, folder)
            staged.append(os.path.join(folder, "tessaly-webkit"))
        times = {(r, c): [] for r in range(len(staged)) for c in CONDITIONS}
        missed = {key: 0 for key in times}
        for run in range(options.runs):
            for condition in CONDITIONS:
                for index, renderer in enumerate(staged):
                    seconds, done = one_load(host, renderer, condition, options.limit)
                    times[(index, condition)].append(seconds)
                    missed[(index, condition)] += 0 if done else 1
                    print(f"run {run + 1}: {renderers[index]} {condition}: "
                          f"{seconds:.3f} s{'' if done else ' (no answer)'}",
                          file=sys.stderr, flush=True)
        print(f"{'stalling clients':<18}" + "".join(f"{r:>34}" for r in renderers))
        for condition in CONDITIONS:
            cells = []
            for index in range(len(staged)):
                median = statistics.median(times[(index, condition)])
                note = f" ({missed[(index, condition)]}/{options.runs} never)" if missed[(index, condition)] else ""
                cells.append(f"{median:.3f} s{note}")
            print(f"{condition:<18}" + "".join(f"{cell:>34}" for cell in cells))
    finally:
        shutil.rmtree(stage, ignore_errors=True)


if __name__ == "__main__":
    main()
