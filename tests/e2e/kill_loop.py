"""The kill -9 loop the money tests share: rounds of a started DVService
under clients that change balances, cut by SIGKILL at a random moment, then
started again (its recovery runs) and stopped cleanly, so the stores can be
read with the service down and checked against what the clients were told.

    rounds = kill_rounds(svc, "DV_API_KILLS", start_clients, check)

start_clients(svc) starts the clients on the running service and answers a
function that stops them and returns once they are done (the kill has cut
their connections by then); check(i) compares the stores with their books
after round i. The clean stop must leave each money store as one file (its
write-ahead log folded back in). The environment variable named by knob sets the number of
rounds (3 by default, a few for CI; more for a long run). moment(i, rng), when
given, answers how many seconds after start_clients returned round i is killed
(a moment the clients brought about, such as a leave in a pause); by default a
random 1-3 s.
"""
import os
import random
import time


def kill_rounds(svc, knob, start_clients, check, default=3, seed=11, moment=None):
    rounds = int(os.environ.get(knob, str(default)))
    rng = random.Random(seed)
    for i in range(rounds):
        svc.start()
        stop_clients = start_clients(svc)
        time.sleep(moment(i, rng) if moment else rng.uniform(1.0, 3.0))
        svc.proc.kill()
        svc.proc.wait(10)
        svc.proc = None
        stop_clients()
        svc.start()
        svc.stop()
        left = [f for f in os.listdir(svc.inst.data) if f.endswith(("-wal", "-shm", "-journal"))]
        if left:
            raise AssertionError("left after a clean stop: %s" % left)
        check(i)
    return rounds
