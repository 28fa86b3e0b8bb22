#!/usr/bin/env python3
"""kv5300.exe end to end under wine, against the simulators of a Linux build:
wine_cli_e2e.py CASE WINE KV5300_EXE LINUX_BIN EXAMPLES.

Each simulator serves a pseudo-terminal; $WINEPREFIX/dosdevices/comN points COMn at it (the link
takes effect at once). Exits 77 (skipped) when the simulators are not built, 1 when a check fails."""
import hashlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SKIPPED = 77
CASE, WINE, EXE, LINUX_BIN, EXAMPLES = sys.argv[1:6]
PREFIX = os.environ.get("WINEPREFIX", os.path.expanduser("~/.wine"))
# COM ports of their own for each case, so cases can run side by side (the loopback uses COM7).
FIRST_PORT = {"config": 20, "flash": 22, "flash_json": 24, "gang": 26, "unicode": 28, "config_apply": 30,
              "station": 32, "config_station": 34}
TIMEOUT = 300


def fail(message):
    print("FAILED: " + message, file=sys.stderr)
    sys.exit(1)


def check(condition, message):
    if not condition:
        fail(message)


def windows_path(path):
    """A Linux path as wine's drive Z: shows it."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class Simulator:
    """A simulator program of the Linux build, with COMn of the wine prefix pointing at its line."""

    def __init__(self, program, arguments, com):
        self.process = subprocess.Popen([os.path.join(LINUX_BIN, program)] + arguments, stdout=subprocess.PIPE,
                                        text=True)
        self.path = self.process.stdout.readline().strip()
        check(self.path.startswith("/dev/"), "%s printed no line path" % program)
        self.link = os.path.join(PREFIX, "dosdevices", "com%d" % com)
        if os.path.lexists(self.link):
            os.remove(self.link)
        os.symlink(self.path, self.link)
        self.name = "COM%d" % com

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            self.process.wait(timeout=60)
        if os.path.lexists(self.link):
            os.remove(self.link)


def kv5300(*arguments, cwd=None):
    """Runs kv5300.exe to its end (in the folder cwd): (exit status, stdout, stderr). wine takes the
    arguments and gives the output in the locale's encoding, here UTF-8."""
    run = subprocess.run([WINE, EXE] + list(arguments), capture_output=True, encoding="utf-8", timeout=TIMEOUT,
                         cwd=cwd, env=dict(os.environ, LC_ALL="C.UTF-8"))
    return run.returncode, run.stdout, run.stderr


def register(document, name):
    for entry in document["registers"]:
        if entry["name"] == name:
            return entry
    fail("no register %s in %s" % (name, document))


def read_hex(path):
    """Intel HEX data records (with extended linear and segment addresses) as {address: byte}."""
    data, base = {}, 0
    with open(path) as f:
        for line in f:
            line = line.strip()
            if not line.startswith(":"):
                continue
            raw = bytes.fromhex(line[1:])
            count, address, kind = raw[0], (raw[1] << 8) | raw[2], raw[3]
            payload = raw[4:4 + count]
            if kind == 0:
                for i, byte in enumerate(payload):
                    data[base + address + i] = byte
            elif kind == 2:
                base = ((payload[0] << 8) | payload[1]) << 4
            elif kind == 4:
                base = ((payload[0] << 8) | payload[1]) << 16
    return data


def check_flash_holds(flash_file, hex_file):
    with open(flash_file, "rb") as f:
        flash = f.read()
    check(len(flash) == 0x40000, "the simulator's flash file has %d bytes" % len(flash))
    # The bootloader keeps the first 64 bytes to itself.
    for address, byte in sorted(read_hex(hex_file).items()):
        if address >= 0x40 and flash[address] != byte:
            fail("the flash differs from %s at 0x%X" % (hex_file, address))


def json_lines(text):
    lines = []
    for line in text.split("\n"):
        if not line:
            continue
        check(not line.endswith("\r"), "a JSON line ends with CR: %r" % line)
        lines.append(json.loads(line))
    return lines


