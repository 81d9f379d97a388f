"""What the browser and Prometheus test scripts share: checks counted as they
pass or fail, waiting for a condition, stopping what they started."""
import subprocess
import sys
import time

failures, passed = [], [0]


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what, flush=True)
    if ok:
        passed[0] += 1
    else:
        failures.append(what)


def wait_for(predicate, seconds, step=0.25):
    """The predicate's first value that is not None, or None after the time."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = predicate()
        if value is not None:
            return value
        time.sleep(step)
    return None


def stop(*processes):
    for process in processes:
        if process is not None:
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()


def finish():
    print(f"{passed[0]} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)
