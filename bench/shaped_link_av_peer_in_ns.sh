#!/bin/sh
# The shaped-link benchmark's Chromium page, run in the network namespace named by SHAPED_NS.
exec ip netns exec "$SHAPED_NS" /usr/bin/python3 "$(dirname "$0")/shaped_link_av_peer.py"
