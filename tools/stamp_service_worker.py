#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Writes the page's service worker into a built page: every file of the folder with its SHA-256,
and a version made from them, so that a changed file makes a new service worker.

Usage: stamp_service_worker.py SW_TEMPLATE PAGE_FOLDER  (writes PAGE_FOLDER/sw.js)"""

import hashlib
import json
import os
import re
import sys

SERVICE_WORKER = 'sw.js'


def page_files(folder):
    """Each file of the page but the service worker itself and the precompressed copies a host may
    send in a file's place, with its SHA-256, by name."""
    files = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name != SERVICE_WORKER and not name.endswith(('.gz', '.br')) and os.path.isfile(path):
            with open(path, 'rb') as file:
                files[name] = hashlib.sha256(file.read()).hexdigest()
    return files


def stamp(template, folder):
    files = page_files(folder)
    version = hashlib.sha256(json.dumps(files, sort_keys=True).encode()).hexdigest()[:16]
    text = open(template, encoding='utf-8').read()
    for name, value in (('FILES', json.dumps(files, indent=4)), ('VERSION', json.dumps(version))):
        text, found = re.subn(rf'^const {name} = .*?;(?= //)', lambda _: f'const {name} = {value};', text,
                              count=1, flags=re.M)
        if not found:
            raise SystemExit(f'stamp_service_worker: no "const {name} = …; //" line in {template}')
    with open(os.path.join(folder, SERVICE_WORKER), 'w', encoding='utf-8') as out:
        out.write(text)
    return version


if __name__ == '__main__':
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    print(stamp(sys.argv[1], sys.argv[2]))
