#!/bin/sh
# chromium_peer.py inside a new network namespace that has only lo (for programs outside ctest's).
exec unshare -n sh -c 'ip link set lo up; exec /usr/bin/python3 "$0"' "$(dirname "$0")/chromium_peer.py"
