#include "server/players/stores/mail_sender.h"

#include <exception>
#include <mutex>

#include "platform/mail/mail.h"
#include "platform/threads/blocking_check.h"
#include "server/core/settings_table.h"
#include "server/core/store_error_sink.h"

namespace {

// Serialises outgoing mail (one SMTP exchange at a time). It lives for the
// whole process, so a mail still being sent at shutdown never meets a freed lock.
std::mutex MailLock;

std::string& CAFile() {
  static std::string file;
  return file;
}

}  // namespace

void SetMailCAFile(const std::string& File) { CAFile() = File; }

void SendMail(const std::string& To, const std::string& Cc, const std::string& Bcc, const std::string& Subject,
              const std::string& Body, std::string& Error) {
  AssertMayWait("SendMail");
  std::lock_guard lock(MailLock);
  Error.clear();
  try {
    TMailServer server;
    server.Host = Setting::SMTPHost.sValue();
    server.Port = Setting::SMTPPort.iValue();
    server.ImplicitTLS = Setting::SMTPSecure.bValue();
    server.UserName = Setting::SMTPUserName.sValue();
    server.Password = Setting::SMTPPassword.sValue();
    server.CAFile = CAFile();
    TMailMessage message;
    message.From = Setting::SMTPFrom.sValue();
    message.To = To;
    message.Cc = Cc;
    message.Bcc = Bcc;
    message.Subject = Subject;
    message.Body = Body;
    Error = SmtpSend(server, message);
  } catch (const std::exception& e) {
    // A mail that did not go out is never reported as sent.
    StoreError(std::string("SendMail error: ") + e.what());
    Error = e.what();
  }
}
