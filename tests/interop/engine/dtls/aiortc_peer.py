"""The remote end for the aiortc interop tests: aiortc's transport objects driven over stdin/stdout.

Prints one JSON line with its ICE parameters, candidate and certificate fingerprint, reads one JSON
line with ours, connects ICE, DTLS and SCTP, then runs the data-channel script named by "mode" and
prints events as JSON lines ({"event": ...}). In "srtp" mode it exchanges an audio stream instead.
"""
import asyncio
import json
import sys

import aioice.ice

# Inside the test's network namespace loopback is the only interface; let ICE use it.
aioice.ice.get_host_addresses = lambda use_ipv4, use_ipv6: ["127.0.0.1"]

from aiortc import (RTCCertificate, RTCRtpCodecParameters, RTCRtpReceiver, RTCRtpSender, RTCDataChannel, RTCDataChannelParameters, RTCDtlsFingerprint,
                    RTCDtlsParameters, RTCDtlsTransport, RTCIceCandidate, RTCIceGatherer,
                    RTCIceParameters, RTCIceTransport, RTCSctpCapabilities, RTCSctpTransport)
from aiortc.mediastreams import AudioStreamTrack
from aiortc.rtcrtpreceiver import RemoteStreamTrack
from aiortc.rtcrtpparameters import RTCRtpDecodingParameters, RTCRtpReceiveParameters, RTCRtpSendParameters


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


async def read_line():
    loop = asyncio.get_running_loop()
    return await loop.run_in_executor(None, sys.stdin.readline)


async def run_srtp(dtls, remote):
    # Receive the engine's stream (SSRC and PT from the test) and send one of our own back.
    opus = RTCRtpCodecParameters(mimeType="audio/opus", clockRate=48000, channels=2, payloadType=111)
    receiver = RTCRtpReceiver("audio", dtls)
    # Outside a peer connection the receiver needs the track a transceiver would give it.
    receiver._track = RemoteStreamTrack(kind="audio")
    await receiver.receive(RTCRtpReceiveParameters(
        codecs=[opus], encodings=[RTCRtpDecodingParameters(ssrc=remote["ssrc"], payloadType=111)]))
    sender = RTCRtpSender(AudioStreamTrack(), dtls)
    await sender.send(RTCRtpSendParameters(codecs=[opus]))
    for _ in range(100):
        await asyncio.sleep(0.1)
        received = 0
        for s in (await receiver.getStats()).values():
            if s.type == "inbound-rtp":
                received = s.packetsReceived
        emit({"event": "rtp-stats", "received": received})
    await sender.stop()
    await receiver.stop()


async def main():
    gatherer = RTCIceGatherer()
    await gatherer.gather()
    ice = RTCIceTransport(gatherer)
    cert = RTCCertificate.generateCertificate()
    dtls = RTCDtlsTransport(ice, [cert])
    local = gatherer.getLocalParameters()
    cand = gatherer.getLocalCandidates()[0]
    fp = cert.getFingerprints()[0]
    emit({"ufrag": local.usernameFragment, "pwd": local.password, "ip": cand.ip, "port": cand.port,
          "priority": cand.priority, "fingerprint": fp.algorithm + " " + fp.value})

    remote = json.loads(await read_line())
    gatherer._connection.ice_controlling = remote["aiortc_controlling"]
    # Our checks must not arrive before the role is set, or the two agents resolve a role conflict.
    emit({"event": "ready"})
    await ice.addRemoteCandidate(RTCIceCandidate(
        component=1, foundation="1", ip=remote["ip"], port=remote["port"], priority=remote["priority"],
        protocol="udp", type="host"))
    await ice.addRemoteCandidate(None)
    algorithm, value = remote["fingerprint"].split(" ", 1)
    params = RTCDtlsParameters(fingerprints=[RTCDtlsFingerprint(algorithm, value)], role="auto")
    try:
        await ice.start(RTCIceParameters(usernameFragment=remote["ufrag"], password=remote["pwd"]))
        emit({"event": "ice", "state": ice.state, "role": ice.role})
        await dtls.start(params)
    except Exception as e:  # a failed handshake is a result, not a crash
        emit({"event": "dtls", "state": "failed", "error": str(e), "role": getattr(dtls, "_role", "")})
        await asyncio.sleep(0.5)
        return
    emit({"event": "dtls", "state": dtls.state, "role": getattr(dtls, "_role", "")})

    if remote.get("mode") == "srtp":
        await run_srtp(dtls, remote)
        await dtls.stop()
        await ice.stop()
        return

    sctp = RTCSctpTransport(dtls)
    done = asyncio.Event()

    def attach(channel):
        @channel.on("close")
        def on_close():
            emit({"event": "close", "label": channel.label})

        @channel.on("message")
        def on_message(message):
            kind = "binary" if isinstance(message, (bytes, bytearray)) else "text"
            emit({"event": "message", "label": channel.label, "kind": kind, "size": len(message),
                  "ordered": channel.ordered, "maxRetransmits": channel.maxRetransmits})
            if kind == "text" and message == "bye":
                done.set()
                return
            # Echo, so that the test sees our side receive both kinds too.
            channel.send(message if kind == "binary" else "echo:" + message)

    @sctp.on("datachannel")
    def on_datachannel(channel):
        emit({"event": "datachannel", "label": channel.label, "id": channel.id, "ordered": channel.ordered,
              "maxRetransmits": channel.maxRetransmits, "protocol": channel.protocol})
        attach(channel)

    await sctp.start(RTCSctpCapabilities(maxMessageSize=262144), 5000)
    if remote.get("aiortc_opens"):
        channel = RTCDataChannel(sctp, RTCDataChannelParameters(label="from-aiortc", ordered=False,
                                                                 maxRetransmits=2, protocol="p1"))
        attach(channel)

        @channel.on("open")
        def on_open():
            emit({"event": "open", "label": channel.label, "id": channel.id})
            channel.send("hello from aiortc")
            channel.send(b"\x00\x01\x02binary")

    try:
        await asyncio.wait_for(done.wait(), 30)
    except asyncio.TimeoutError:
        emit({"event": "timeout"})
    emit({"event": "end"})
    await sctp.stop()
    await dtls.stop()
    await ice.stop()


asyncio.run(main())
