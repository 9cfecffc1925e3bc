// Outgoing mail: one plain-text UTF-8 message over SMTP to one server.
//
// SmtpSend connects (plain "smtp://", or "smtps://" with TLS from the start
// of the connection), logs in when a user name is given and the server offers
// a login, sends the envelope sender and every recipient (To, Cc and Bcc),
// sends the message and disconnects. The message is assembled here:
//
//   From: <from>
//   To: <the To addresses>
//   Cc: <the Cc addresses>                    (only when there are any)
//   Subject: <subject; RFC 2047 base64 words when it is not plain ASCII>
//   Date, Message-ID, MIME-Version: 1.0
//   Content-Type: text/plain; charset=UTF-8
//   Content-Transfer-Encoding: quoted-printable
//   (empty line)
//   the body, its line breaks as CR LF, quoted-printable
//
// Each header address is written as "<addr>" or "\"Name\" <addr>" (a name
// that is not plain ASCII as RFC 2047 words), one per folded line. Bcc
// addresses are recipients of the envelope only and never appear in the
// headers. Lines of the body that begin with "." are dot-stuffed on the wire
// by the SMTP transfer and arrive restored.
//
// An address list is a text of addresses separated by commas; an address is
// "local@domain", "<local@domain>" or "Display Name <local@domain>" (the name
// optionally in double quotes). A line break in an address, a name or the
// subject is refused before any connection is made, so no caller can add a
// header of its own.
//
// Failure rule: SmtpSend answers "" only when the server accepted the message
// for every recipient; anything else (no recipients, a refused address, the
// connection, TLS, the login, a refusal or a time-out) answers a text saying
// what failed.
//
// Thread safety: SmtpSend is safe from any thread (each call has its own
// connection); serialising the mails of the process is the caller's affair.
#pragma once

#include <string>
#include <vector>

struct TMailServer {
  std::string Host;
  int Port = 25;
  bool ImplicitTLS = false;  // "smtps://": TLS before any SMTP dialogue
  std::string UserName;      // empty: no login
  std::string Password;
  long ConnectTimeoutMs = 15000;
  // Longest wait for a server reply (or silence while sending).
  long ReadTimeoutMs = 15000;
  // PEM file of trusted CAs for the server's certificate; empty uses the
  // system store.
  std::string CAFile;
};

struct TMailMessage {
  std::string From;  // one address
  std::string To, Cc, Bcc;  // address lists; Cc and Bcc may be empty
  std::string Subject;
  std::string Body;  // UTF-8; any line-break convention
};

// Sends one message. "" on success, else the error text.
std::string SmtpSend(const TMailServer& Server, const TMailMessage& Message);

// ---- The pieces, for the tests and for checking input early.

struct TMailAddress {
  std::string Name;     // display name, may be empty
  std::string Address;  // local@domain
};

// Parses an address list. Answers "" and the addresses, or the error text
// ("Line break in e-mail address", "Invalid e-mail address: " + item).
std::string ParseAddressList(const std::string& Text, std::vector<TMailAddress>& Out);

// The header and body text handed to the SMTP transfer (CR LF line ends).
// REQUIRES: the message passed ParseAddressList and has no line break in the
// subject. `date` and `messageID` are the header values.
std::string BuildMailText(const TMailMessage& Message, const std::string& date, const std::string& messageID);

// RFC 2047 encoding of a header value: the value itself when it is printable
// ASCII, else "=?UTF-8?B?...?=" words of at most 75 characters, never
// splitting a UTF-8 character, joined by CR LF and a blank.
std::string EncodeHeaderWord(const std::string& Text);

// Quoted-printable body: every line of Text (any line-break convention)
// encoded, lines at most 76 characters with soft breaks, joined by CR LF.
std::string QuotedPrintable(const std::string& Text);
