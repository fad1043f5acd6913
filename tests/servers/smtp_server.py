#!/usr/bin/python3
"""A mail server for the tests, on 127.0.0.1: aiosmtpd with TLS (STARTTLS required, or
implicit TLS for smtps) and, with --login-file, AUTH required with the login of that file
(user on the first line, password on the second).

Each message it takes is kept in FOLDER/NNN/, written whole before the server says 250:
  raw              the message as it came
  mail-from        the envelope sender
  rcpt             the recipients, one a line
  auth-login       the user that logged in ("" without AUTH)
  password-in-cmdline   "yes" when, while the message came, the password was on the command
                   line of a process of this machine
  header-from, header-to, subject, date, message-id, content-type, transfer-encoding
                   the headers as Python's email parser decodes them
  date-parses      "yes" when the Date header is a date of RFC 5322
  defects          the parser's complaints about the message, one a line
  body             the text, decoded
Run with /usr/bin/python3 (Debian's aiosmtpd loads only there):
  smtp_server.py --port P --folder DIR --cert C --key K [--implicit-tls] [--login-file F]
"""
import argparse
import email
import email.policy
import email.utils
import os
import signal
import ssl
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


def password_in_cmdlines(password):
    if not password:
        return False
    needle = password.encode()
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                if needle in f.read():
                    return True
        except OSError:
            pass
    return False


class Keeper:
    def __init__(self, folder, password):
        self.folder = folder
        self.password = password
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            number = self.count
        final = os.path.join(self.folder, "%03d" % number)
        temp = final + ".tmp"
        os.makedirs(temp)
        raw = envelope.original_content or envelope.content
        message = email.message_from_bytes(raw, policy=email.policy.default)

        def keep(name, text):
            with open(os.path.join(temp, name), "w", encoding="utf-8") as f:
                f.write(text)

        with open(os.path.join(temp, "raw"), "wb") as f:
            f.write(raw)
        keep("mail-from", envelope.mail_from)
        keep("rcpt", "\n".join(envelope.rcpt_tos))
        login = session.auth_data.login.decode() if isinstance(session.auth_data, LoginPassword) else ""
        keep("auth-login", login)
        keep("password-in-cmdline", "yes" if password_in_cmdlines(self.password) else "no")
        for header in ("from", "to", "subject", "date", "message-id", "content-type"):
            keep(header if header not in ("from", "to") else "header-" + header, str(message.get(header, "")))
        keep("transfer-encoding", str(message.get("content-transfer-encoding", "")))
        try:
            email.utils.parsedate_to_datetime(message["date"])
            keep("date-parses", "yes")
        except Exception:
            keep("date-parses", "no")
        defects = [type(d).__name__ for d in message.defects]
        try:
            body = message.get_content()
        except Exception as e:
            body = ""
            defects.append("content: %s" % e)
        keep("defects", "\n".join(defects))
        # As a reader sees it: lines that end in "\n".
        keep("body", body.replace("\r\n", "\n"))
        os.rename(temp, final)
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--folder", required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--implicit-tls", action="store_true")
    parser.add_argument("--login-file")
    args = parser.parse_args()
    os.makedirs(args.folder, exist_ok=True)

    user = password = None
    if args.login_file:
        with open(args.login_file, encoding="utf-8") as f:
            lines = f.read().splitlines()
        user, password = lines[0], lines[1]

    def authenticator(server, session, envelope, mechanism, data):
        good = (isinstance(data, LoginPassword) and data.login.decode() == user and
                data.password.decode() == password)
        # Not "handled": aiosmtpd then answers 535 itself.
        return AuthResult(success=True, auth_data=data) if good else AuthResult(success=False, handled=False)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    options = dict(hostname="127.0.0.1", port=args.port, server_hostname="localhost")
    if args.implicit_tls:
        options["ssl_context"] = context
    else:
        options.update(tls_context=context, require_starttls=True)
    if args.login_file:
        # Under implicit TLS aiosmtpd does not know the connection is encrypted, and would
        # not offer AUTH at all; it is, from the first byte.
        options.update(authenticator=authenticator, auth_required=True, auth_require_tls=not args.implicit_tls)
    controller = Controller(Keeper(args.folder, password), **options)
    controller.start()
    stopped = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stopped.set())
    # Stopped by the test, or gone with it when it died.
    parent = os.getppid()
    while not stopped.wait(1) and os.getppid() == parent:
        pass
    controller.stop()


if __name__ == "__main__":
    main()
