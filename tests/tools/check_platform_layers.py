#!/usr/bin/env python3
"""Checks that the includes between the folders of platform/ point one way.

Usage: check_platform_layers.py SOURCE_DIR. Prints each include that goes against the table below,
each source file directly in platform/ and each folder the table does not know; exits 1 if any.
"""
import os
import re
import sys

# The folders each folder may include, besides itself.
ALLOWED = {
    "base": set(),
    "io": {"base"},
    "graphics": {"base", "io"},
    "formats": {"base", "io", "graphics"},
    "registry": {"base", "io"},
    "ui": {"base", "io", "graphics"},
    "services": {"base"},
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"platform/([^/"]+)/[^"]+"', re.M)


def main(root):
    platform = os.path.join(root, "platform")
    faults = []
    for entry in sorted(os.listdir(platform)):
        path = os.path.join(platform, entry)
        if os.path.isdir(path):
            if entry not in ALLOWED:
                faults.append(f"platform/{entry}/: a folder with no place in the table")
            continue
        if entry.endswith((".cpp", ".h")):
            faults.append(f"platform/{entry}: not in a folder")
    for folder in sorted(ALLOWED):
        top = os.path.join(platform, folder)
        for dirpath, _, files in os.walk(top):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(dirpath, name)
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                for used in INCLUDE.findall(text):
                    if used != folder and used not in ALLOWED[folder]:
                        faults.append(f"{os.path.relpath(path, root)}: includes platform/{used}/")
                if re.search(r'#\s*include\s+"(app|core|gif)/', text):
                    faults.append(f"{os.path.relpath(path, root)}: includes a layer above platform/")
    for fault in faults:
        print(fault)
    print(f"platform layers: {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
