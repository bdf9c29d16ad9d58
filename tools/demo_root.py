#!/usr/bin/env python3
"""Writes the demo device root for tools/run-demo.sh.

Usage: demo_root.py ROOT NAI RELAY_PORT VRAX_PORT PUSH_PORT PROXY_URI BIN TOP

A PUSH_PORT of 0 has tessel bind one the system picks (run/push.port). A
port given as @FILE is the one a starting peer prints to FILE as its first
line, "PORT n", waited for (30 s at most).

device.conf, the ClientConfig section of the registry (the servers and the
proxy of this run; the rest of the registry is kept), its HardKey section and
UIConfig's media filter, contacts, the call
log, a few pictures in My Pictures, the service's scenario configuration
(vxlcfg.xml, as the demo service hands it over at registration), the
program links in \\windows and the start screen's shortcuts.
"""
import os
import struct
import sys
import time
import zlib

CLIENT_CONFIG = "Software\\Halvard\\Tessel\\ClientConfig"
UI_CONFIG = "Software\\Halvard\\Tessel\\UIConfig"
# The pictures and videos the phone offers to send.
MEDIA_FILTER = "*.jpg;*.jpeg;*.gif;*.png;*.bmp;*.3gp;*.mp4"
HARD_KEY = "Software\\Halvard\\Tessel\\HardKey"
# The keys a phone install routes the screens' hard-key actions to: each
# value is named by the action's code (101 Back, 102 Exit) and holds a
# virtual key, the Back key (Escape, 0x1B) and the end-call key (F4, 0x73).
HARD_KEYS = (("101", 0x1B), ("102", 0x73))


# A field of a scenario: its layout (type, limits, label), a left soft key
# (label, action) when it has one, and Send on the right when it sends.
def field(fid, kind, label, extra="", outgoing=True, edit=False, left=None):
    keys = ""
    if left:
        keys += '<lsk><label><t>%s</t></label><action><t>%s</t></action></lsk>' % left
    if outgoing:
        keys += '<rsk><label><t>Send</t><f>Send</f></label><action><t>send</t><f>disperr</f></action></rsk>'
    return ('      <field fid="%s"%s><layout type="%s" vis="Y"%s%s><label>%s</label>%s</layout></field>\n'
            % (fid, ' outgoing="Y"' if outgoing else "", kind, ' edit="Y"' if edit else "", extra, label, keys))


def title(text):
    return field("title", "title", text, outgoing=False)


def recipients():
    return field("to", "addrList", "To:", ' min="1" max="10"', edit=True, left=("Change", "change"))


def pictures(least, most):
    return field("pics", "images", "Pictures", ' min="%d" max="%d"' % (least, most), left=("Change", "change"))


def subject(label="Subject"):
    return field("subj", "subj", label, ' min="0" max="40"', edit=True)


def text(label="Message"):
    return field("msg", "shortMsg", label, ' min="0" max="1000"', edit=True)


def voice_memo():
    return field("voice", "audioAnn", "Voice memo", ' min="0" max="1"', edit=True)


def album():
    return field("album", "albums", "Album", ' min="1" max="1"', left=("Change", "change"))


def scenario(sid, cookie, error, fields):
    return ('    <scenario id="%s" cookie="%s" initFocus="1">\n      <err>%s</err>\n%s    </scenario>\n'
            % (sid, cookie, error, "".join(fields)))


