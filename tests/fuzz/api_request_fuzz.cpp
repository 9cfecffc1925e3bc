// Fuzzes the HTTP API's request: a first byte "P" makes it a form POST (the
// rest is the body), any other a GET (the rest is the query); the router's parameter
// reader splits and decodes it, and ProcessAPI runs it through the front's
// checks and the command table against a real Accounts.db. The API
// password is "pw", so most inputs that name it reach a command. After
// each input players plus house are what they were (SystemAccount and
// SystemAccount2 may change the house's rows alone), and nothing moved
// unless the command was accepted.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/net/http_message.h"
#include "server/admin/api_commands.h"
#include "server/admin/api_front.h"
#include "server/core/password_hash.h"
#include "server/core/settings_table.h"
#include "server/players/front/http_router.h"
#include "shared/string_list.h"
#include "shared/text_case.h"
#include "tests/fuzz/support/money_world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzworld::Open();
  RegisterAPICommands();
  Setting::EnableAPI.SetbValue(true);
  Setting::APIHash.SetsValue(MakePasswordHash("pw"));
  Setting::BadPasswordMax.SetsValue("0");
  SetAPIWrongPasswordWait(0);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  if (Size == 0 || Size > 65536) return 0;
  THTTPRequest request;
  request.document = "/api";
  const std::string rest(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  if (Data[0] == 'P') {
    request.method = "POST";
    request.body = rest;
    request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
  } else {
    request.method = "GET";
    request.query = rest;
  }
  TStringList params;
  RequestParams(request, params);
  const fuzzworld::TTotals before = fuzzworld::Totals();
  std::string reply;
  ProcessAPI(params, "127.0.0.1", "", reply);
  const bool accepted = reply.rfind("Result=Ok", 0) == 0 || reply.rfind(R"({"Result":"Ok")", 0) == 0;
  const std::string command = AsciiLower(params.Values("Command"));
  fuzzworld::Check(before, accepted, command == "systemaccount" || command == "systemaccount2");
  return 0;
}
