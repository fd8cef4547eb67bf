"""A client of the web console's event stream, a WebSocket the server alone writes to, as the
tests and benchmarks need it: the handshake (its accept key checked), then the server's frames."""
import base64
import hashlib
import json
import os
import socket
import struct
import threading
import time

ACCEPT_SUFFIX = b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11'
TEXT, CLOSE, PING, PONG = 0x1, 0x8, 0x9, 0xA


class Stream:
    """An open stream: its frames, read as they come."""

    def __init__(self, sock, early):
        self.sock = sock
        self.buffer = early

    def _need(self, size):
        while len(self.buffer) < size:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise ConnectionError('the stream ended')
            self.buffer += chunk

    def frame(self):
        """The next frame: (opcode, payload)."""
        self._need(2)
        first, second = self.buffer[0], self.buffer[1]
        if second & 0x80:
            raise ValueError('a frame from the server is masked')
        if not first & 0x80:
            raise ValueError('a frame from the server is fragmented')
        length, at = second & 0x7F, 2
        if length == 126:
            self._need(4)
            length, at = struct.unpack('>H', self.buffer[2:4])[0], 4
        elif length == 127:
            self._need(10)
            length, at = struct.unpack('>Q', self.buffer[2:10])[0], 10
        self._need(at + length)
        payload = self.buffer[at:at + length]
        self.buffer = self.buffer[at + length:]
        return first & 0x0F, payload

    def message(self):
        """The next message's JSON, pings skipped; ConnectionError when the server closed."""
        while True:
            opcode, payload = self.frame()
            if opcode == TEXT:
                return json.loads(payload)
            if opcode == CLOSE:
                raise ConnectionError('closed by the server')

    def send(self, opcode, payload=b''):
        """A client's frame, masked as a client's must be."""
        mask = os.urandom(4)
        masked = bytes(byte ^ mask[i % 4] for i, byte in enumerate(payload))
        self.sock.sendall(bytes([0x80 | opcode, 0x80 | len(payload)]) + mask + masked)

    def close(self, polite=True):
        try:
            if polite:
                self.send(CLOSE, struct.pack('>H', 1000))
        except OSError:
            pass
        self.sock.close()


def stream_request(port, after=None, headers=None, host='127.0.0.1', handshake=True):
    """The bytes that ask for the stream, and the key they give."""
    key = base64.b64encode(os.urandom(16)).decode()
    lines = ['GET /api/events' + (f'?after={after}' if after is not None else '') + ' HTTP/1.1',
             f'Host: {host}:{port}']
    if handshake:
        lines += ['Upgrade: websocket', 'Connection: Upgrade', f'Sec-WebSocket-Key: {key}',
                  'Sec-WebSocket-Version: 13']
    lines += [f'{name}: {value}' for name, value in (headers or {}).items()]
    return ('\r\n'.join(lines) + '\r\n\r\n').encode(), key


def open_stream(port, after=None, headers=None, host='127.0.0.1', timeout=5, handshake=True):
    """Asks for the stream: (status, Stream or None, the answer's head as text). The connection
    is kept only when the server switched protocols (101), with its accept key checked."""
    request, key = stream_request(port, after, headers, host, handshake)
    sock = socket.create_connection((host, port), timeout=timeout)
    sock.sendall(request)
    data = b''
    while b'\r\n\r\n' not in data:
        chunk = sock.recv(65536)
        if not chunk:
            break
        data += chunk
    head, _, early = data.partition(b'\r\n\r\n')
    text = head.decode('latin-1')
    status = int(text.split(' ', 2)[1]) if text else 0
    if status != 101:
        sock.close()
        return status, None, text
    expected = base64.b64encode(hashlib.sha1(key.encode() + ACCEPT_SUFFIX).digest()).decode()
    fields = {}
    for line in text.split('\r\n')[1:]:
        name, _, value = line.partition(':')
        fields[name.strip().lower()] = value.strip()
    if fields.get('sec-websocket-accept') != expected or \
            fields.get('upgrade', '').lower() != 'websocket':
        sock.close()
        raise ValueError('the server answered a wrong Sec-WebSocket-Accept:\n' + text)
    return status, Stream(sock, early), text


class Follower:
    """A page that follows the stream on a thread of its own, from whenever the console answers
    until terminate(), reading every frame."""

    def __init__(self, port):
        self.port = port
        self.stopped = threading.Event()
        self.stream = None
        self.thread = threading.Thread(target=self._follow, daemon=True)
        self.thread.start()

    def _follow(self):
        while not self.stopped.is_set():
            try:
                status, self.stream, _ = open_stream(self.port, timeout=None)
            except OSError:
                status = 0
            if status != 101:
                time.sleep(0.5)
                continue
            try:
                while not self.stopped.is_set():
                    self.stream.frame()
            except (OSError, ValueError):
                pass

    def terminate(self):
        self.stopped.set()
        if self.stream:
            self.stream.close(polite=False)

    def wait(self):
        self.thread.join(5)


if __name__ == '__main__':
    # stream_client.py PORT: each message of a console's stream on loopback, one line each.
    import sys
    answered, opened, answer_head = open_stream(int(sys.argv[1]), timeout=None)
    if not opened:
        sys.exit(f'refused ({answered}):\n{answer_head}')
    try:
        while True:
            print(json.dumps(opened.message(), ensure_ascii=False), flush=True)
    except (ConnectionError, KeyboardInterrupt):
        opened.close()