def scenario_config(service):
    """The demo service's scenario configuration: the scenarios the shipped
    program names (sending to contacts with pictures, a subject, a text and
    a voice memo; a text alone; an album to share; prints by mail) and the
    destinations Post to Service offers. service is the demo server's
    address, where its menu links lead."""
    return ('<?xml version="1.0" encoding="UTF-8"?>\n'
            '<!-- The demo service\'s scenario configuration (tools/demo_root.py). -->\n'
            '<vxlcfg>\n'
            '  <config rel="1.0" lang="en-US">\n'
            '    <menuUrls>\n'
            '      <url href="%s/help">Help</url>\n'
            '      <url href="%s/account">My account</url>\n'
            '    </menuUrls>\n'
            '    <attributes>\n'
            '      <attr name="MAX_PHOTO_UPLOAD_SIZE">307200</attr>\n'
            '      <attr name="MAX_VIDEO_UPLOAD_SIZE">1048576</attr>\n'
            '      <attr name="MAX_AUDIO_UPLOAD_SIZE">204800</attr>\n'
            '    </attributes>\n'
            '  </config>\n'
            '  <destList>\n'
            '    <dest id="__vxl_sendto_recipients" lev="0"><name>Send to contacts</name></dest>\n'
            '    <dest id="gallery" lev="0"><name>Gallery</name></dest>\n'
            '    <dest id="blog" lev="0"><name>My blog</name><descr>Post to my blog</descr></dest>\n'
            '    <cat id="prints" lev="0"><name>Prints</name><descr>Order prints</descr></cat>\n'
            '    <dest id="__vxl_print_by_mail" lev="1"><name>Prints by mail</name></dest>\n'
            '    <cat id="__vxl_prints_at_retail" lev="1"><name>Prints at a store</name></cat>\n'
            '    <dest id="photo_store" lev="2"><name>Photo store</name><descr>Pick up in an hour</descr></dest>\n'
            '  </destList>\n'
            '  <scenarios>\n' % (service, service)
            + scenario("__vxl_sendto_recipients", "ck-send", "Add a recipient first.",
                       [title("Send To Contacts"), recipients(), pictures(0, 3), subject(), text(), voice_memo()])
            + scenario("__vxl_text_sendto_recipients", "ck-text", "Add a recipient first.",
                       [title("Text Only"), recipients(), subject(), text()])
            + scenario("__vxl_album_sendto_recipients", "ck-album", "Add a recipient first.",
                       [title("Share Album"), recipients(), album(), text()])
            + scenario("__vxl_print_by_mail", "ck-prints", "Pick a picture first.",
                       [title("Prints By Mail"), pictures(1, 10), subject("Name"), text("Address")])
            + scenario("gallery", "ck-gallery", "Pick something.",
                       [title("Gallery"),
                        field("media", "images,videos", "Media", ' min="0,0" max="2,1"', left=("Change", "change")),
                        field("caption", "subj", "Caption", ' max="30"', edit=True)])
            + scenario("blog", "ck-blog", "Pick a picture first.",
                       [title("My Blog"), pictures(1, 1), subject("Title"), text()])
            + scenario("photo_store", "ck-store", "Pick a picture first.",
                       [title("Photo Store"), pictures(1, 10), subject("Name")])
            + '  </scenarios>\n</vxlcfg>\n')


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(text)


def png(width, height, rgb):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\0" + bytes(rgb) * width for _ in range(height))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def escape(text):
    return "".join("%%%02X" % ord(c) if c in "%\t\n\r" else c for c in text)


def registry(root, values, media_filter):
    """Replaces the ClientConfig and HardKey sections of the current user's
    hive and sets UIConfig's MediaFilter, which the phone's install sets:
    without it the shell's Send and Post entries are grayed for every
    picture."""
    path = os.path.join(root, "registry", "HKEY_CURRENT_USER.reg")
    lines = open(path).read().split("\n") if os.path.exists(path) else ["# Tessel device registry"]
    kept, section = [], ""
    for line in lines:
        if line.startswith("["):
            section = line[1:-1].lower()
        if section in (CLIENT_CONFIG.lower(), HARD_KEY.lower()) or (
                section == UI_CONFIG.lower() and line.startswith("MediaFilter\t")):
            continue
        if line:
            kept.append(line)
    for key in ("Software", "Software\\Halvard", "Software\\Halvard\\Tessel"):
        if "[%s]" % key not in kept:
            kept.append("[%s]" % key)
    if "[%s]" % UI_CONFIG not in kept:
        kept.append("[%s]" % UI_CONFIG)
    kept.insert(kept.index("[%s]" % UI_CONFIG) + 1, "MediaFilter\ttext\t%s" % escape(media_filter))
    kept.append("[%s]" % HARD_KEY)
    kept.extend("%s\tdword\t%d" % key for key in HARD_KEYS)
    kept.append("[%s]" % CLIENT_CONFIG)
    for name, value in values:
        kept.append("%s\ttext\t%s" % (name, escape(value)))
    write(path, "\n".join(kept) + "\n")


