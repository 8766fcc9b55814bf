"""What every role of the soak's office shares: the counts it keeps and the
thread that does one role's work again and again until the office stops."""

import random
import threading
import traceback


class Counts:
    def __init__(self):
        self.lock = threading.Lock()
        self.values = {}

    def add(self, key, n=1):
        with self.lock:
            self.values[key] = self.values.get(key, 0) + n
            return self.values[key]

    def __getitem__(self, key):
        with self.lock:
            return self.values.get(key, 0)


def tail(path, lines=15):
    try:
        with open(path, "rb") as f:
            return b"\n".join(f.read().splitlines()[-lines:]).decode("latin-1")
    except OSError:
        return ""


class Role(threading.Thread):
    """One kind of workstation, started again and again until the office
    stops."""

    def __init__(self, office, name):
        super().__init__(name=name, daemon=True)
        self.office = office
        self.rng = random.Random(office.rng.randrange(1 << 30))

    def run(self):
        try:
            while not self.office.stopping.is_set():
                self.once()
        except Exception:  # a fault of the soak itself: reported, never hidden
            self.office.problem("%s stopped: %s" % (self.name, traceback.format_exc()))

    def once(self):
        raise NotImplementedError
