"""What the benchmark scripts share: an idle start directory, and what a process's threads have
cost so far, read from /proc."""
import os


def thread_counters(pid):
    """Voluntary context switches (wakeups) and CPU seconds, each summed over the threads."""
    switches = 0
    cpu_ns = 0
    for task in os.listdir(f'/proc/{pid}/task'):
        try:
            with open(f'/proc/{pid}/task/{task}/status') as status:
                for line in status:
                    if line.startswith('voluntary_ctxt_switches'):
                        switches += int(line.split()[1])
            with open(f'/proc/{pid}/task/{task}/schedstat') as schedstat:
                cpu_ns += int(schedstat.read().split()[0])
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return switches, cpu_ns / 1e9


def make_idle_start_directory(work):
    """Units a/ and b/, an empty NR3.DAT, and the 31 mailboxes present with nothing pending."""
    os.makedirs(f'{work}/a')
    os.makedirs(f'{work}/b')
    with open(f'{work}/a/NR3.DAT', 'wb') as nr3:
        nr3.write(bytes(28))
    for station in range(1, 32):
        with open(f'{work}/p{station:02d}.nr3', 'wb') as mailbox:
            mailbox.write(bytes(128))
