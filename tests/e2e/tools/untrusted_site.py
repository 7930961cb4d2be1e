#!/usr/bin/python3
# A site on 127.0.0.1 whose certificate no client trusts: it serves HTTPS with the self-signed
# certificate of the unit tests (tests/unit/http_fetch_self_signed.pem, for 127.0.0.1) and says
# how each connection's TLS handshake ended, so a test sees every attempt a client makes.
#
#   untrusted_site.py serve PEM
#       Prints "port N" and "ready" once it listens, then per connection "handshake ok" (and
#       answers with a small page) or "handshake failed"; stays until SIGTERM.
import socket
import ssl
import sys

from dbus_standin import run_command_line, say

PAGE = b"<!doctype html><title>Trusted anyway</title>"


def serve(pem):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(pem)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    say("port %d" % listener.getsockname()[1])
    say("ready")
    while True:
        connection, _ = listener.accept()
        connection.settimeout(10)
        try:
            secured = context.wrap_socket(connection, server_side=True)
        except (ssl.SSLError, OSError):
            say("handshake failed")
            connection.close()
            continue
        say("handshake ok")
        try:
            secured.recv(65536)
            secured.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: %d\r\n"
                            b"Connection: close\r\n\r\n" % len(PAGE) + PAGE)
        except (ssl.SSLError, OSError):
            pass
        secured.close()


if __name__ == "__main__":
    sys.exit(run_command_line(sys.argv, {"serve": (serve, 1)}, "usage: serve PEM\n"))
