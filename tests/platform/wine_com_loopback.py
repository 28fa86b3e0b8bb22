#!/usr/bin/env python3
"""A COM port for wine: wine_com_loopback.py DOSDEVICE_LINK opens a pseudo-terminal, points the link
($WINEPREFIX/dosdevices/comN) at its slave, prints "ready" and echoes every byte the Windows side
writes until it is ended (SIGTERM), then removes the link."""
import os
import select
import signal
import sys
import tty

link = sys.argv[1]
master, slave = os.openpty()
tty.setraw(master)
tty.setraw(slave)  # the slave stays open too, so the master never reads EIO between clients
if os.path.lexists(link):
    os.remove(link)
os.symlink(os.ttyname(slave), link)
running = True


def stop(*_):
    global running
    running = False


signal.signal(signal.SIGTERM, stop)
signal.signal(signal.SIGINT, stop)
print("ready", flush=True)
try:
    while running:
        ready, _, _ = select.select([master], [], [], 0.2)
        if ready:
            try:
                data = os.read(master, 4096)
            except OSError:
                continue
            os.write(master, data)
finally:
    os.remove(link)
