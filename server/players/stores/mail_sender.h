// The mail sender: plain-text UTF-8 mail through the one configured SMTP
// server (settings SMTPHost, SMTPPort, SMTPUserName, SMTPPassword, SMTPFrom
// and SMTPSecure: TLS from the start of the connection).
//
// Used for validation codes and password resets to players, and for the
// console's mailings to e-mail lists, always from the mail queue's sender
// thread (mail_queue.h), never from a thread that serves clients. Every call
// takes the process's one mail lock for its whole SMTP exchange, so mails go
// out one at a time, never on two connections at once; a slow or unreachable
// server holds the call up to the time-outs (15 s to connect, 15 s for each
// reply).
//
// Failure rule: Error is empty only when the server accepted the message for
// every recipient. Every other outcome - a line break in an address, a name
// or the subject, no recipients, the connection, TLS, the login, a refused
// recipient or message, a time-out, or a fault of our own - leaves the text
// of what failed in Error; a fault of our own is also written to the error
// log as "SendMail error: " + the message.
//
// Thread safety: SendMail is safe from any thread but an event loop's (a
// debug check aborts there).
#pragma once

#include <string>

// To, Cc and Bcc are address lists (addresses separated by commas, each
// "addr", "<addr>" or "Name <addr>"); Cc and Bcc may be empty. Bcc addresses
// receive the message but appear in no header.
void SendMail(const std::string& To, const std::string& Cc, const std::string& Bcc, const std::string& Subject,
              const std::string& Body, std::string& Error);

// A PEM file of trusted CAs for the SMTP server's certificate; empty (the
// default) uses the system store. REQUIRES: set before mail is sent (tests).
void SetMailCAFile(const std::string& File);
