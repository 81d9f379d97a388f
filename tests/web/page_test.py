#!/usr/bin/env python3
"""The status page in headless Chromium against devhost --simulate: each
device's state and battery voltage as the simulator serves them, updates
without reload, "no reply" and no readings while the slave is silent, and a
screenshot. Usage: page_test.py DEVHOST SCREENSHOT.png"""
import base64, json, os, re, subprocess, sys, tempfile, time, urllib.request
import websocket
from script_checks import check, finish, stop, wait_for

devhost, shot = sys.argv[1], sys.argv[2]
work = tempfile.mkdtemp(prefix="page-test-")
events_path = os.path.join(work, "events.jsonl")

def line_of(process, pattern, seconds):
    found = wait_for(lambda: re.search(pattern, open(process.log_path).read()), seconds)
    return found.group(1) if found else None

def start(args, log_name):
    path = os.path.join(work, log_name)
    process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=open(path, "w"))
    process.log_path = path
    return process

# 9 blocks a round: silent after 20 rounds for 25 s.
host = start([devhost, "--simulate", "--http", "0", "--events", events_path,
              "--plugin-log", "/dev/null", "--timeout", "200", "--retries", "0",
              "--sim-args", "--silence-after 180 --silence-for 25"], "devhost.log")
browser = None
try:
    url = line_of(host, r"status page at (http://127\.0\.0\.1:\d+/)", 20)
    check(url is not None, "devhost tells the page's address")
    flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--user-data-dir=" + os.path.join(work, "profile"), "--remote-debugging-port=0",
             "--window-size=1000,1000"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    browser = start(["chromium"] + flags + [url], "chromium.log")
    tools = line_of(browser, r"DevTools listening on ws://127\.0\.0\.1:(\d+)/", 30)
    targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{tools}/json/list", timeout=5))
    page = next(t for t in targets if t["type"] == "page")
    ws = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=10)
    calls = [0]

    def call(method, **params):
        calls[0] += 1
        ws.send(json.dumps({"id": calls[0], "method": method, "params": params}))
        while True:
            answer = json.loads(ws.recv())
            if answer.get("id") == calls[0]:
                return answer.get("result", {})

    def dom():
        script = """(() => Array.from(document.querySelectorAll('section.device')).map((d) => ({
          device: d.dataset.device, state: d.querySelector('.state').textContent,
          times: d.querySelector('.times').textContent,
          battery: (d.querySelector('.battery_voltage .value') || {dataset: {}}).dataset.value,
          rpm: (d.querySelector('tr[data-name="RPM"] .value') || {dataset: {}}).dataset.value,
          values: d.querySelectorAll('table.values').length,
          text: d.textContent})))()"""
        return call("Runtime.evaluate", expression=script, returnByValue=True)["result"].get("value")

    def events():
        return [json.loads(line) for line in open(events_path) if line.strip()]

    def round_of(view):
        match = re.search(r", round (\d+)", view["times"])
        return int(match.group(1)) if match else 0

    current = wait_for(lambda: (dom() or [None])[0] if (dom() or [{}])[0].get("battery") else None, 20)
    check(current is not None and current["device"] == "1" and current["state"] == "current",
          "device 1 is shown current with a battery voltage")
    # The page's reading against the simulator's, as the events of its round carry it.
    number = round_of(current)
    served = [e for e in events() if e["event"] == "check" and e["id"] == "IGNTC_battery"
              and e["round"] == number]
    check(bool(served) and abs(float(current.get("battery")) - served[0]["value"]) < 1e-3,
          f"battery {current['battery']} V is the simulator's of round {number}")
    values = [e for e in events() if e["event"] == "values" and e["round"] == number]
    check(bool(values) and float(current["rpm"]) == values[0]["values"]["RPM"],
          "engine speed is the simulator's of that round")
    later = wait_for(lambda: dom()[0] if round_of(dom()[0]) >= number + 3 else None, 15)
    check(later is not None, "the page follows new rounds without a reload")
    shot_data = call("Page.captureScreenshot", format="png")["data"]
    open(shot, "wb").write(base64.b64decode(shot_data))
    silent = wait_for(lambda: dom()[0] if dom()[0]["state"] == "no reply" else None, 40)
    check(silent is not None, "a silent slave shows as no reply")
    if silent:
        check(silent["values"] == 0 and silent.get("battery") is None and " V" not in silent["text"],
              "no readings while it gives none: " + silent["text"][:120])
    back = wait_for(lambda: dom()[0] if dom()[0]["state"] == "current" and dom()[0]["battery"] else None, 40)
    check(back is not None, "readings return with the replies")
    ws.close()
finally:
    stop(browser, host)
finish()
