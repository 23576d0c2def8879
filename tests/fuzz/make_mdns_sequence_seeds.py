#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_mdns_sequence: a few sequences of packets a real link
sees (browsing with known answers, a truncated query and its continuations, a peer that
announces and says goodbye, a peer claiming our name while we probe or later, a simple
resolver asking again and again). The input format is described in fuzz_mdns_sequence.cpp.
Run it from anywhere; it rewrites tests/fuzz/corpus/fuzz_mdns_sequence/."""
import os
import struct

A, PTR, TXT, SRV, ANY = 1, 12, 16, 33, 255
TYPE = ["_larkspire", "_tcp", "local"]
OURS = ["Fuzz"] + TYPE  # our instance, as the fuzz target registers it

# setup bits
SETTLED, SECOND_IF, SECOND_SERVICE, SECOND_BROWSE = 1, 2, 4, 8
# control bits
PEER_A, PEER_B, OWN, PEER_OTHER_LINK = 0, 1, 2, 3
LEGACY, UNICAST, PATCH = 4, 8, 16
PAUSE = {0: 0, 20: 1, 130: 2, 260: 3, 520: 4, 1100: 5, 15000: 6, 100000: 7}


def name(labels):
    out = b""
    for label in labels:
        raw = label.encode() if isinstance(label, str) else label
        out += bytes([len(raw)]) + raw
    return out + b"\0"


def question(labels, qtype, qu=False):
    return name(labels) + struct.pack(">HH", qtype, 1 | (0x8000 if qu else 0))


def record(labels, rtype, rdata, ttl=4500, flush=False):
    return name(labels) + struct.pack(">HHIH", rtype, 1 | (0x8000 if flush else 0), ttl, len(rdata)) + rdata


def ptr(owner, target, ttl=4500):
    return record(owner, PTR, name(target), ttl)


def srv(owner, port, host, ttl=120, flush=True):
    return record(owner, SRV, struct.pack(">HHH", 0, 0, port) + name(host), ttl, flush)


def txt(owner, strings, ttl=4500, flush=True):
    return record(owner, TXT, b"".join(bytes([len(s)]) + s for s in strings), ttl, flush)


def a(owner, ip, ttl=120, flush=True):
    return record(owner, A, bytes(int(x) for x in ip.split(".")), ttl, flush)


def message(flags=0, qid=0, questions=(), answers=(), authorities=(), additionals=()):
    head = struct.pack(">HHHHHH", qid, flags, len(questions), len(answers), len(authorities), len(additionals))
    return head + b"".join(questions) + b"".join(answers) + b"".join(authorities) + b"".join(additionals)


RESPONSE = 0x8400
TC = 0x0200


def packet(payload, sender=PEER_A, pause=0, extra=0):
    return bytes([sender | extra | PAUSE[pause] << 5]) + struct.pack(">H", len(payload)) + payload


def patch(back, *edits):
    """Our datagram `back` steps before the last, with (offset, bytes) edits; a negative
    offset counts from the end."""
    out = bytes([back])
    for offset, data in edits:
        raw = (0x8000 | -offset) if offset < 0 else offset
        out += struct.pack(">HB", raw, len(data)) + data
    return out


def peer_instance(label="Peer"):
    return [label] + TYPE


def announce(label="Peer", host="peer", ip="198.18.0.7", ttl_scale=1):
    inst = peer_instance(label)
    return message(RESPONSE, answers=[ptr(TYPE, inst, 4500 * ttl_scale)],
                   additionals=[srv(inst, 53317, [host, "local"], 120 * ttl_scale),
                                txt(inst, [b"id=p", b"displayName=" + label.encode()], 4500 * ttl_scale),
                                a([host, "local"], ip, 120 * ttl_scale)])


def seeds():
    out = {}
    # A peer browses, first knowing nothing, then listing our pointer as a known answer.
    out["browse-known-answer"] = bytes([SETTLED]) + packet(
        message(questions=[question(TYPE, PTR)]), pause=130) + packet(
        message(questions=[question(TYPE, PTR)], answers=[ptr(TYPE, OURS)]), pause=1100) + packet(
        message(questions=[question(TYPE, PTR, qu=True)]), pause=20) + packet(
        message(questions=[question(TYPE, PTR, qu=True)]), pause=20)
    # A truncated query continued in two packets within the merge window, then a
    # continuation after it closed.
    many = [ptr(TYPE, peer_instance("K%d" % i)) for i in range(20)]
    out["truncated-merge"] = bytes([SETTLED]) + packet(
        message(TC, questions=[question(TYPE, PTR), question(OURS, ANY)], answers=many[:10]), pause=1100) + packet(
        message(TC, answers=many[10:] + [ptr(TYPE, OURS)]), pause=130) + packet(
        message(0, answers=many[:5]), pause=130) + packet(
        message(0, answers=many[5:]), pause=520)
    # A peer announces, is resolved, refreshes, and leaves with a goodbye.
    out["peer-announce-goodbye"] = bytes([SETTLED | SECOND_BROWSE]) + packet(announce(), pause=1100) + packet(
        message(RESPONSE, answers=[srv(peer_instance(), 53317, ["peer", "local"]), a(["peer", "local"], "198.18.0.7")]),
        pause=100000) + packet(
        message(RESPONSE, answers=[ptr(TYPE, peer_instance(), 0)]), pause=1100)
    # Two peers, one moving address with the cache-flush bit, then records expiring.
    out["peers-flush-expire"] = bytes([SETTLED | SECOND_IF]) + packet(announce()) + packet(
        announce("Other", "other", "198.18.0.23"), sender=PEER_B, pause=20) + packet(
        message(RESPONSE, answers=[a(["peer", "local"], "198.18.0.9")]), pause=1100) + packet(
        announce("Far", "far", "198.19.0.7"), sender=PEER_OTHER_LINK, pause=260) + packet(
        b"", pause=100000) + packet(b"", pause=100000)
    # Someone answers with our instance name while we still probe: we take another name.
    out["conflict-while-probing"] = bytes([0]) + packet(
        message(RESPONSE, answers=[srv(OURS, 9, ["intruder", "local"]), txt(OURS, [b"x"])]), pause=130) + packet(
        b"", pause=1100)
    # A simultaneous probe for our name with greater data: we back off and probe again.
    out["probe-tie-break"] = bytes([0]) + packet(
        message(questions=[question(OURS, ANY)], authorities=[srv(OURS, 65000, ["zz", "local"], flush=False)]),
        pause=260) + packet(b"", pause=1100)
    # After we are announced, a spoofed response claims our name (SRV and TXT in one
    # packet); then our own probe comes back as another host's answer with its own
    # address for our host name.
    out["spoofed-claim"] = bytes([SETTLED]) + packet(
        message(RESPONSE, answers=[srv(OURS, 9, ["intruder", "local"]), txt(OURS, [b"x"])]), pause=130) + packet(
        patch(0, (2, b"\x84\x00"), (-4, bytes([198, 18, 0, 7]))), extra=PATCH, pause=260) + packet(
        b"", pause=15000)
    # Our first probe comes back as another host's answer with its own address for our
    # host name: we take a new host name.
    out["host-conflict"] = bytes([0]) + packet(
        patch(0, (2, b"\x84\x00"), (-4, bytes([198, 18, 0, 7]))), extra=PATCH, pause=260) + packet(
        b"", pause=1100)
    # A peer answers a question before we do, with our own pointer: ours is not sent.
    out["answer-suppressed"] = bytes([SETTLED]) + packet(
        message(questions=[question(TYPE, PTR)]), pause=1100) + packet(
        message(RESPONSE, answers=[ptr(TYPE, OURS)]), sender=PEER_B, pause=20) + packet(b"", pause=1100)
    # A truncated query with more distinct questions than one window keeps (names
    # compressed to the first question's).
    questions = [question(TYPE, PTR)] + [b"\xc0\x0c" + struct.pack(">HH", t, 1) for t in range(2, 140)]
    out["many-questions"] = bytes([SETTLED]) + packet(message(TC, questions=questions), pause=1100) + packet(
        message(0, answers=[ptr(TYPE, OURS)]), pause=130) + packet(b"", pause=1100)
    # A simple resolver (another port, unicast) asks again and again.
    legacy = message(qid=0x1234, questions=[question(TYPE, PTR), question(OURS, SRV)])
    out["legacy-repeat"] = bytes([SETTLED | SECOND_SERVICE]) + b"".join(
        packet(legacy, extra=LEGACY | UNICAST, pause=p) for p in (0, 20, 20, 1100, 20))
    return out


def main():
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "fuzz_mdns_sequence")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for key, data in seeds().items():
        with open(os.path.join(folder, key), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
