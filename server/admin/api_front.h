// The HTTP API's front: the checks every request passes before its command
// runs, the password check, and the API event line.
//
// ProcessAPI runs on the request's connection thread; several run at once,
// with no lock of the front's own (the command table is read-only once
// filled, the settings and the failed-login guard lock themselves).
#pragma once

#include <string>

class TStringList;

// One request: IPText is built, the Command value read and the JSON flag set
// (so refusals come in the caller's format); then, in order, the API switch,
// the failed-login guard, the whitelist, the Command and Password parameters,
// the password and the command table. A refusal writes one error line
// "Failed API attempt from <IPText> (<reason>)" and answers the error reply;
// otherwise the command's handler answers. A wrong password is counted
// against the client address and costs the request one second, spent after
// the reply is set and with no lock held. Always answers true (served).
bool ProcessAPI(const TStringList& Params, const std::string& IP, const std::string& ProxyIP, std::string& Reply);

// Whether Password matches the APIHash setting (false when it is empty).
bool APIPasswordOK(const std::string& Password);

// The API event line of a carried-out command: "<Command> from <IPText>"
// plus " (<Log>)" when the trimmed Log parameter is not empty; nothing when
// LogAPIExempt is on and Log is "no" (trimmed, any case).
void APILogCommand(const TStringList& Params, const std::string& IPText);

// The success reply of a carried-out command, after its event line.
class TAPIFields;
void APIDone(const TStringList& Params, const std::string& IPText, TAPIFields& Fields, std::string& Reply);

// The wait after a wrong password, in milliseconds (1000; benchmarks of the
// refusal path lower it). REQUIRES: set before requests run.
void SetAPIWrongPasswordWait(int Ms);