def case_config(work):
    """read --json shows the simulator's registers; a written file reaches them; COMn, COMn: and \\\\.\\COMn."""
    state = os.path.join(work, "printer.state")
    sim = Simulator("kv5300_printer_sim", ["--state", state], FIRST_PORT["config"])
    try:
        status, out, err = kv5300("config", "--port", sim.name, "read", "--json")
        check(status == 0, "read --json ended %d: %s" % (status, err))
        document = json.loads(out)
        check(len(document["registers"]) == 12, "read --json shows %d registers" % len(document["registers"]))
        check(register(document, "ClampDelay")["value"] == 5, "ClampDelay is not the simulator's 5: " + out)
        font = register(document, "ValidationFont")
        check(font["id"] == "0x61" and font["value"] == 0x18 and font["shows"]["Validation"] == "OCR",
              "ValidationFont is not the simulator's OCR: %s" % font)
        linux_kv5300 = os.path.join(LINUX_BIN, "kv5300")
        if os.path.exists(linux_kv5300):
            linux = subprocess.run([linux_kv5300, "config", "--port", sim.path, "read", "--json"],
                                   capture_output=True, text=True, timeout=TIMEOUT)
            check(linux.stdout == out, "the Linux kv5300 reads otherwise:\n%s\nWindows:\n%s" % (linux.stdout, out))

        # The document back with ClampDelay changed, from a file named by its Windows path.
        register(document, "ClampDelay")["value"] = 12
        registers_file = os.path.join(work, "registers.json")
        with open(registers_file, "w") as f:
            json.dump(document, f)
        status, out, err = kv5300("config", "--port", sim.name + ":", "write", windows_path(registers_file))
        check(status == 0, "write ended %d: %s" % (status, err))
        check("wrote ClampDelay               0x4C = 0x0C\n" in out, "write did not say so: " + out)
        check(out.count("wrote ") == 12, "write wrote %d registers: %s" % (out.count("wrote "), out))
        with open(state) as f:
            registers = dict(tuple(int(field, 16) for field in line.split("=")) for line in f if "=" in line)
        check(registers.get(0x4C) == 0x0C, "the simulator's state holds ClampDelay %s" % registers.get(0x4C))
        status, out, err = kv5300("config", "--port", "\\\\.\\" + sim.name, "get", "0x4C")
        check(status == 0 and out == "0C\n", "get 0x4C after the write: %d %r %s" % (status, out, err))
    finally:
        sim.stop()


def case_config_apply(work):
    """apply brings two printers at once to one file, one process per port; a locked one is reported,
    and a second apply writes nothing."""
    sims = [Simulator("kv5300_printer_sim", [], FIRST_PORT["config_apply"]),
            Simulator("kv5300_printer_sim", ["--locked"], FIRST_PORT["config_apply"] + 1)]
    try:
        status, out, err = kv5300("config", "--port", sims[0].name, "read", "--json")
        check(status == 0, "read --json ended %d: %s" % (status, err))
        document = json.loads(out)
        register(document, "ClampDelay")["value"] = 12
        settings = os.path.join(work, "settings.json")
        with open(settings, "w") as f:
            json.dump(document, f)
        status, out, err = kv5300("config", "--port", sims[0].name, "diff", windows_path(settings))
        check(status == 1 and "ClampDelay" in out, "diff ended %d: %s%s" % (status, out, err))

        ports = ["--port", sims[0].name, "--port", sims[1].name]
        status, out, err = kv5300("config", *ports, "apply", windows_path(settings), "--progress", "json")
        check(status == 1, "apply to a locked printer ended %d: %s%s" % (status, out, err))
        lines = json_lines(out)
        for sim, final, matches in ((sims[0], "done", True), (sims[1], "failure", False)):
            own = [o for o in lines if o.get("port") == sim.name]
            check(own and own[0]["event"] == "start", "%s's lines do not start with start: %s" % (sim.name, out))
            check(own[-1]["event"] == final and own[-1]["matches"] == matches,
                  "%s's run did not end with %s: %s" % (sim.name, final, out))
        check([o["name"] for o in lines if o.get("port") == sims[0].name and o["event"] == "write"] == ["ClampDelay"],
              "apply wrote more than ClampDelay: " + out)

        status, out, err = kv5300("config", "--port", sims[0].name, "apply", windows_path(settings))
        check(status == 0 and "holds the file; nothing was written" in out,
              "a second apply ended %d: %s%s" % (status, out, err))
        status, out, err = kv5300("config", "--port", sims[0].name, "get", "0x4C")
        check(status == 0 and out == "0C\n", "get 0x4C after apply: %d %r %s" % (status, out, err))
    finally:
        for sim in sims:
            sim.stop()