def link(target, path):
    """The link, also to a program that is still being built."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if os.path.lexists(path):
        os.remove(path)
    os.symlink(target, path)


def port(given):
    """A port, or the one a peer prints to the file named after "@"."""
    if not given.startswith("@"):
        return given
    for _ in range(1500):
        try:
            with open(given[1:]) as out:
                first = out.readline()
            if first.startswith("PORT ") and first.endswith("\n"):
                return first.split()[1]
        except OSError:
            pass
        time.sleep(0.02)
    sys.stderr.write("demo_root.py: no port in %s\n" % given[1:])
    sys.exit(1)


def main(root, nai, relay, vrax, push, proxy, bindir, top):
    write(os.path.join(root, "device.conf"),
          "# the demo phone (tools/run-demo.sh)\nphone.nai = %s\npush.port = %s\ncarrier.proxy = 127.0.0.1\n"
          "card.present = 1\n" % (nai, push))
    write(os.path.join(root, "contacts.txt"),
          "oid = 101\nfile-as = Smith, Anna\nname = Anna Smith\nmobile = +1 (425) 555-0101\n"
          "email1 = anna@example.com\n\noid = 102\nfile-as = Jones, Bob\nname = Bob Jones\n"
          "mobile = +1 (425) 555-0102\n")
    write(os.path.join(root, "calllog.txt"), "+14255550102\tBob Jones\n+14255550101\tAnna Smith\n")
    pictures = os.path.join(root, "My Documents", "My Pictures")
    os.makedirs(pictures, exist_ok=True)
    for name, colour in (("sunset.png", (230, 120, 40)), ("sea.png", (30, 90, 200)), ("forest.png", (40, 150, 60))):
        with open(os.path.join(pictures, name), "wb") as out:
            out.write(png(64, 48, colour))
    link(os.path.join(bindir, "tessel"), os.path.join(root, "windows", "tessel.exe"))
    link(os.path.join(bindir, "launcher"), os.path.join(root, "windows", "launcher.exe"))
    write(os.path.join(root, "shortcuts.conf"),
          "# the phone's start screen (tools/run-demo.sh)\n"
          "Compose|\\windows\\launcher.exe|Compose\n"
          "Post to Service|\\windows\\launcher.exe|Post2Service\n"
          "Configure|\\windows\\launcher.exe|ConfigureService\n"
          "Register|\\windows\\launcher.exe|register\n")
    # What names the peers, once they have their ports.
    relay, vrax = port(relay), port(vrax)
    values = [("VXLCFG_SERVER_URI", "http://127.0.0.1:%s/VRAX_3_4" % vrax),
              ("VXLCFG_MMSC_URI", "http://127.0.0.1:%s/mms" % relay)]
    if proxy:
        values.append(("VXLCFG_PROXY_URI", proxy))
    registry(root, values, MEDIA_FILTER)
    write(os.path.join(root, "Application Data", "Tessel", "vxlcfg.xml"), scenario_config("http://127.0.0.1:%s" % vrax))
    return 0


if __name__ == "__main__":
    if len(sys.argv) != 9:
        sys.stderr.write(__doc__)
        sys.exit(2)
    sys.exit(main(*sys.argv[1:]))
