// A fixture for the API command families' tests: the table filled, a console
// push that records the log lines, the API event line on, and Call, which
// runs one command's handler straight from its query text (the front's
// checks are api_front_test's).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "server/admin/api_commands.h"
#include "server/core/console_push.h"
#include "server/core/settings_table.h"
#include "server/core/tests/support/log_test_support.h"
#include "shared/string_list.h"

// Runs one command's handler straight from Query (Name=Value pairs joined by
// "&", taken as already decoded), as the front would for 10.1.1.1.
inline std::string CallAPIHandler(const std::string& Query, bool JSON) {
  TStringList p;
  p.SetDelimited(Query, '&');
  std::string reply;
  TAPIHandler h = FindAPICommand(p.Values("Command"));
  EXPECT_NE(h, nullptr) << Query;
  if (h) h(p, "10.1.1.1", JSON, reply);
  return reply;
}

class APIHandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterAPICommands();
    push_ = std::make_shared<dvtest::RecordingPush>();
    RegisterConsolePush(push_);
    Setting::LogAPI.SetbValue(true);
    Setting::LogAPIExempt.SetbValue(false);
  }
  void TearDown() override { RegisterConsolePush(nullptr); }
  // Query: Name=Value pairs joined by "&", taken as already decoded.
  std::string Call(const std::string& Query, bool JSON = true) { return CallAPIHandler(Query, JSON); }
  std::shared_ptr<dvtest::RecordingPush> push_;
};
