#!/usr/bin/env python3
"""Grows every OpenCode export of a generated home to about SIZE_MB megabytes by repeating its
messages under fresh ids: a home whose OpenCode sessions export that much each, for the peak
memory of the export lanes. The listings are left as they are.
Usage: grow_opencode_exports.py HOME_FOLDER [SIZE_MB]"""
import copy
import json
import pathlib
import sys


def grown(document, target_bytes):
    messages = document.get("messages") or []
    if not messages:
        return document
    size = len(json.dumps(document))
    originals = copy.deepcopy(messages)
    round_number = 0
    while size < target_bytes:
        round_number += 1
        for message in originals:
            twin = copy.deepcopy(message)
            twin["info"]["id"] = f'{twin["info"].get("id", "m")}-r{round_number}'
            for part in twin.get("parts") or []:
                if "id" in part:
                    part["id"] = f'{part["id"]}-r{round_number}'
            messages.append(twin)
            size += len(json.dumps(twin)) + 1
            if size >= target_bytes:
                break
    return document


def main():
    home = pathlib.Path(sys.argv[1])
    target = int(float(sys.argv[2]) * 1024 * 1024) if len(sys.argv) > 2 else 16 * 1024 * 1024
    exports = sorted((home / ".local/share/opencode-exports/exports").glob("*.json"))
    for path in exports:
        document = json.loads(path.read_text())
        path.write_text(json.dumps(grown(document, target)))
    print(f"{len(exports)} exports grown to about {target / 1048576:.0f} MB each")


if __name__ == "__main__":
    main()