def flash_sim(work, com, extra=()):
    flash_file = os.path.join(work, "flash%d.bin" % com)
    return Simulator("kv5300_target_sim", ["--model", "1023", "--flash", flash_file] + list(extra), com), flash_file


def case_flash(work):
    """flash leaves the firmware in the simulator's flash."""
    firmware = os.path.join(EXAMPLES, "firmware.hex")
    sim, flash_file = flash_sim(work, FIRST_PORT["flash"])
    try:
        status, out, err = kv5300("flash", "--port", sim.name, "--firmware", windows_path(firmware))
        check(status == 0, "flash ended %d: %s%s" % (status, out, err))
        check(out.count("Programming Complete") == 1, "the result is not shown once: " + out)
        check("programming address:" in out and "verifying address:" in out, "no progress lines: " + out)
    finally:
        sim.stop()
    check_flash_holds(flash_file, firmware)
    # A port that cannot be opened is named as it was given, not as the COM number it was reached by.
    unused = "COM%d" % (FIRST_PORT["flash"] + 1)
    status, out, err = kv5300("flash", "--port", unused, "--firmware", windows_path(firmware))
    check(status == 1 and unused in err and "COM1:" not in err, "the port is not named as given: %s%s" % (out, err))


def case_flash_json(work):
    """--progress json: one object per line, start first, one done last, phases in order; a relative
    path is taken in the working folder."""
    headers = os.path.join(EXAMPLES, "headers.hex")
    sim, flash_file = flash_sim(work, FIRST_PORT["flash_json"])
    try:
        status, out, err = kv5300("flash", "--port", sim.name + ":", "--progress", "json", "--verify", "compare",
                                  "--headers", "..\\firmware\\.\\headers.hex", cwd=EXAMPLES)
        check(status == 0, "flash ended %d: %s%s" % (status, out, err))
    finally:
        sim.stop()
    lines = json_lines(out)
    events = [line["event"] for line in lines]
    check(events[0] == "start" and events[-1] == "done", "events: %s" % events)
    check(events.count("start") == 1 and events.count("done") == 1 and "failure" not in events, "events: %s" % events)
    check(lines[0]["port"] == sim.name + ":", "start names port %r" % lines[0]["port"])
    check(lines[0]["files"] == [{"file": "headers", "path": windows_path(headers)}], "start names %s" % lines[0]["files"])
    phases = [line["phase"] for line in lines if line["event"] == "phase"]
    check(phases == ["erasing", "programming", "verifying"], "phases: %s" % phases)
    check_flash_holds(flash_file, headers)


