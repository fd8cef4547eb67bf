"""What a station emulator and an operator put in a start directory, for the web console's
script tests: NR3.DAT and a request posted through a station's mailbox."""
import os
import time

# A station's mailbox: the request from byte 0 (its length; 0 once served), the task codes in
# bytes 2 and 3, the reply from byte 64.
MAILBOX_SIZE = 128
NETWORK_APPLICATION = 0x09
DATE = 0x20


def nr3_dat(entries):
    """NR3.DAT of entries (signature, unit, name, extension)."""
    data = bytearray(28)
    data[27] = len(entries)
    for signature, unit, name, extension in entries:
        data += signature.encode().ljust(32, b' ')
        data += bytes([unit]) + name.encode().ljust(8, b' ') + extension.encode().ljust(3, b' ')
    return bytes(data)


def start_directory(root, entries):
    """A start directory under root with its units a/ and b/ and NR3.DAT of entries on A:."""
    os.makedirs(os.path.join(root, 'a'))
    os.makedirs(os.path.join(root, 'b'))
    with open(os.path.join(root, 'a', 'NR3.DAT'), 'wb') as f:
        f.write(nr3_dat(entries))
    return root


def post_and_wait(start, station, network_code, application_code, seconds=30):
    """Posts a request into station's mailbox as an emulator does (byte 0 last) and waits until
    the server has served it; the mailbox's bytes then, or None."""
    request = bytearray(MAILBOX_SIZE)
    request[0] = 24
    request[2] = network_code
    request[3] = application_code
    path = os.path.join(start, 'p%02d.nr3' % station)
    with open(path, 'r+b' if os.path.exists(path) else 'w+b') as f:
        f.seek(1)
        f.write(request[1:])
        f.flush()
        f.seek(0)
        f.write(request[:1])
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        with open(path, 'rb') as f:
            now = f.read()
        if now and now[0] == 0:
            return now
        time.sleep(0.01)
    return None
