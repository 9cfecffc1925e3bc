#!/usr/bin/env python3
"""A small UPnP Internet gateway for tests: answers SSDP searches and the
WAN IP connection's SOAP calls on <address>:5000, keeps the port mappings it
is given in memory, and appends one line per SOAP call to <log>: the action,
a tab, and the request body with its line ends removed.

Usage: recording_igd.py <address> <log>
"""
import http.server
import re
import socket
import struct
import sys
import threading

ADDRESS, LOG = sys.argv[1], sys.argv[2]
PORT = 5000
EXTERNAL = "81.48.0.1"
UUID = "uuid:5b2f1c1e-48b0-4c6e-9f4e-000000000048"
IGD = "urn:schemas-upnp-org:device:InternetGatewayDevice:1"
WANIP = "urn:schemas-upnp-org:service:WANIPConnection:1"

DESCRIPTION = f"""<?xml version="1.0"?>
<root xmlns="urn:schemas-upnp-org:device-1-0">
<specVersion><major>1</major><minor>0</minor></specVersion>
<device><deviceType>{IGD}</deviceType><friendlyName>Recording gateway</friendlyName><UDN>{UUID}</UDN>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType><UDN>{UUID}1</UDN>
<serviceList><service>
<serviceType>urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1</serviceType>
<serviceId>urn:upnp-org:serviceId:WANCommonIFC1</serviceId>
<controlURL>/ctl/CommonIfCfg</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/cif.xml</SCPDURL>
</service></serviceList>
<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType><UDN>{UUID}2</UDN>
<serviceList><service>
<serviceType>{WANIP}</serviceType><serviceId>urn:upnp-org:serviceId:WANIPConn1</serviceId>
<controlURL>/ctl/IPConn</controlURL><eventSubURL>/evt</eventSubURL><SCPDURL>/ip.xml</SCPDURL>
</service></serviceList>
</device></deviceList></device></deviceList></device></root>
"""

mappings = []  # dicts of the AddPortMapping arguments, in order
lock = threading.Lock()


def envelope(body):
    return ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>' + body +
            '</s:Body></s:Envelope>')


def response(action, values):
    inner = "".join(f"<{k}>{v}</{k}>" for k, v in values)
    return 200, envelope(f'<u:{action}Response xmlns:u="{WANIP}">{inner}</u:{action}Response>')


def fault(code, text):
    return 500, envelope('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
                         '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0">'
                         f'<errorCode>{code}</errorCode><errorDescription>{text}</errorDescription>'
                         '</UPnPError></detail></s:Fault>')


def answer(action, args):
    with lock:
        if action == "GetStatusInfo":
            return response(action, [("NewConnectionStatus", "Connected"),
                                     ("NewLastConnectionError", "ERROR_NONE"), ("NewUptime", "48")])
        if action == "GetExternalIPAddress":
            return response(action, [("NewExternalIPAddress", EXTERNAL)])
        if action == "GetGenericPortMappingEntry":
            i = int(args.get("NewPortMappingIndex", "-1"))
            if not 0 <= i < len(mappings):
                return fault(713, "SpecifiedArrayIndexInvalid")
            m = mappings[i]
            return response(action, [("NewRemoteHost", ""), ("NewExternalPort", m["NewExternalPort"]),
                                     ("NewProtocol", m["NewProtocol"]),
                                     ("NewInternalPort", m["NewInternalPort"]),
                                     ("NewInternalClient", m["NewInternalClient"]),
                                     ("NewEnabled", m["NewEnabled"]),
                                     ("NewPortMappingDescription", m["NewPortMappingDescription"]),
                                     ("NewLeaseDuration", m["NewLeaseDuration"])])
        if action == "AddPortMapping":
            mappings.append(args)
            return response(action, [])
        if action == "DeletePortMapping":
            key = (args.get("NewExternalPort"), args.get("NewProtocol"))
            kept = [m for m in mappings if (m["NewExternalPort"], m["NewProtocol"]) != key]
            if len(kept) == len(mappings):
                return fault(714, "NoSuchEntryInArray")
            mappings[:] = kept
            return response(action, [])
        return fault(401, "Invalid Action")


class Handler(http.server.BaseHTTPRequestHandler):
    def send(self, status, body, kind="text/xml; charset=\"utf-8\""):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/rootDesc.xml":
            self.send(200, DESCRIPTION)
        else:
            self.send(404, "")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode(errors="replace")
        action = self.headers.get("SOAPAction", "").strip('"').split("#")[-1]
        with open(LOG, "a") as log:
            log.write(action + "\t" + body.replace("\r", "").replace("\n", "") + "\n")
        args = dict(re.findall(r"<(New\w+)>([^<]*)</\1>", body))
        args.update((k, "") for k in re.findall(r"<(New\w+)\s*/>", body))
        self.send(*answer(action, args))

    def log_message(self, *args):
        pass


def ssdp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", 1900))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 struct.pack("4s4s", socket.inet_aton("239.255.255.250"), socket.inet_aton(ADDRESS)))
    while True:
        data, peer = s.recvfrom(2048)
        text = data.decode(errors="replace")
        if not text.startswith("M-SEARCH"):
            continue
        st = re.search(r"(?im)^ST:\s*(\S+)", text)
        st = st.group(1) if st else IGD
        s.sendto((f"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: {st}\r\nUSN: {UUID}::{st}\r\nEXT:\r\n"
                  f"SERVER: Linux UPnP/1.1 Recorder/1\r\nLOCATION: http://{ADDRESS}:{PORT}/rootDesc.xml\r\n\r\n")
                 .encode(), peer)


threading.Thread(target=ssdp, daemon=True).start()
http.server.ThreadingHTTPServer((ADDRESS, PORT), Handler).serve_forever()