def case_gang(work):
    """Two ports at once, to their end; then two slow ones that Ctrl-C (SIGINT, which wine hands to the
    console's handlers) cancels, each through its cancel event."""
    headers = os.path.join(EXAMPLES, "headers.hex")
    fast = [flash_sim(work, FIRST_PORT["gang"] + i) for i in range(2)]
    try:
        status, out, err = kv5300("flash", "--port", fast[0][0].name, "--port", fast[1][0].name, "--headers",
                                  windows_path(headers))
        check(status == 0, "the gang ended %d: %s%s" % (status, out, err))
        for sim, _ in fast:
            check(any(row.startswith(sim.name + " ") and "Programming Complete" in row for row in out.split("\n")),
                  "no result row for %s: %s" % (sim.name, out))
    finally:
        for sim, _ in fast:
            sim.stop()
    for _, flash_file in fast:
        check_flash_holds(flash_file, headers)

    firmware = os.path.join(EXAMPLES, "firmware.hex")
    sims = [flash_sim(work, FIRST_PORT["gang"] + i, ["--baud", "9600"])[0] for i in range(2)]
    try:
        run = subprocess.Popen([WINE, EXE, "flash", "--port", sims[0].name, "--port", sims[1].name, "--baud", "9600",
                                "--progress", "json", "--firmware", windows_path(firmware)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines, programming = [], set()
        # Both runs are under way: each has reported progress past its start.
        while len(programming) < 2:
            line = run.stdout.readline()
            if not line:
                fail("the gang ended before both ports were programming: " + run.stderr.read())
            lines.append(json.loads(line))
            if lines[-1]["event"] == "progress" and lines[-1]["phase"] == "programming":
                programming.add(lines[-1]["port"])
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=TIMEOUT)
        lines += json_lines(out)
        check(run.returncode == 1, "the cancelled gang ended %d: %s\n%s" % (run.returncode, err, out))
        for sim in sims:
            own = [line for line in lines if line["port"] == sim.name]
            results = [line for line in own if line["event"] in ("done", "failure")]
            check(len(results) == 1 and own[-1] is results[0], "%s: %s" % (sim.name, own))
            check(results[0]["event"] == "failure" and results[0]["text"].startswith("Cancelled ("),
                  "%s ended %s" % (sim.name, results[0]))
    finally:
        for sim in sims:
            sim.stop()


def case_unicode(work):
    """Names beyond ASCII and beyond the ANSI code page, on the command line and in the output: a logo
    file converted into LOGO.HEX beside it, a HEX file in a folder "Prüfung" programmed through a gang
    (whose children take the path on their own command lines), a missing one named in the message."""
    folder = os.path.join(work, "Prüfung")
    os.mkdir(folder)
    logo = os.path.join(folder, "Logo Ü ñ 日本.PRN")
    shutil.copy(os.path.join(EXAMPLES, "..", "logos", "STAMP.PRN"), logo)
    status, out, err = kv5300("logo", "convert", windows_path(logo))
    check(status == 0, "logo convert ended %d: %s%s" % (status, out, err))
    check(out == windows_path(os.path.join(folder, "LOGO.HEX")) + "\n", "logo convert printed %r" % out)
    check(os.path.getsize(os.path.join(folder, "LOGO.HEX")) > 0, "no LOGO.HEX beside the logo")

    headers = os.path.join(folder, "Kopf 日本.hex")
    shutil.copy(os.path.join(EXAMPLES, "headers.hex"), headers)
    sims = [flash_sim(work, FIRST_PORT["unicode"] + i) for i in range(2)]
    try:
        status, out, err = kv5300("flash", "--port", sims[0][0].name, "--port", sims[1][0].name, "--progress", "json",
                                  "--headers", windows_path(headers))
        check(status == 0, "the gang ended %d: %s%s" % (status, out, err))
    finally:
        for sim, _ in sims:
            sim.stop()
    lines = json_lines(out)
    for sim, flash_file in sims:
        own = [line for line in lines if line["port"] == sim.name]
        check(own[0]["event"] == "start" and own[-1]["event"] == "done", "%s: %s" % (sim.name, own))
        check(own[0]["files"] == [{"file": "headers", "path": windows_path(headers)}], "start names %s" % own[0]["files"])
        check_flash_holds(flash_file, headers)

    missing = os.path.join(folder, "fehlt 日本.hex")
    status, out, err = kv5300("flash", "--port", "COM%d" % FIRST_PORT["unicode"], "--firmware", windows_path(missing))
    check(status != 0 and windows_path(missing) in out + err, "a missing file is not named: %d %s%s" % (status, out, err))


def record_line(unit, start, port, result, stage, seconds):
    return json.dumps({"kind": "flash", "id": "id-%d-%s" % (unit, port), "run": "run-1", "unit": unit,
                       "start": start, "end": start, "seconds": seconds, "station": "line3", "operator": None,
                       "lot": "Lös 7", "port": port, "tool_version": "1.0.0",
                       "job": {"path": "C:\\Jobs\\line.json", "sha256": "e" * 64}, "model": "KV5310",
                       "part_id": 196387, "bootloader_version": "2.11", "files": [], "baud": 115200,
                       "verify": "compare", "result": result, "stage": stage, "status": 1,
                       "text": "Erase Failed, \"sector 3\"" if stage else "Programming Complete", "detail": "",
                       "bytes_sent": 4096}, ensure_ascii=False, separators=(",", ":"))


def case_records(work):
    """A job made and checked with Windows paths, a changed file named; a journal (with a CR LF end and
    a torn line) listed and summed up exactly as the Linux kv5300 does; the default journal in
    %LOCALAPPDATA%\\kv5300."""
    folder = os.path.join(work, "Prüfung")
    os.mkdir(folder)
    firmware = os.path.join(folder, "Firmware 日本.hex")
    shutil.copy(os.path.join(EXAMPLES, "firmware.hex"), firmware)
    status, out, err = kv5300("job", "create", "--baud", "115200", "--verify", "compare", "--firmware",
                              windows_path(firmware))
    check(status == 0, "job create ended %d: %s%s" % (status, out, err))
    job = json.loads(out)
    with open(firmware, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    check(job["files"] == [{"label": "firmware", "path": windows_path(firmware), "size": os.path.getsize(firmware),
                            "sha256": digest}], "the job pins %s" % job["files"])
    job_file = os.path.join(folder, "line.json")
    with open(job_file, "w", encoding="utf-8", newline="") as f:
        f.write(out)
    status, out, err = kv5300("job", "check", windows_path(job_file))
    check(status == 0, "job check ended %d: %s%s" % (status, out, err))
    with open(firmware, "ab") as f:
        f.write(b":00000001FF\r\n")
    status, out, err = kv5300("job", "check", windows_path(job_file))
    check(status == 1 and windows_path(firmware) in err, "a changed file is not named: %d %s%s" % (status, out, err))

    journal = os.path.join(folder, "records.jsonl")
    with open(journal, "w", encoding="utf-8", newline="") as f:
        f.write(record_line(1, "2027-01-02T08:00:00.000Z", "COM3", "passed", None, 10.0) + "\n")
        f.write(record_line(1, "2027-01-02T08:01:00.000Z", "COM4", "failed", "erase", 2.0) + "\r\n")
        f.write(record_line(1, "2027-01-02T08:02:00.000Z", "COM4", "passed", None, 12.0) + "\n")
        f.write('{"kind":"flash","id":"cut')
    for command in (["list"], ["list", "--csv"], ["list", "--json", "--port", "COM4"], ["summary"]):
        status, out, err = kv5300("records", *command, "--records", windows_path(journal))
        linux = subprocess.run([os.path.join(LINUX_BIN, "kv5300"), "records", *command, "--records", journal],
                               capture_output=True, encoding="utf-8", timeout=TIMEOUT)
        check(status == 0 and linux.returncode == 0, "records %s ended %d: %s" % (command, status, err))
        check(out == linux.stdout, "records %s differs from Linux:\n%s\n%s" % (command, out, linux.stdout))
        check(windows_path(journal) + ":4: not a whole record" in err, "no warning of the torn line: %s" % err)

    # Wine sets %LOCALAPPDATA% from its user profile for every program.
    local = subprocess.run([WINE, "cmd", "/c", "echo", "%LOCALAPPDATA%"], capture_output=True, encoding="utf-8",
                           timeout=TIMEOUT).stdout.strip()
    status, out, err = kv5300("records", "summary")
    check(status == 1 and "cannot read the record journal " + local + "\\kv5300\\records.jsonl" in err,
          "the default journal is not in %%LOCALAPPDATA%% (%s): %s" % (local, err))


def postgres_binaries():
    """The folder of PostgreSQL's initdb and pg_ctl, or None."""
    root = "/usr/lib/postgresql"
    for version in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        bin_dir = os.path.join(root, version, "bin")
        if os.access(os.path.join(bin_dir, "initdb"), os.X_OK) and os.access(os.path.join(bin_dir, "pg_ctl"), os.X_OK):
            return bin_dir
    return None


def case_records_db(work):
    """kv5300.exe reaches a PostgreSQL server through wine's odbc32, which hands the wide-character
    calls to the host's unixODBC and driver: init-db twice, a Windows station's journal pushed beside a
    Linux station's, and list and summary --from the same as the Linux kv5300's."""
    bin_dir = postgres_binaries()
    if not bin_dir:
        print("skipped: PostgreSQL is not installed (/usr/lib/postgresql/*/bin)")
        sys.exit(SKIPPED)
    server = os.path.join(work, "pg")
    os.mkdir(server)
    run_as = []
    if os.geteuid() == 0:
        # initdb refuses root: the server is the user nobody's.
        import pwd
        nobody = pwd.getpwnam("nobody")
        os.chmod(work, 0o755)
        os.chown(server, nobody.pw_uid, nobody.pw_gid)
        run_as = ["runuser", "-u", "nobody", "--"]
    password = "wine;pa}ss"
    with open(os.path.join(server, "password"), "w") as f:
        f.write(password + "\n")
    os.chmod(os.path.join(server, "password"), 0o644)
    data = os.path.join(server, "data")
    subprocess.run(run_as + [os.path.join(bin_dir, "initdb"), "-D", data, "-U", "kv5300", "-A", "scram-sha-256",
                             "--pwfile=" + os.path.join(server, "password"), "--no-sync", "-E", "UTF8",
                             "--locale=C"], check=True, capture_output=True, timeout=TIMEOUT)
    subprocess.run(run_as + [os.path.join(bin_dir, "pg_ctl"), "-D", data, "-l", os.path.join(server, "log"), "-w",
                             "-o", "-k %s -c listen_addresses= -p 5432 -c fsync=off" % server, "start"],
                   check=True, capture_output=True, timeout=TIMEOUT)
    try:
        db = "Driver=PostgreSQL Unicode;Servername=%s;Port=5432;Database=postgres;UID=kv5300" % server
        os.environ["KV5300_DB_PASSWORD"] = password
        for _ in range(2):
            status, out, err = kv5300("records", "init-db", db)
            check(status == 0, "init-db under wine ended %d: %s%s" % (status, out, err))
            check(password not in out + err, "the password shows: %s%s" % (out, err))
        windows_journal = os.path.join(work, "windows.jsonl")
        linux_journal = os.path.join(work, "linux.jsonl")
        with open(windows_journal, "w", encoding="utf-8", newline="") as f:
            f.write(record_line(1, "2027-01-02T08:00:00.000Z", "COM3", "passed", None, 10.0) + "\r\n")
            f.write(record_line(1, "2027-01-02T08:01:00.000Z", "COM4", "failed", "erase", 2.0) + "\n")
            # The retry of the same unit: an attempt of its own, with an id of its own.
            retry = json.loads(record_line(1, "2027-01-02T08:02:00.000Z", "COM4", "passed", None, 12.0))
            retry["id"] += "-retry"
            f.write(json.dumps(retry, ensure_ascii=False, separators=(",", ":")) + "\n")
        with open(linux_journal, "w", encoding="utf-8", newline="") as f:
            f.write(record_line(2, "2027-01-02T09:00:00.000Z", "/dev/ttyUSB0", "passed", None, 11.0) + "\n")
        status, out, err = kv5300("records", "push", "--to", db, "--records", windows_path(windows_journal))
        check(status == 0 and out == "3 records delivered, 0 there already, 0 refused\n",
              "push under wine ended %d: %s%s" % (status, out, err))
        check(os.path.exists(windows_journal + ".delivered"), "no delivery state beside the journal")
        status, out, err = kv5300("records", "push", "--to", db, "--records", windows_path(windows_journal))
        check(status == 0 and out.startswith("0 records delivered"), "a second push sent again: %s%s" % (out, err))
        linux = subprocess.run([os.path.join(LINUX_BIN, "kv5300"), "records", "push", "--to", db, "--records",
                                linux_journal], capture_output=True, encoding="utf-8", timeout=TIMEOUT)
        check(linux.returncode == 0, "the Linux push ended %d: %s" % (linux.returncode, linux.stderr))
        for command in (["list", "--json"], ["list"], ["summary"], ["summary", "--port", "COM4"]):
            status, out, err = kv5300("records", *command, "--from", db)
            linux = subprocess.run([os.path.join(LINUX_BIN, "kv5300"), "records", *command, "--from", db],
                                   capture_output=True, encoding="utf-8", timeout=TIMEOUT)
            check(status == 0 and linux.returncode == 0, "records %s --from ended %d: %s" % (command, status, err))
            check(out == linux.stdout, "records %s --from differs from Linux:\n%s\n%s" % (command, out, linux.stdout))
        status, out, err = kv5300("records", "list", "--json", "--from", db)
        check(len(json_lines(out)) == 4, "the database does not hold both stations' four records: %s" % out)
    finally:
        subprocess.run(run_as + [os.path.join(bin_dir, "pg_ctl"), "-D", data, "-m", "fast", "-w", "stop"],
                       capture_output=True, timeout=TIMEOUT)


def case_station(work):
    """a station on two ports programs two units on each, records all four, and ends on Ctrl-C with a
    summary per port and in all."""
    firmware = os.path.join(EXAMPLES, "firmware.hex")
    journal = os.path.join(work, "records.jsonl")
    line = ["--stay-synchronised", "--units", "2", "--gap-ms", "1000", "--unplug-after-ms", "1000"]
    sims = [flash_sim(work, FIRST_PORT["station"] + i, line)[0] for i in range(2)]
    try:
        run = subprocess.Popen([WINE, EXE, "flash", "--station", "--port", sims[0].name, "--port", sims[1].name,
                                "--progress", "json", "--verify", "compare", "--records", windows_path(journal),
                                "--firmware", windows_path(firmware)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines, waiting_for_third = [], set()
        # Both units of each port done and gone: each port waits for its third.
        while len(waiting_for_third) < 2:
            text = run.stdout.readline()
            if not text:
                fail("the station ended before both ports had two units: " + run.stderr.read())
            lines.append(json.loads(text))
            if lines[-1]["event"] == "waiting" and lines[-1]["unit"] == 3:
                waiting_for_third.add(lines[-1]["port"])
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=TIMEOUT)
        lines += json_lines(out)
        check(run.returncode == 0, "the station ended %d: %s\n%s" % (run.returncode, err, out))
        with open(journal, encoding="utf-8") as f:
            records = [json.loads(text) for text in f if text.strip()]
        check(len(records) == 4 and all(r["result"] == "passed" for r in records), "the journal holds %s" % records)
        for sim in sims:
            results = [line for line in lines if line["port"] == sim.name and line["event"] == "result"]
            check([r["unit"] for r in results] == [1, 2], "%s: %s" % (sim.name, results))
            check({r["record"] for r in results} <= {r["id"] for r in records}, "%s: results not recorded" % sim.name)
        total = [line for line in lines if line["event"] == "summary" and line["port"] == "all"]
        check(len(total) == 1 and total[0]["passed"] == 4 and lines[-1] is total[0], "the summary: %s" % total)
    finally:
        for sim in sims:
            sim.stop()


def case_config_station(work):
    """a configuration station meets two printers one after another on one COM port: the first is
    brought to the file, the second (locked) fails; both are recorded, and Ctrl-C ends it."""
    com = FIRST_PORT["config_station"]
    sim = Simulator("kv5300_printer_sim", [], com)
    journal = os.path.join(work, "records.jsonl")
    run = None
    try:
        status, out, err = kv5300("config", "--port", sim.name, "read", "--json")
        check(status == 0, "read --json ended %d: %s" % (status, err))
        document = json.loads(out)
        register(document, "ClampDelay")["value"] = 12
        settings = os.path.join(work, "settings.json")
        with open(settings, "w") as f:
            json.dump(document, f)
        port = sim.name
        run = subprocess.Popen([WINE, EXE, "config", "--port", port, "apply", windows_path(settings), "--station",
                                "--progress", "json", "--records", windows_path(journal), "--operator", "ann"],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        lines = []

        def until(event, unit):
            while True:
                text = run.stdout.readline()
                if not text:
                    fail("the station ended before %s %d: %s" % (event, unit, run.stderr.read()))
                lines.append(json.loads(text))
                if lines[-1]["event"] == event and lines[-1]["port"] == port and lines[-1].get("unit") == unit:
                    return lines[-1]

        first = until("result", 1)
        sim.stop()  # taken away: COMn names nothing
        until("waiting", 2)
        sim = Simulator("kv5300_printer_sim", ["--locked"], com)
        second = until("result", 2)
        run.send_signal(signal.SIGINT)
        out, err = run.communicate(timeout=TIMEOUT)
        lines += json_lines(out)
        check(run.returncode == 0, "the station ended %d: %s\n%s" % (run.returncode, err, out))
        check(first["result"] == "passed" and second["result"] == "failed", "results: %s %s" % (first, second))
        with open(journal, encoding="utf-8") as f:
            records = [json.loads(text) for text in f if text.strip()]
        check([(r["kind"], r["unit"], r["result"]) for r in records] == [("config", 1, "passed"),
                                                                           ("config", 2, "failed")],
              "the journal holds %s" % records)
        check([r["registers"]["after"]["ClampDelay"] for r in records] == [12, 5], "after: %s" % records)
        check(records[0]["id"] == first["record"] and records[0]["port"] == port, "record: %s" % records[0])
        summary = [line for line in lines if line["event"] == "summary" and line["port"] == port]
        check(len(summary) == 1 and summary[0]["units"] == 2 and summary[0]["passed"] == 1, "summary: %s" % summary)
    finally:
        if run and run.poll() is None:
            run.kill()
        sim.stop()


def main():
    programs = (["kv5300_printer_sim"] if CASE.startswith("config") else
                ["kv5300"] if CASE.startswith("records") else ["kv5300_target_sim"])
    missing = [p for p in programs if not os.access(os.path.join(LINUX_BIN, p), os.X_OK)]
    if not LINUX_BIN or missing:
        print("skipped: the Linux build's %s not in %r (scripts/test-windows builds them)" % (missing, LINUX_BIN))
        sys.exit(SKIPPED)
    with tempfile.TemporaryDirectory() as work:
        globals()["case_" + CASE](work)
    print("passed")


if __name__ == "__main__":
    main()
