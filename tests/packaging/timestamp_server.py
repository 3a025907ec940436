"""A local RFC 3161 time-stamp server for the tests of the signed downloads.

    timestamp_server.py FOLDER PORT_FILE

Answers each POSTed TimeStampReq with `openssl ts -reply`, signed with the
throwaway time-stamp authority in FOLDER (ca.pem, tsa.pem, tsa.key, from
make_signing_identity.sh). Listens on 127.0.0.1 at a free port, which it
writes to PORT_FILE once it listens; runs until it is killed.
"""

import http.server
import os
import subprocess
import sys
import tempfile

CONFIG = """
[ tsa ]
default_tsa = test_tsa

[ test_tsa ]
serial = {work}/serial
signer_cert = {folder}/tsa.pem
signer_key = {folder}/tsa.key
certs = {folder}/ca.pem
signer_digest = sha256
default_policy = 1.2.3.4.1
digests = sha1, sha256, sha384, sha512
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


class TimeStampHandler(http.server.BaseHTTPRequestHandler):
    folder = ""

    def do_POST(self):
        query = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        with tempfile.TemporaryDirectory() as work:
            with open(os.path.join(work, "serial"), "w") as serial:
                serial.write(os.urandom(8).hex() + "\n")
            config = os.path.join(work, "tsa.cnf")
            with open(config, "w") as out:
                out.write(CONFIG.format(work=work, folder=self.folder))
            with open(os.path.join(work, "query.tsq"), "wb") as out:
                out.write(query)
            made = subprocess.run(
                ["openssl", "ts", "-reply", "-config", config,
                 "-queryfile", os.path.join(work, "query.tsq"),
                 "-out", os.path.join(work, "reply.tsr")],
                capture_output=True, text=True, check=False)
            if made.returncode != 0:
                self.send_error(500, "openssl ts -reply failed", made.stderr)
                return
            with open(os.path.join(work, "reply.tsr"), "rb") as reply_file:
                reply = reply_file.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):  # pylint: disable=redefined-builtin
        pass


def main():
    folder, port_file = sys.argv[1:3]
    TimeStampHandler.folder = os.path.abspath(folder)
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStampHandler)
    # Written whole, then renamed: the test reads the port as soon as the file is there.
    with open(port_file + ".new", "w") as out:
        out.write(f"{server.server_address[1]}\n")
    os.rename(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
