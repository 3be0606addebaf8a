#!/usr/bin/env python3
"""A sign-out's wait on a healthy socket line, between real processes: from
the `logout` command's write to parley-headless to its `lout` line, with
nothing said before it ("bare") and right after 5 memos and 5 room lines to
bob ("after traffic"). Each run starts the drivers through the tree's
scripts/run-headless (build it first: scripts/run or scripts/test).

    bench/sign_out_wait.py [--tree DIR] [--runs N]

Prints one JSON line a kind: the waits in milliseconds, their median, and
what the lout lines said (every one should be "left")."""
import argparse, json, os, queue, statistics, subprocess, threading, time


class Driver:
    def __init__(self, tree, user):
        env = dict(os.environ, PARLEY_USER=user, QT_QPA_PLATFORM='offscreen')
        self.process = subprocess.Popen(
            ['scripts/run-headless', '--password', user.split('@')[0] + '-pw'], cwd=tree, env=env,
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.lines = queue.Queue()
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        # Each line with the time it was read, as it comes.
        for line in self.process.stdout:
            try:
                self.lines.put((time.monotonic(), json.loads(line)))
            except ValueError:
                pass
        self.lines.put((time.monotonic(), None))

    def wait(self, wanted, timeout=30):
        end = time.monotonic() + timeout
        while True:
            at, line = self.lines.get(timeout=max(0.01, end - time.monotonic()))
            if line is None:
                raise RuntimeError('the driver ended')
            if wanted(line):
                return at, line

    def send(self, command):
        self.process.stdin.write(command + '\n')
        self.process.stdin.flush()

    def end(self):
        self.send('quit')
        self.process.stdin.close()
        self.process.wait(30)


def named(name):
    return lambda line: line.get('name') == name


def sign_out(tree, traffic):
    bob = Driver(tree, 'bob@parley.test') if traffic else None
    if bob:
        bob.wait(named('ParleyLoginCompleted'))
    alice = Driver(tree, 'alice@parley.test')
    alice.wait(named('ParleyLoginCompleted'))
    if traffic:
        alice.send('chat bob@parley.test')
        _, created = alice.wait(named('ParleyChatSessionCreated'))
        key = created['userInfo']['sessionKey']
        alice.wait(named('ParleyChatSessionUserJoin'))
        for i in range(5):
            alice.send(f'memo bob@parley.test memo {i}')
            alice.send(f'say {key} line {i}')
    else:
        time.sleep(0.3)  # an idle line
    start = time.monotonic()
    alice.send('logout')
    at, line = alice.wait(lambda line: 'lout' in line)
    alice.end()
    if bob:
        bob.end()
    return (at - start) * 1000, line['lout']


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument('--tree', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    parser.add_argument('--runs', type=int, default=10)
    arguments = parser.parse_args()
    for kind, traffic in (('bare', False), ('after traffic', True)):
        results = [sign_out(arguments.tree, traffic) for _ in range(arguments.runs)]
        waits = [round(wait, 1) for wait, _ in results]
        print(json.dumps({'kind': kind, 'waits_ms': waits, 'median_ms': round(statistics.median(waits), 1),
                          'lout': sorted({lout for _, lout in results})}), flush=True)


if __name__ == '__main__':
    main()
