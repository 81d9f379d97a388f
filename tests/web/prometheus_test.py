#!/usr/bin/env python3
"""A real Prometheus scrapes devhost --simulate on loopback ports of its own;
its query API returns the battery voltage and frame counters that grow.
Usage: prometheus_test.py DEVHOST"""
import json, os, re, socket, subprocess, sys, tempfile, time, urllib.parse, urllib.request
from script_checks import check, finish, stop, wait_for

devhost = sys.argv[1]
work = tempfile.mkdtemp(prefix="prometheus-test-")

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

host_log = os.path.join(work, "devhost.log")
host = subprocess.Popen([devhost, "--simulate", "--http", "0", "--events", "/dev/null",
                         "--plugin-log", "/dev/null"], stderr=open(host_log, "w"))
prometheus = None
try:
    found = wait_for(lambda: (re.search(r"127\.0\.0\.1:(\d+)/", open(host_log).read()) or [None])[0], 20)
    check(found is not None, "devhost listens")
    target = found.rstrip("/")
    with open(os.path.join(work, "prometheus.yml"), "w") as config:
        config.write("global: {scrape_interval: 1s}\nscrape_configs:\n  - job_name: devhost\n"
                     f"    static_configs: [{{targets: ['{target}']}}]\n")
    port = free_port()
    prometheus = subprocess.Popen(
        ["prometheus", "--config.file=" + os.path.join(work, "prometheus.yml"),
         "--storage.tsdb.path=" + os.path.join(work, "data"),
         f"--web.listen-address=127.0.0.1:{port}"],
        stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "prometheus.log"), "w"))

    def query(expression):
        try:
            url = f"http://127.0.0.1:{port}/api/v1/query?" + urllib.parse.urlencode({"query": expression})
            answer = json.load(urllib.request.urlopen(url, timeout=5))
            result = answer["data"]["result"]
            return float(result[0]["value"][1]) if result else None
        except OSError:
            return None

    battery = wait_for(lambda: query('igntc_battery_voltage_volts{device="1",name="device 1"}'), 60)
    check(battery is not None and 20.0 < battery < 30.0, f"battery voltage {battery} V scraped")
    for counter in ("devhost_frames_sent_total", "devhost_rounds_total"):
        first = wait_for(lambda: query(counter + '{device="1"}'), 30)
        time.sleep(4)
        second = query(counter + '{device="1"}')
        check(first is not None and second is not None and second > first,
              f"{counter} grows: {first} then {second}")
    up = query('up{job="devhost"}')
    check(up == 1.0, "the target is up")
finally:
    stop(prometheus, host)
finish()
